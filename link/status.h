#pragma once
// Status and version reads of the bridge, for the debug panel.

/// @return the levels of ADBUS0-7 (0-255) as the bridge reports them, or 255 when the read
/// fails; a failure is reported on the debug channel only while the board is attached.
int usbStat();

/// Reports the bridge library's version and the driver version of the open bridge on the
/// debug channel; a library version that cannot be read shows the "Error" message box.
void readDriverVer();
