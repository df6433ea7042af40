#pragma once
// Reading all sixteen bridge lines as one bus value and driving single lines by
// read-modify-write, for the debug panel. Every failure here goes to ioErr, which reports and
// recovers at once; the operation then goes on with its next step.

/// @return the bus value, ADBUS0-7 in bits 0-7 and ACBUS0-7 in bits 8-15. After a failure it
/// gives what the bus-read buffer holds. Never retries.
[[nodiscard]] int readFtBus();

/// Drives line @p bit (0-15) high when @p value is non-zero, else low, leaving every other line
/// as read back. Up to 9 attempts; when all fail, the "Bug Detected" message box follows. A
/// read answered by other than 2 bytes ends the operation at once without writing.
void writeFtBus(int bit, int value);

/// The debug panel's direct pin toggles: SCK (ADBUS0), SDO (ADBUS1) and SDI (ADBUS2, an input,
/// so the level written does not drive it). @return 0.
int debugClk(int value);
int debugSDO(int value);
int debugDat(int value);
