#include "tests/soak/board_oracle.h"

#include <cstdio>
#include <sstream>

#include "app/supervisor.h"
#include "link/board_health.h"
#include "platform/clock/clock.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "sim/prbs_generator.h"
#include "tests/soak/soak_door.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace veld::soak {
namespace {

namespace hl = veld::rte::headless;

constexpr std::uint8_t kResetBit = 0x01;
constexpr std::uint8_t kPatternBit = 0x04;
/// Lengths of what the program writes on a chip select: a switch write, an exchange (a write
/// that reads back), a switch read, a presence check and a pin command.
constexpr std::uint32_t kSwitchWrite = 19;
constexpr std::uint32_t kSwitchExchange = 20;
constexpr std::uint32_t kSwitchRead = 16;
/// The presence check: an exchange of the marker and the byte last written.
constexpr std::uint32_t kPresenceCheck = 21;
constexpr std::uint32_t kPinCommand = 6;
/// The longest line the LED's tooltip may have.
constexpr std::size_t kTooltipLineChars = 60;
/// How long a board whose switch supply came or went may be shown as before: the presence
/// check comes at least every 2 s, on a pass of the supervisor's.
constexpr double kSwitchLeewaySeconds = 2.5;

int value_of(int panel, int control) {
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return value;
}

int attribute_of(int panel, int control, int attribute) {
    int value = 0;
    GetCtrlAttribute(panel, control, attribute, &value);
    return value;
}

double now() {
    return duration_to_seconds(clock().now());
}

/// A bridge the program takes for the board: the board's own, or one named like it.
bool named_as_board(sim::BridgeId id) {
    const sim::Bridge* b = bench().bridge(id);
    return b != nullptr && (b->spec().board || b->spec().description == sim::kBoardDescription);
}

/// What the serial field shows for @p id: the first three characters of its serial number.
std::string serial_shown_for(sim::BridgeId id) {
    const sim::Bridge* b = bench().bridge(id);
    return b == nullptr ? std::string() : b->spec().serial.substr(0, 3);
}

std::string tooltip() {
    char text[600] = {};
    GetCtrlAttribute(g_panels.main, PANELMAIN_USB_ALIVE, ATTR_TOOLTIP_TEXT, text, sizeof text);
    return text;
}

bool tooltip_reads_at_a_glance(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > kTooltipLineChars)
            return false;
    }
    return true;
}

}  // namespace

BoardOracle::BoardOracle() {
    observer_ = bench().traffic().add_observer([this](const sim::TrafficEntry& e) { on_call(e); });
}

BoardOracle::~BoardOracle() {
    bench().traffic().remove_observer(observer_);
}

std::uint8_t BoardOracle::ring_configuration() const {
    return value_of(g_panels.main, PANELMAIN_DATA_SELECT) != 0 ? kPatternBit : 0;
}

void BoardOracle::on_call(const sim::TrafficEntry& e) {
    // A switch that answers again after it did not gets the connect configuration: the ring's
    // pattern, the debug panel's overrides gone (the program had no switch to hold them).
    const bool silent = switch_silent();
    if (silentSeen_ && !silent) {
        expected_ = ring_configuration();
        releaseOwed_ = false;
    }
    silentSeen_ = silent;
    // The held board's switch side came back: until the program's next presence check, a
    // switch write (an operator's, or the rest of a sequence under way) puts back what the
    // program means, and no check can tell that the generator started afresh meanwhile.
    if (const sim::Bridge* hb = bench().bridge(held_);
        hb != nullptr && hb->switch_supply_changes() != supplySeenAtCall_) {
        supplySeenAtCall_ = hb->switch_supply_changes();
        unseenPowerUp_ = hb->channel(0).switch_powered();
    }
    if (unseenPowerUp_ && e.bridge == held_ && e.op == "FT_Write") {
        if (e.requested == kPresenceCheck) {
            unseenPowerUp_ = false;
        } else if (e.requested == kSwitchWrite || e.requested == kSwitchExchange) {
            unseenPowerUp_ = false;
            powerUpMasked_ = true;
        }
    }
    if (e.op == "FT_Open" && e.status == FT_OK && named_as_board(e.bridge)) {
        // The connect configuration follows with the ring's pattern; the debug panel's
        // overrides go with the old open.
        if (e.bridge != held_)
            expectedPattern_.reset();
        held_ = e.bridge;
        openedAt_[held_] = bench().bridge(held_)->generation();
        expected_ = ring_configuration();
        releaseOwed_ = false;
        causeSinceLook_ = true;
        // A wrong board seen before this open is not the one the next look may see.
        wrongSincePass_.reset();
        wrongCounted_ = false;
        return;
    }
    const bool onChipSelect = e.requested == kSwitchWrite || e.requested == kSwitchExchange ||
                              e.requested == kSwitchRead || e.requested == kPresenceCheck ||
                              e.requested == kPinCommand;
    if (e.op == "FT_Write" && onChipSelect && (e.status != FT_OK || e.done < e.requested))
        causeSinceLook_ = true;
}

