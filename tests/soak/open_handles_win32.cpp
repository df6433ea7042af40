// The soak's look at leaked handles on Windows: the process's open kernel handles (files,
// events, timers, the driver's), where Linux counts its open descriptors.
#include <windows.h>

#include "tests/soak/open_handles.h"

long open_handles() {
    DWORD n = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &n) ? static_cast<long>(n) : -1;
}
