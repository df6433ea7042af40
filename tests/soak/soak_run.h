#pragma once
// The soak: the whole program (its main included) on the headless view, the virtual board and
// virtual time, under a seeded random schedule, on one hardware model of the bench
// (bench_models.h). Each episode is a spell of disturbance (the board pulled and plugged back
// after gaps from 1 ms to seconds at any phase of the timers, the supply of the board's switch
// side cut and given back the same way, other bridges added and removed, some of them named
// and numbered like the board with no switch behind them,
// faults of every kind armed on every bridge call, the debug panel opened and closed, the
// operator's actions, the model's own events) followed by a quiet spell with no fault armed.
// The board oracle (board_oracle.h) looks every 50 ms and at the end of each quiet spell, and
// counts the generator's resets that nothing explains. The debug panel's overrides are kept
// through the spells; the operator only now and then puts them back as the ring has them.

#include <cstdint>
#include <string>

#include "tests/soak/bench_models.h"

namespace veld::soak {

struct SoakFigures {
    std::string model;
    double virtualSeconds = 0.0;
    std::uint64_t episodes = 0;
    std::uint64_t actions = 0;        ///< operator actions given
    std::uint64_t plugEvents = 0;     ///< unplugs and plugs of a board
    std::uint64_t bridgeChanges = 0;  ///< other bridges added or removed
    std::uint64_t decoys = 0;         ///< of those added, named and numbered like the board
    std::uint64_t switchCuts = 0;     ///< times a board's switch side lost its supply
    std::uint64_t modelEvents = 0;    ///< the model's own events (flat lines, refusals)
    std::uint64_t faultsArmed = 0;
    std::uint64_t faultsFired = 0;
    std::uint64_t bridgeCalls = 0;
    std::uint64_t checks = 0;
    std::uint64_t samples = 0;
    std::uint64_t shownGood = 0;         ///< checks that found the link shown as good
    std::uint64_t shownNotGood = 0;      ///< checks that found it shown as not good
    std::uint64_t notGoodWithBoard = 0;  ///< of those, with the board plugged in
    std::uint64_t wrongShownGood = 0;    ///< the fault the soak is there to find
    std::uint64_t resets = 0;            ///< generator resets seen
    std::uint64_t unexplainedResets =
        0;  ///< resets no operator action, plug, open or lost frame explains
    int exitStatus = -1;
    long fdsAfterWarmUp = -1;  ///< open descriptors after the first tenth of the run
    long fdsAtEnd = -1;
    long rssKiBAfterWarmUp = -1;  ///< resident memory, KiB
    long rssKiBAtEnd = -1;
    std::uint64_t debugLogBytes = 0;  ///< the debug panel's message log at the end (it only grows)
    std::uint64_t popups = 0;         ///< message boxes the headless view recorded
    std::string firstWrong;           ///< what the first wrong check saw, for replaying its seed
    std::string firstUnexplained;     ///< where the first unexplained reset was seen
};

/// The model a seed runs on when none is named: the seeds take the models in turn (seed 1 the
/// live board, seed 2 the flat line, ...), so any five seeds in a row cover them all.
Model model_of_seed(std::uint64_t seed);

/// Runs the program for @p seconds of virtual time under the schedule of @p seed on @p model,
/// in a temporary working directory. Runs once per process: the program's state lives for the
/// run.
SoakFigures run_soak(double seconds, std::uint64_t seed, Model model);

}  // namespace veld::soak
