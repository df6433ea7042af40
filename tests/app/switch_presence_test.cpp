// Green means the board answered: the presence check finds a bridge named like the board with
// no switch behind it, a switch side without supply, a switch that lost its register when its
// supply came back, and an SPI mode the switch cannot follow; the window says so within 2.5 s,
// and a switch that answers again is configured as at connect.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/mpsse/mpsse_vocabulary.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "sim/prbs_generator.h"
#include "tests/app/program_scenario.h"
#include "tests/app/scenario_probes.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace veld::test::presence {
namespace {

namespace hl = veld::rte::headless;

/// PRBS15 chosen: the connect configuration leaves the switch at 0x04.
constexpr const char* kPrbs15Settings = "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n";
constexpr std::uint8_t kPrbs15Switch = 0x04;
/// The SPI mode ring's settings: data out on the falling edge (the switch's), and on the rising.
constexpr int kFallingEdgeMode = 2;
constexpr int kRisingEdgeMode = 0;
/// Words of the LED's tooltip and the log's line for a switch that does not answer.
constexpr const char* kSilentWords = "the board's switch does not";
/// Length of the presence frame: an exchange frame of two bytes.
constexpr std::size_t kPresenceFrameLength = 21;

std::string led_tooltip() {
    char text[600] = {};
    EXPECT_GE(
        GetCtrlAttribute(g_panels.main, PANELMAIN_USB_ALIVE, ATTR_TOOLTIP_TEXT, text, sizeof text),
        0);
    return text;
}

/// The tooltip with its line breaks taken out (it is wrapped at 60 characters).
std::string unwrapped(std::string text) {
    for (char& c : text) {
        if (c == '\n')
            c = ' ';
    }
    return text;
}

int serial_background() {
    int colour = -1;
    EXPECT_GE(GetCtrlAttribute(g_panels.main, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR, &colour),
              0);
    return colour;
}

void set_spi_mode(int mode) {
    ASSERT_GE(SetCtrlVal(g_panels.debug, PANELDEBUG_SPI_MODE, mode), 0);
    ASSERT_EQ(hl::event(g_panels.debug, PANELDEBUG_SPI_MODE, EVENT_COMMIT), UIENoError);
}

/// The presence frames that went out so far: the marker then a byte, on the switch's select.
std::size_t presence_frames() {
    std::size_t n = 0;
    for (const auto& e : door_bench().traffic().entries()) {
        const bool toChip =
            e.op == "FT_Write" ||
            (e.op == "libusb_bulk_transfer" && e.direction == sim::TrafficEntry::Direction::Out);
        if (toChip && e.data.size() == kPresenceFrameLength && e.data[9] == 0xA5)
            ++n;
    }
    return n;
}

/// What the window and the board should show at the look.
struct Seen {
    bool good;  ///< LED on, serial field white, no reason
    /// What reaches the board: the switch's outputs (nullopt: no switch powered) and the
    /// generator's pattern (nullopt: not running); not looked at where the switch takes
    /// whatever a frame clocked on the wrong edge leaves.
    bool boardLooked;
    std::optional<std::uint8_t> holds;
    std::optional<sim::Pattern> runs;
};

struct PresenceCase {
    const char* name;
    std::function<void(sim::Bench&)> bench;  ///< the bench before the start
    std::vector<std::pair<double, std::function<void(sim::Bench&)>>> events;
    double look;  ///< when the window is looked at
    Seen seen;
};

void PrintTo(const PresenceCase& c, std::ostream* os) {
    *os << c.name;
}

sim::BridgeSpec board_named_bridge(bool board) {
    sim::BridgeSpec s;
    s.board = board;
    return s;
}

void only_bridge(sim::Bench& b, const sim::BridgeSpec& spec) {
    b.clear();
    static_cast<void>(b.add_bridge(spec));
}

void switch_supply(sim::Bench& b, bool on) {
    b.set_switch_supply(b.board_bridge().value_or(-1), on);
}

const PresenceCase kCases[] = {
    {"switch present",
     [](sim::Bench&) {},
     {},
     5.0,
     {true, true, kPrbs15Switch, sim::Pattern::Prbs15}},
    {"bridge named and numbered like the board, no switch behind it",
     [](sim::Bench& b) { only_bridge(b, board_named_bridge(false)); },
     {},
     2.5,
     {false, true, std::nullopt, std::nullopt}},
    {"the same, with the bridge's inputs pulled low",
     [](sim::Bench& b) {
         only_bridge(b, board_named_bridge(false));
         sim::BenchOptions o = b.options();
         o.undriven_high = false;
         b.set_options(o);
     },
     {},
     2.5,
     {false, true, std::nullopt, std::nullopt}},
    {"switch side without supply",
     [](sim::Bench& b) {
         sim::BridgeSpec s = board_named_bridge(true);
         s.switch_supply = false;
         only_bridge(b, s);
     },
     {},
     2.5,
     {false, true, std::nullopt, std::nullopt}},
    {"supply lost mid-session",
     [](sim::Bench&) {},
     {{3.1, [](sim::Bench& b) { switch_supply(b, false); }}},
     3.1 + 2.5,
     {false, true, std::nullopt, std::nullopt}},
    {"supply lost and back before the next check",
     [](sim::Bench&) {},
     {{2.2, [](sim::Bench& b) { switch_supply(b, false); }},
      {2.4, [](sim::Bench& b) { switch_supply(b, true); }}},
     2.4 + 2.5,
     {true, true, kPrbs15Switch, sim::Pattern::Prbs15}},
    {"supply back after the board was shown dark",
     [](sim::Bench&) {},
     {{3.1, [](sim::Bench& b) { switch_supply(b, false); }},
      {6.1, [](sim::Bench& b) { switch_supply(b, true); }}},
     6.1 + 2.5,
     {true, true, kPrbs15Switch, sim::Pattern::Prbs15}},
    {"SPI mode changed on the debug panel",
     [](sim::Bench&) {},
     {{3.1, [](sim::Bench&) { set_spi_mode(kRisingEdgeMode); }}},
     3.1 + 2.5,
     {false, false, std::nullopt, std::nullopt}},
    {"SPI mode changed and put back",
     [](sim::Bench&) {},
     {{3.1, [](sim::Bench&) { set_spi_mode(kRisingEdgeMode); }},
      {6.1, [](sim::Bench&) { set_spi_mode(kFallingEdgeMode); }}},
     6.1 + 2.5,
     {true, true, kPrbs15Switch, sim::Pattern::Prbs15}},
};

class SwitchPresence : public ProgramScenario,
                       public ::testing::WithParamInterface<PresenceCase> {};

TEST_P(SwitchPresence, WindowShowsWhetherTheSwitchAnswers) {
    const PresenceCase& c = GetParam();
    write_settings(kPrbs15Settings);
    c.bench(bench());
    at(0.6, [] { ASSERT_EQ(hl::press_key(g_panels.main, "F9"), 1); });
    for (const auto& [t, action] : c.events)
        at(t, [&action = action] { action(bench()); });
    const Seen expected = c.seen;
    at(c.look, [&expected] {
        EXPECT_EQ(ctrl_int(g_panels.main, PANELMAIN_USB_ALIVE), expected.good ? 1 : 0);
        EXPECT_EQ(serial_background(), expected.good ? VAL_WHITE : VAL_LT_GRAY);
        EXPECT_EQ(hl::value_text(g_panels.main, PANELMAIN_SERIAL_NUMBER), "TV5");
        const std::string tip = unwrapped(led_tooltip());
        if (expected.good) {
            EXPECT_EQ(tip.find(kSilentWords), std::string::npos) << tip;
        } else {
            EXPECT_NE(tip.find(kSilentWords), std::string::npos) << tip;
            EXPECT_NE(tip.find("supply"), std::string::npos) << tip;
            EXPECT_NE(tip.find("SPI mode"), std::string::npos) << tip;
            EXPECT_NE(log_text().find(kSilentWords), std::string::npos) << log_text();
        }
        if (!expected.boardLooked)
            return;
        const sim::BridgeId board = bench().board_bridge().value_or(-1);
        const bool powered = bench().switch_powered(board);
        EXPECT_EQ(powered ? bench().switch_state(board) : std::nullopt, expected.holds);
        const sim::PrbsGenerator* g = bench().generator(board);
        const bool running = g != nullptr && g->running();
        EXPECT_EQ(running ? std::optional(g->pattern()) : std::nullopt, expected.runs);
    });
    EXPECT_EQ(run_program_until(c.look + 0.1), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchPresence, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

class PresenceChecks : public ProgramScenario {};

// The check moves no switch output and resets nothing: a board left alone keeps its switch and
// its generator as the connect left them, however many checks go by, at least one every 2 s.
TEST_F(PresenceChecks, LeaveAnAnsweringBoardAlone) {
    write_settings(kPrbs15Settings);
    std::uint64_t latches = 0;
    std::uint64_t resets = 0;
    std::uint64_t restarts = 0;
    std::size_t checks = 0;
    at(1.0, [&] {
        const sim::Bridge* b = bench().bridge(board_bridge());
        latches = b->channel(0).max14662()->latches();
        resets = bench().generator(board_bridge())->resets();
        restarts = bench().generator(board_bridge())->restarts();
        checks = presence_frames();
    });
    std::vector<std::uint8_t> outputs;
    for (double t = 1.05; t < 21.0; t += 0.1)
        at(t,
           [&outputs] { outputs.push_back(bench().switch_state(board_bridge()).value_or(0xFF)); });
    at(21.0, [&] {
        const sim::Bridge* b = bench().bridge(board_bridge());
        // Ten periods of 2 s, each with its check: its latch is the only switch traffic.
        EXPECT_GE(presence_frames() - checks, 10u);
        EXPECT_EQ(b->channel(0).max14662()->latches() - latches, presence_frames() - checks);
        EXPECT_EQ(bench().generator(board_bridge())->resets(), resets);
        EXPECT_EQ(bench().generator(board_bridge())->restarts(), restarts);
        EXPECT_EQ(ctrl_int(g_panels.main, PANELMAIN_USB_ALIVE), 1);
    });
    EXPECT_EQ(run_program_until(21.1), 0);
    EXPECT_EQ(outputs, std::vector<std::uint8_t>(outputs.size(), kPrbs15Switch));
}

}  // namespace
}  // namespace veld::test::presence
