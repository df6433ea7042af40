#pragma once
// The binary interface of FTDI's D2XX driver library on Windows (ftd2xx.dll), declared here
// from its published programmer's guide: the function names the library exports, their
// argument lists and its device-list record. The program loads the library at run time and
// calls these through pointers; the virtual board's stand-in for the library exports the same.
//
// Platform facts: DWORD and ULONG are 32 bits on Windows, FT_HANDLE is a pointer, and on
// 32-bit Windows the functions use the __stdcall convention (WINAPI); 64-bit Windows has one.

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace veld::d2xx::abi {

using Status = ULONG;
using Handle = void*;

/// One record of FT_GetDeviceInfoList, as the library lays it out.
struct DeviceNode {
    ULONG Flags;
    ULONG Type;
    ULONG ID;
    DWORD LocId;
    char SerialNumber[16];
    char Description[64];
    Handle ftHandle;
};
static_assert(offsetof(DeviceNode, SerialNumber) == 16);
static_assert(offsetof(DeviceNode, Description) == 32);
static_assert(offsetof(DeviceNode, ftHandle) == 96);

using CreateDeviceInfoList = Status(WINAPI*)(DWORD* numDevs);
using GetDeviceInfoList = Status(WINAPI*)(DeviceNode* dest, DWORD* numDevs);
using Open = Status(WINAPI*)(int deviceNumber, Handle* handle);
using HandleOnly = Status(WINAPI*)(Handle handle);  ///< FT_Close, FT_CyclePort, ...
using Read = Status(WINAPI*)(Handle handle, void* buffer, DWORD toRead, DWORD* returned);
using Write = Status(WINAPI*)(Handle handle, void* buffer, DWORD toWrite, DWORD* written);
using GetQueueStatus = Status(WINAPI*)(Handle handle, DWORD* rxBytes);
using GetStatus = Status(WINAPI*)(Handle handle, DWORD* rxBytes, DWORD* txBytes, DWORD* events);
using WithUlong = Status(WINAPI*)(Handle handle, ULONG value);  ///< FT_Purge, FT_SetBaudRate
using SetBitMode = Status(WINAPI*)(Handle handle, UCHAR mask, UCHAR mode);
using GetBitMode = Status(WINAPI*)(Handle handle, UCHAR* pins);
using WithTwoUlongs = Status(WINAPI*)(Handle handle, ULONG a, ULONG b);  ///< USB sizes, time-outs
using SetChars = Status(WINAPI*)(Handle handle, UCHAR eventChar, UCHAR eventEnabled,
                                 UCHAR errorChar, UCHAR errorEnabled);
using SetLatencyTimer = Status(WINAPI*)(Handle handle, UCHAR ms);
using SetFlowControl = Status(WINAPI*)(Handle handle, USHORT flow, UCHAR xon, UCHAR xoff);
using GetLibraryVersion = Status(WINAPI*)(DWORD* version);
using GetDriverVersion = Status(WINAPI*)(Handle handle, DWORD* version);
using GetDeviceInfo = Status(WINAPI*)(Handle handle, ULONG* type, DWORD* id, PCHAR serialNumber,
                                      PCHAR description, LPVOID dummy);

/// Every entry the program takes from the library.
struct Entries {
    CreateDeviceInfoList createDeviceInfoList;
    GetDeviceInfoList getDeviceInfoList;
    Open open;
    HandleOnly close;
    HandleOnly cyclePort;
    Read read;
    Write write;
    GetQueueStatus getQueueStatus;
    GetStatus getStatus;
    WithUlong purge;
    HandleOnly resetDevice;
    WithUlong setBaudRate;
    SetBitMode setBitMode;
    GetBitMode getBitMode;
    WithTwoUlongs setUSBParameters;
    SetChars setChars;
    WithTwoUlongs setTimeouts;
    SetLatencyTimer setLatencyTimer;
    SetFlowControl setFlowControl;
    HandleOnly setBreakOff;
    GetLibraryVersion getLibraryVersion;
    GetDriverVersion getDriverVersion;
    GetDeviceInfo getDeviceInfo;
};

}  // namespace veld::d2xx::abi
