#pragma once
// Putting the switch back after something may have changed it while the bridge stayed open (a
// switch frame or pin command that did not wholly reach the chip): what the program last wrote
// goes back, the debug panel's overrides included, and the generator is reset only where it
// may not run what that byte selects.

/// Writes the register back to the switch, reading back what the switch held as the register
/// shifts in, and follows with the reset pulse where the register leaves the generator
/// released and either the switch held another byte (or its answer was lost), or a change of
/// the generator's inputs may have missed it, or more than one frame was lost since the switch
/// last held what was written (each may have latched something on the way). A register that
/// holds the generator in reset is only written: the generator takes its pattern when it is
/// released. Called by the supervisor once the engine is found in step.
/// @return true when all of it went out whole: the switch holds what was written again.
bool write_switch_back();
