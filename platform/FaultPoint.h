// A step of writing a file that a crash could interrupt: a write, a flush to disk, a rename.
#pragma once

namespace pelerin {

// Does nothing in the program. The fault-injection build links its own definition, which
// ends the process at a chosen step to show that every file stays old or new, whole.
void FaultPoint();

// Where a run acknowledges a transfer: a fault-injection build may count its steps from here,
// past the writes of a transfer whose number depends on the line's timing.
void MarkFaultStage();

}  // namespace pelerin
