#pragma once
// Putting the open bridge into MPSSE mode with the board's SPI clock, pin directions and idle
// levels. Runs after every connect, I/O error and bug report, and always ends in the same
// state: every chip select high, SCK and SDO low (or as the debug panel last drove them), both
// drive-enable flags set.

/// Sets up channel A of the bridge on the current device handle. Failures of the library
/// calls are not reported (with no bridge open every call fails and the flags are still set);
/// bytes left in the receive queue after the set-up are reported on the debug channel. A step
/// that failed, a block that did not go out in full or an answer to it leaves the engine
/// suspected of parsing out of step (the switch is not touched: the set-up sends it nothing).
void init_SPI_A();

/// The set-up that callers use: channel A is the board's only channel.
void init_SPI();

/// Drives SCK, SDO and SDI back to the levels the debug panel last set (g_bus.pinOverrides)
/// after something drove them idle: one pin command, sent only while some override is high.
/// A command that did not go out whole marks the board, as any pin command does.
/// @return true when nothing needed sending or the command went out whole.
bool put_back_pin_overrides();

/// Checks that the engine parses commands in step with the host: two undefined opcodes must
/// come back as two bad-command answers. Sends 3 bytes, waits 0.003 s, reads 4 bytes. The
/// answer settles whether the engine is suspected of parsing out of step.
/// @return true when the engine answered exactly so.
[[nodiscard]] bool mpsse_in_step();

/// @return true from a set-up that did not complete, or a sync probe that found the engine out
/// of step, until a sync probe finds it in step again.
[[nodiscard]] bool mpsse_may_be_out_of_step();
