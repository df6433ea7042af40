#pragma once
// Service diagnostics of the SPI path to the MAX14662 analog switch, run from the debug
// panel. Both report on the debug channel; with no bridge open they report that they cannot
// run and send nothing.

/// Reads the switch's byte back, writes the register's byte again and reports both:
/// "Switch 1: <read back> logical <register>".
void switchMax14662Dump();

/// Writes and reads back 10000 bytes (0-255 over and over) through the switch and reports the
/// share of read-backs that matched. The register's former byte is written back at the end,
/// as the reset pulse that starts the generator on the pattern it selects (three writes,
/// 0.25 s) unless that byte holds the generator in reset.
void rdWrErrRate();

/// @return the loopback success rate in percent for @p errors mismatches in @p rounds rounds.
double loopback_success_rate(int errors, int rounds);
