// Memory freed between iterations stays with the process, so the page faults of handing it
// back and taking it again (costly in a virtual machine, and depending on the size in steps)
// don't drown the work measured. A whole run pays them once; process_bench.sh measures that.
#pragma once

#include <malloc.h>

namespace pelerin {

inline bool KeepFreedMemory() {
    static const bool kept =
        mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1 && mallopt(M_MMAP_THRESHOLD, 1 << 30) == 1;
    return kept;
}

}  // namespace pelerin