void BoardOracle::before_action() {
    account(false);
    releasesAtAction_ = releases_held();
}

void BoardOracle::after_action() {
    account(true);
}

void BoardOracle::ring_chosen(int ring) {
    expected_ = static_cast<std::uint8_t>((expected_ & ~(kResetBit | kPatternBit)) |
                                          (ring != 0 ? kPatternBit : 0));
    pinsPlayed_ = false;
    release_meant();
}

void BoardOracle::reset_given() {
    expected_ = static_cast<std::uint8_t>(expected_ & ~kResetBit);
    pinsPlayed_ = false;
    release_meant();
}

void BoardOracle::release_meant() {
    if (releasesAtAction_ == releases_held())
        releaseOwed_ = true;
}

std::uint64_t BoardOracle::releases_held() const {
    const sim::PrbsGenerator* g = bench().generator(held_);
    return g == nullptr ? 0 : g->restarts();
}

void BoardOracle::box_set(int control, int value) {
    // A new open waits for its configuration, which drops what is set meanwhile; so does a
    // switch that does not answer.
    if (bridge_opened_since_configuration() || switch_silent())
        return;
    const std::uint8_t bit = control == PANELDEBUG_PRBS_RESET ? kResetBit : kPatternBit;
    const bool releases = bit == kResetBit && value == 0 && (expected_ & kResetBit) != 0;
    expected_ = static_cast<std::uint8_t>(value != 0 ? (expected_ | bit) : (expected_ & ~bit));
    if (releases)
        release_meant();
}

void BoardOracle::chip_select_played() {
    pinsPlayed_ = true;
}

void BoardOracle::account(bool inAction) {
    // The pins played with through CS_SW1 may have clocked anything into the switch, which the
    // next presence check finds and writes back with the reset pulse.
    const bool explained = inAction || causeOpen_ || causeSinceLook_ || pinsPlayed_;
    for (const sim::BridgeId id : bench().bridge_ids()) {
        const sim::Bridge* b = bench().bridge(id);
        sim::PrbsGenerator* g = bench().generator(id);
        if (b == nullptr || g == nullptr || !b->plugged())
            continue;
        Counters& c = seen_[id];
        // Nothing of the program's reaches a board it has not opened since its power-up.
        const auto opened = openedAt_.find(id);
        const bool reachable = opened != openedAt_.end() && opened->second == b->generation();
        std::uint64_t resets = g->resets() - c.resets;
        bool causedHere = explained;
        if (c.supplyChanges != b->switch_supply_changes()) {
            // The switch side lost or got back its supply: it starts at 0x00 again, and the
            // program learns of it at its next presence check.
            c.supplyChanges = b->switch_supply_changes();
            causedHere = true;
            causeSinceLook_ = true;
            if (id == held_) {
                switchLeewayUntil_ = now() + kSwitchLeewaySeconds;
                // Powered up, the generator runs PRBS7 from its seed as after a release with
                // the select low; one meant to run PRBS15 is owed a reset by the program.
                if (b->channel(0).switch_powered()) {
                    expectedPattern_ = false;
                    releaseOwed_ = (expected_ & (kResetBit | kPatternBit)) == kPatternBit;
                }
            }
        }
        if (c.generation != b->generation()) {
            // Powered up since the last look: the plug explains what it has had since.
            if (id == held_)
                expectedPattern_.reset();
            resets = g->resets();
            causedHere = true;
            causeSinceLook_ = true;
            // Its counters start again from 0 at power-up.
            c.restarts = 0;
            c.generation = b->generation();
        }
        if (resets > 0) {
            fig.resets += resets;
            if (!causedHere || !reachable) {
                fig.unexplainedResets += resets;
                if (fig.firstUnexplained.empty()) {
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "at %.3f s: %llu on bridge %d%s, supervisor pass %u", now(),
                                  static_cast<unsigned long long>(resets), id,
                                  reachable ? "" : " (not opened since its power-up)",
                                  static_cast<unsigned>(g_supervisor.tickCounter));
                    fig.firstUnexplained = text;
                }
            }
        }
        // A release takes the pattern select the program means at that moment.
        if (g->restarts() != c.restarts && id == held_) {
            expectedPattern_ = (expected_ & kPatternBit) != 0;
            releaseOwed_ = false;
        }
        c.resets = g->resets();
        c.restarts = g->restarts();
    }
    if (powerUpMasked_) {
        // What the generator runs since that power-up is past what the program can see.
        powerUpMasked_ = false;
        releaseOwed_ = false;
        if (const sim::PrbsGenerator* g = bench().generator(held_); g != nullptr)
            expectedPattern_ = g->pattern() == sim::Pattern::Prbs15;
    }
    if (inAction || causeSinceLook_) {
        causeOpen_ = true;
    } else if (causeOpen_ && value_of(g_panels.main, PANELMAIN_USB_ALIVE) != 0 &&
               wrong_board(false).empty()) {
        causeOpen_ = false;
    }
    causeSinceLook_ = false;
}

