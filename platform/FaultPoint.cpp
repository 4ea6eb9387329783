// Alone in its file: a test build that defines FaultPoint itself leaves this one out.
#include "platform/FaultPoint.h"

namespace pelerin {

void FaultPoint() {}

void MarkFaultStage() {}

}  // namespace pelerin
