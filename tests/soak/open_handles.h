#pragma once
// Windows: the process's open kernel handles, or -1 when the system will not say. Kept apart
// from the soak's other files, whose program headers do not meet <windows.h>.

long open_handles();
