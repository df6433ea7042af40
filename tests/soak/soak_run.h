#pragma once
// The soak: the whole program (its main included) on the headless view, the virtual board and
// virtual time, under a seeded random schedule. Each episode is a spell of disturbance (the
// board pulled and plugged back after gaps from 1 ms to seconds at any phase of the timers,
// other bridges added and removed, faults of every kind armed on every bridge call, the debug
// panel opened and closed, the operator's actions) followed by a quiet spell with no fault
// armed. At the end of each quiet spell the board must run the pattern the ring shows, have
// been reset since its power-up and not be held in reset, or else the main panel must not
// show a good link.

#include <cstdint>
#include <string>

namespace veld::soak {

struct SoakFigures {
    double virtualSeconds = 0.0;
    std::uint64_t episodes = 0;
    std::uint64_t actions = 0;        ///< operator actions given
    std::uint64_t plugEvents = 0;     ///< unplugs and plugs of the board
    std::uint64_t bridgeChanges = 0;  ///< other bridges added or removed
    std::uint64_t faultsArmed = 0;
    std::uint64_t faultsFired = 0;
    std::uint64_t bridgeCalls = 0;
    std::uint64_t checks = 0;
    std::uint64_t shownGood = 0;         ///< checks that found the link shown as good
    std::uint64_t shownNotGood = 0;      ///< checks that found it shown as not good
    std::uint64_t notGoodWithBoard = 0;  ///< of those, with the board plugged in
    std::uint64_t wrongShownGood = 0;    ///< the fault the soak is there to find
    int exitStatus = -1;
    long fdsAfterWarmUp = -1;  ///< open descriptors after the first tenth of the run
    long fdsAtEnd = -1;
    long rssKiBAfterWarmUp = -1;  ///< resident memory, KiB
    long rssKiBAtEnd = -1;
    std::uint64_t debugLogBytes = 0;  ///< the debug panel's message log at the end (it only grows)
    std::uint64_t popups = 0;         ///< message boxes the headless view recorded
    std::string firstWrong;           ///< what the first wrong check saw, for replaying its seed
};

/// Runs the program for @p seconds of virtual time under the schedule of @p seed, in a
/// temporary working directory. Runs once per process: the program's state lives for the run.
SoakFigures run_soak(double seconds, std::uint64_t seed);

}  // namespace veld::soak
