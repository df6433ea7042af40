// A driver library with one entry of the many the program needs.
#include <windows.h>

extern "C" __declspec(dllexport) ULONG WINAPI FT_CreateDeviceInfoList(DWORD* numDevs) {
    if (numDevs != nullptr)
        *numDevs = 0;
    return 0;
}
