#pragma once
// The board's run-long state: the byte the program means the MAX14662 analog switch to hold,
// and what is known of what it holds. Two of the switch's outputs drive the PRBS generator:
// switch bit 0 its reset input and switch bit 2 its pattern-select input. The switch takes its
// whole state in every write.

/// Switch bit 0: the generator's reset input; 1 holds the generator in reset.
inline constexpr int kSwitchResetBit = 0x01;
/// Switch bit 2: the generator's pattern select; 1 selects PRBS15, 0 PRBS7.
inline constexpr int kSwitchPatternBit = 0x04;
/// The switch outputs the generator sees.
inline constexpr int kGeneratorInputs = kSwitchResetBit | kSwitchPatternBit;
/// switchHeld while nothing is known of what the switch holds.
inline constexpr int kSwitchUnknown = -1;

struct BoardState {
    int switchRegister;  ///< low byte: the state last meant for the switch (not read back)
    int lastSent;        ///< the byte last handed to the switch; its edges count against it
    int switchHeld;      ///< the byte the last write left in the switch, or kSwitchUnknown
    int edgeInDoubt;     ///< 1 when a change of the generator's inputs may have missed it
                         ///< since the switch last held what was written
};

extern BoardState g_board;
