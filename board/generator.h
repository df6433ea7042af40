#pragma once
// The generator commands, all made by writing the whole switch register: the reset pulse,
// the pattern step, the configuration after every connect and the main panel's callbacks.
// No command reads the switch back or checks a write: with no board they still run their
// full sequence and waits, and the next connect's configuration carries the register over.

/// Releases the generator's reset, waits 0.05 s, asserts it for 0.2 s and releases it:
/// three writes.
void resetPulse();

/// The operator's pattern choice as the interface hands it down: the main panel's DATA_SELECT
/// ring's value (any non-zero value selects PRBS15).
using PatternChoice = int (*)();

/// Sets where the pattern step reads the choice; until then, and with nullptr, PRBS7.
void take_pattern_from(PatternChoice choice);

/// Sets the pattern-select bit from the operator's choice and writes: one write.
void patternStep();

/// The configuration after every connect: register := 1, seven writes, 0.3 s in all.
/// @return 0.
int InitializeConfig();

/// DATA_SELECT ring callback: on commit, the pattern step and then the reset pulse.
/// @return 0.
int CB_DataSelect(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2);

/// PRBS_RESET_BUTTON callback: on commit, one reset pulse. @return 0.
int CB_Reset(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
