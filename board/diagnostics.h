#pragma once
// Service diagnostics of the SPI path to the MAX14662 analog switch, run from the debug
// panel. Both report on the debug channel; with no bridge open they report that they cannot
// run and send nothing.

/// Reads the switch's byte back, writes the register's byte again and reports both:
/// "Switch 1: <read back> logical <register>".
void switchMax14662Dump();

/// Why the loopback test should end before its last round.
enum class LoopbackStop {
    None,      ///< go on
    Operator,  ///< the operator asked to stop it
    Leaving,   ///< the program is asked to end
};
/// Asked between two rounds of the loopback test.
using LoopbackStopCheck = LoopbackStop (*)();

/// Writes and reads back 10000 bytes (0-255 over and over) through the switch and reports the
/// share of read-backs that matched. The register's former byte is written back at the end,
/// as the reset pulse that starts the generator on the pattern it selects (three writes,
/// 0.25 s) unless that byte holds the generator in reset. While it runs it reports the rounds
/// done and the rate so far about once a second. It ends early, with a report of the rounds
/// done and the rate so far, when @p stopCheck (if given) asks between two rounds, or when 3
/// reads in a row get no answer (the board has stopped answering); the register is put back
/// in every case.
void rdWrErrRate(LoopbackStopCheck stopCheck = nullptr);

/// @return the loopback success rate in percent for @p errors mismatches in @p rounds rounds.
double loopback_success_rate(int errors, int rounds);