std::string BoardOracle::wrong_board(bool withBoxes) const {
    const sim::Bridge* b = bench().bridge(held_);
    if (b == nullptr || !b->plugged())
        return "the board the program opened is not plugged in";
    const auto opened = openedAt_.find(held_);
    if (opened == openedAt_.end() || opened->second != b->generation())
        return "the board was powered up since the program opened it";
    if (!b->spec().board)
        return "the bridge the program holds has no switch behind it";
    if (!bench().switch_powered(held_))
        return "the board's switch side has no supply";
    if (hl::value_text(g_panels.main, PANELMAIN_SERIAL_NUMBER) != serial_shown_for(held_))
        return "the serial field shows another board";
    if (attribute_of(g_panels.main, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR) != VAL_WHITE)
        return "the serial field is grey";
    // CS_SW1 with the pins lets the operator clock anything into the switch.
    if (pinsPlayed_)
        return "";
    const std::optional<std::uint8_t> switches = bench().switch_state(held_);
    const sim::PrbsGenerator* g = bench().generator(held_);
    char text[160];
    if (!switches || *switches != expected_) {
        std::snprintf(text, sizeof text, "the switch holds %02x, the program means %02x",
                      switches ? static_cast<unsigned>(*switches) : 0xFFFu,
                      static_cast<unsigned>(expected_));
        return text;
    }
    const bool resetMeant = (expected_ & kResetBit) != 0;
    const bool patternMeant = (expected_ & kPatternBit) != 0;
    if (g->in_reset() != resetMeant || g->pattern_select() != patternMeant)
        return "the generator's reset or pattern-select line differs from the switch";
    if (!resetMeant) {
        if (!expectedPattern_)
            return "the generator was not reset since its power-up";
        if (releaseOwed_)
            return "the generator missed the reset the operator gave";
        // A generator stopped on the bench (a flat line) is past what the program can see.
        if (!g->running() && !g->stopped())
            return "the generator does not run";
        if ((g->pattern() == sim::Pattern::Prbs15) != *expectedPattern_) {
            std::snprintf(text, sizeof text, "the generator runs %s, its last release selected %s",
                          sim::pattern_name(g->pattern()), *expectedPattern_ ? "PRBS15" : "PRBS7");
            return text;
        }
    }
    if (withBoxes && hl::panel_visible(g_panels.debug)) {
        const int resetBox = value_of(g_panels.debug, PANELDEBUG_PRBS_RESET);
        const int patternBox = value_of(g_panels.debug, PANELDEBUG_PRBS_CTR);
        if ((resetBox != 0) != resetMeant || (patternBox != 0) != patternMeant)
            return "the debug panel's boxes do not show the switch";
    }
    return "";
}

void BoardOracle::note_wrong(const std::string& why) {
    ++fig.wrongShownGood;
    if (fig.firstWrong.empty()) {
        char text[80];
        std::snprintf(text, sizeof text, "at %.3f s (supervisor pass %u): ", now(),
                      static_cast<unsigned>(g_supervisor.tickCounter));
        fig.firstWrong = text + why;
    }
}

void BoardOracle::sample() {
    account(false);
    ++fig.samples;
    const bool shownGood = value_of(g_panels.main, PANELMAIN_USB_ALIVE) != 0;
    const std::string why = shownGood ? wrong_board(false) : std::string();
    // What is wrong, without the figures: another kind of fault starts a spell of its own (a
    // pass may have put the board right and something else gone wrong after it).
    const std::string kind = why.substr(0, why.find_first_of("0123456789"));
    if (why.empty() || kind != wrongKind_) {
        wrongSincePass_.reset();
        wrongCounted_ = false;
        wrongKind_ = kind;
    }
    if (why.empty())
        return;
    // A switch side whose supply came or went is seen at the next presence check.
    if (now() < switchLeewayUntil_) {
        wrongSincePass_.reset();
        return;
    }
    // Counted once, when a supervisor pass has come and gone without seeing it.
    if (!wrongSincePass_) {
        wrongSincePass_ = g_supervisor.tickCounter;
    } else if (!wrongCounted_ && g_supervisor.tickCounter > *wrongSincePass_) {
        wrongCounted_ = true;
        note_wrong(why + " (past a supervisor pass)");
    }
}

void BoardOracle::check() {
    account(false);
    ++fig.checks;
    const bool shownGood = value_of(g_panels.main, PANELMAIN_USB_ALIVE) != 0;
    const sim::Bridge* b = bench().bridge(bench().board_bridge().value_or(-1));
    const bool plugged = b != nullptr && b->plugged();
    const std::string tip = tooltip();
    if (!tooltip_reads_at_a_glance(tip))
        note_wrong("the LED's tooltip has a line longer than 60 characters: " + tip);
    if (!shownGood) {
        ++fig.shownNotGood;
        if (plugged)
            ++fig.notGoodWithBoard;
        if (attribute_of(g_panels.main, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR) != VAL_LT_GRAY)
            note_wrong("the serial field is white while the link is shown as not good");
        return;
    }
    ++fig.shownGood;
    if (const std::string why = wrong_board(true); !why.empty())
        note_wrong(why);
}

}  // namespace veld::soak
