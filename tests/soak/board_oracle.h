#pragma once
// What the soak holds the program to. The window may show a good link only while the board the
// program holds runs what the program means for it: the switch byte, the reset and pattern-select
// lines the generator sees, the pattern it took at its last release and the serial field. The
// meaning is followed from the operator's side (the ring, Reset, the debug panel's overrides,
// which survive every recovery that needs no new open) and from the opens of the bridge (after
// which the connect configuration gives the ring's pattern). A bridge named like the board with
// no switch behind it, or a board whose switch side has no supply, is never to be shown as good;
// a switch side whose supply comes or goes has until its next presence check (2.5 s) to be
// shown as it is. Every generator reset must have a cause: an operator action, a plug, a new
// open, a switch supply that came or went, or a switch frame or pin command that did not wholly
// reach the chip.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "sim/bench.h"

namespace veld::soak {

struct OracleFigures {
    std::uint64_t checks = 0;             ///< checks at the end of a quiet spell
    std::uint64_t samples = 0;            ///< checks every 50 ms of virtual time
    std::uint64_t shownGood = 0;          ///< quiet checks that found the link shown as good
    std::uint64_t shownNotGood = 0;       ///< quiet checks that found it shown as not good
    std::uint64_t notGoodWithBoard = 0;   ///< of those, with the board plugged in
    std::uint64_t wrongShownGood = 0;     ///< the fault the soak is there to find
    std::uint64_t resets = 0;             ///< generator resets seen on every board
    std::uint64_t unexplainedResets = 0;  ///< of those, with no cause the program was given
    std::string firstWrong;               ///< what the first wrong check saw
    std::string firstUnexplained;         ///< where the first unexplained reset was seen
};

class BoardOracle {
  public:
    /// Watches the bench's traffic for the opens and the lost frames.
    BoardOracle();
    ~BoardOracle();
    BoardOracle(const BoardOracle&) = delete;
    BoardOracle& operator=(const BoardOracle&) = delete;

    // The operator's side. Each action is bracketed by before_action() and after_action(), and
    // what it meant is told in between: resets during it are the operator's.
    void before_action();
    void after_action();
    /// The ring was chosen: the pattern step and the reset pulse.
    void ring_chosen(int ring);
    /// A reset pulse ended with the reset released (Reset, Pulse): it wrote the register, so
    /// the switch holds it again.
    void reset_given();
    /// The debug panel's PRBS Reset or PRBS_CTR box was set to @p value and written.
    void box_set(int control, int value);
    /// CS_SW1 was moved: with the chip select low the pin commands clock the switch, so it may
    /// hold anything until the next reset pulse writes the register again.
    void chip_select_played();
    /// @return true from a move of CS_SW1 until the next reset pulse.
    [[nodiscard]] bool pins_played() const { return pinsPlayed_; }

    /// A look every 50 ms: a wrong board may show good until the next supervisor pass.
    void sample();
    /// The look at the end of a quiet spell: no leeway, and the debug panel's boxes too.
    void check();

    OracleFigures fig;

  private:
    struct Counters {
        std::uint32_t generation = 0;
        std::uint64_t resets = 0;
        std::uint64_t restarts = 0;
        std::uint32_t supplyChanges = 0;  ///< of the switch side
    };

    void on_call(const sim::TrafficEntry& e);
    /// The operator's action ends in a release of the generator's reset: unless it came
    /// during the action, it is owed until the generator has had one.
    void release_meant();
    [[nodiscard]] std::uint64_t releases_held() const;
    /// Takes in the generators' resets and releases since the last look.
    void account(bool inAction);
    /// Why the board is not as meant, or "" when it is.
    [[nodiscard]] std::string wrong_board(bool withBoxes) const;
    void note_wrong(const std::string& why);
    [[nodiscard]] std::uint8_t ring_configuration() const;

    int observer_ = 0;
    sim::BridgeId held_ = -1;                          ///< the bridge the program opened last
    std::map<sim::BridgeId, std::uint32_t> openedAt_;  ///< generation when the program opened it
    std::map<sim::BridgeId, Counters> seen_;
    std::uint8_t expected_ = 0;            ///< the switch byte the program should mean
    std::optional<bool> expectedPattern_;  ///< PRBS15 at the generator's last release
    bool pinsPlayed_ = false;
    std::uint64_t releasesAtAction_ = 0;  ///< the held generator's releases before the action
    bool releaseOwed_ = false;            ///< an operator's release the generator has not had
    bool causeSinceLook_ = false;         ///< an open or a lost frame since the last look
    bool causeOpen_ = false;              ///< resets are explained until the board is right again
    std::optional<std::uint32_t> wrongSincePass_;  ///< supervisor pass of the first wrong sample
    bool wrongCounted_ = false;                    ///< the present wrong spell was counted
    double switchLeewayUntil_ = 0.0;      ///< the held board's switch supply changed: shown late
    bool silentSeen_ = false;             ///< the program found the switch silent at the last call
    std::uint32_t supplySeenAtCall_ = 0;  ///< the held board's supply changes at the last call
    bool unseenPowerUp_ = false;          ///< its switch side came back; no presence check since
    bool powerUpMasked_ = false;          ///< a switch write came first: the check cannot see it
    std::string wrongKind_;               ///< what is wrong in the present spell
};

}  // namespace veld::soak
