// What leaves the switch in doubt on the bus layer's side (only what may have clocked it), what
// leaves the bridge's command engine suspected of parsing out of step, and the check that
// finds it in step.

#include "link/board_health.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bus/frames.h"
#include "bus/gpio.h"
#include "bus/recovery.h"
#include "bus/setup.h"
#include "bus/spi.h"
#include "link/discovery.h"
#include "link/link_state.h"
#include "platform/rte/rte.h"
#include "tests/support/scenario.h"
#include "ui/core/link_indicator.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace {

using veld::sim::FaultKind;
using veld::sim::FaultRule;
using Bytes = std::vector<std::uint8_t>;
using BoardHealth = veld::test::Scenario;

// Sends the single byte 0x05 through wrt_SPI. The table uses it as the switch write that may go
// out whole, fail, or be cut short.
void write_switch_byte() {
    const std::uint8_t byte = 0x05;
    wrt_SPI(1, &byte, 3);
}

// Starts at -1, so a read that writes nothing matches neither expected value (1 when configured, 0
// when not).
int led() {
    int value = -1;
    GetCtrlVal(g_panels.main, PANELMAIN_USB_ALIVE, &value);
    return value;
}

// The buffer is zeroed and its size is passed, so the string stays terminated even when the
// attribute is shorter than the buffer or nothing is copied.
std::string led_tooltip() {
    char text[300] = {};
    GetCtrlAttribute(g_panels.main, PANELMAIN_USB_ALIVE, ATTR_TOOLTIP_TEXT, text, sizeof text);
    return text;
}

// Starts at -1, so a read that writes nothing matches neither VAL_WHITE nor VAL_LT_GRAY.
int serial_background() {
    int colour = -1;
    GetCtrlAttribute(g_panels.main, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR, &colour);
    return colour;
}

// Each row starts from a fresh bench with the board configured and the link shown good, arms its
// own faults, and runs one action. It then checks four things: whether the board is still
// configured, whether the engine is suspected, the LED, the serial-number background and the
// tooltip. All of the display checks follow configuredAfter alone.
TEST_F(BoardHealth, OnlyASwitchFrameOrPinCommandNotWhollySentPutsTheSwitchInDoubt) {
    struct Row {
        const char* name;
        std::vector<FaultRule> faults;
        std::function<void()> action;
        bool configuredAfter;
        bool engineSuspectAfter;
    };
    // after picks which matching call is hit, so 1 lets the first pass; a pin write's read pair
    // goes out first and its pin set is hit. limit is how many bytes a ShortWrite lets through.
    // The gpio tests' helper takes these two in the other order.
    auto rule = [](const char* op, FaultKind kind, std::uint32_t after = 0,
                   std::uint32_t limit = 0) {
        FaultRule r = fault(op, kind);
        r.after = after;
        r.limit = limit;
        return r;
    };
    const std::function<void()> setup = [] { init_SPI(); };
    const std::function<void()> pinWrite = [] { writeFtBus(0, 1); };
    // The value read is thrown away; only the bus traffic and the state it leaves matter.
    const std::function<void()> read = [] { static_cast<void>(rd_SPI(1, 3)); };
    const std::function<void()> exchange = [] {
        const std::uint8_t byte = 0x05;
        static_cast<void>(xfer_SPI(1, &byte, 3));
    };
    const std::function<void()> busRead = [] { static_cast<void>(readFtBus()); };
    // The first five rows succeed and stay configured. Switch frames and pin commands that fail or
    // are cut leave the board not configured but the engine unsuspected. Lost reads keep it
    // configured. Any fault in the set-up keeps it configured but leaves the engine suspected.
    const Row rows[] = {
        {"a switch write that goes out", {}, write_switch_byte, true, false},
        {"a set-up that goes through", {}, setup, true, false},
        {"a pin write that goes through", {}, pinWrite, true, false},
        {"a switch read that goes out", {}, read, true, false},
        {"a switch exchange that goes out", {}, exchange, true, false},
        {"a failed switch write",
         {rule("FT_Write", FaultKind::Fail)},
         write_switch_byte,
         false,
         false},
        // Cut in the length field: the engine would take the next 33 KB as data.
        {"a switch write cut after 8 bytes",
         {rule("FT_Write", FaultKind::ShortWrite, 0, 8)},
         write_switch_byte,
         false,
         false},
        {"a switch exchange cut after 9 bytes",
         {rule("FT_Write", FaultKind::ShortWrite, 0, 9)},
         exchange,
         false,
         false},
        {"a switch read cut after 7 bytes",
         {rule("FT_Write", FaultKind::ShortWrite, 0, 7)},
         read,
         false,
         false},
        {"a pin command cut after 2 bytes",
         {rule("FT_Write", FaultKind::ShortWrite, 1, 2)},
         pinWrite,
         false,
         false},
        {"a failed pin command", {rule("FT_Write", FaultKind::Fail, 1)}, pinWrite, false, false},
        // Reads and queries move no chip select; their recovery sets the bridge up again.
        {"a bus read whose answer is lost",
         {rule("FT_Read", FaultKind::Fail)},
         busRead,
         true,
         false},
        {"a bus read whose command is cut",
         {rule("FT_Write", FaultKind::ShortWrite, 0, 1)},
         busRead,
         true,
         false},
        {"a switch read whose answer is lost",
         {rule("FT_Read", FaultKind::Fail)},
         read,
         true,
         false},
        {"a failed device reset in the set-up",
         {rule("FT_ResetDevice", FaultKind::Fail)},
         setup,
         true,
         true},
        {"failed USB parameters",
         {rule("FT_SetUSBParameters", FaultKind::Fail)},
         setup,
         true,
         true},
        {"failed characters", {rule("FT_SetChars", FaultKind::Fail)}, setup, true, true},
        {"failed time-outs", {rule("FT_SetTimeouts", FaultKind::Fail)}, setup, true, true},
        {"failed latency timer", {rule("FT_SetLatencyTimer", FaultKind::Fail)}, setup, true, true},
        {"failed flow control", {rule("FT_SetFlowControl", FaultKind::Fail)}, setup, true, true},
        {"failed break off", {rule("FT_SetBreakOff", FaultKind::Fail)}, setup, true, true},
        {"failed bit-mode reset", {rule("FT_SetBitMode", FaultKind::Fail)}, setup, true, true},
        {"failed MPSSE mode", {rule("FT_SetBitMode", FaultKind::Fail, 1)}, setup, true, true},
        {"a failed set-up block", {rule("FT_Write", FaultKind::Fail)}, setup, true, true},
        {"a set-up block cut after 2 bytes",
         {rule("FT_Write", FaultKind::ShortWrite, 0, 2)},
         setup,
         true,
         true},
        {"an answer to the set-up block",
         {rule("FT_Write", FaultKind::BadCommand)},
         setup,
         true,
         true},
        {"an I/O error recovery",
         {},
         [] { ioErr("Error on FT_Purge (readFtBus, A)\n"); },
         true,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the faults and bridge state of the row before, so each row sees only its own
        // faults.
        bench().reset();
        connect();
        // The engine in step, found so (a row before may have left it suspected).
        ASSERT_TRUE(mpsse_in_step());
        // Configuring first and showing the link good means the action is the only thing that can
        // turn the LED grey or clear the flag.
        begin_board_configuration();
        show_link_good();
        // Faults are armed only after connect and configuration, so they hit the action's own
        // calls rather than the connect's.
        for (const FaultRule& f : row.faults)
            bench().faults().add(f);
        row.action();
        EXPECT_EQ(board_configured(), row.configuredAfter);
        EXPECT_EQ(mpsse_may_be_out_of_step(), row.engineSuspectAfter);
        EXPECT_EQ(led(), row.configuredAfter ? 1 : 0);
        EXPECT_EQ(serial_background(), row.configuredAfter ? VAL_WHITE : VAL_LT_GRAY);
        const std::string tooltip = led_tooltip();
        // The fixed text must start at position 0, whatever reason is added after it.
        EXPECT_EQ(tooltip.find("USB is connected and communicating when green"), 0u);
        // A configured board's tooltip is the fixed text alone; a newline appears exactly when a
        // reason was added.
        EXPECT_EQ(tooltip.find('\n') != std::string::npos, !row.configuredAfter)
            << "the reason follows on a line of its own: " << tooltip;
    }
}

// A fresh open through init_usb drops the configured flag. The opened-since flag then stays set
// until the next begin_board_configuration clears it.
TEST_F(BoardHealth, ANewOpenOfTheBridgeLeavesTheBoardNotConfigured) {
    connect();
    begin_board_configuration();
    ASSERT_TRUE(board_configured());
    // Here 1 is taken to mean the bridge opened.
    ASSERT_EQ(init_usb(), 1);
    EXPECT_FALSE(board_configured());
    EXPECT_TRUE(bridge_opened_since_configuration()) << "only the configuration brings it back";
    begin_board_configuration();
    EXPECT_FALSE(bridge_opened_since_configuration());
}

// Each row leaves the bridge in one state, then restarts traffic. The probe must judge in step
// exactly when the row says so, set the suspicion flag to the opposite, and always send one write
// of three bytes, even when that write is cut or the bridge is gone.
TEST_F(BoardHealth, TheSyncProbeFindsTheEngineInStepOrNot) {
    struct Row {
        const char* name;
        std::function<void(veld::sim::Bench&)> before;
        bool inStep;
    };
    const Row rows[] = {
        {"in step", [](veld::sim::Bench&) {}, true},
        {"waiting for the data of a cut write command",
         [](veld::sim::Bench&) {
             // A write command whose length arrived but whose data did not.
             const Bytes cut{0x80, 0xF0, 0xFB, 0x11, 0x00, 0x00};
             std::uint32_t written = 0;
             // Written raw with the current handle, so nothing records it as a frame. As the frame
             // tests show, 0x11 0x00 0x00 heads a one-byte write, so one data byte is still owed
             // when the probe arrives.
             ASSERT_EQ(FT_Write(g_link.ftHandle, cut.data(), cut.size(), &written), FT_OK);
         },
         false},
        {"a stray byte ahead of the answer",
         [](veld::sim::Bench& b) {
             // Adds one extra byte 0x33 to the queue count, so the answer no longer matches what
             // the probe expects.
             FaultRule stray = fault("FT_GetQueueStatus", FaultKind::StrayBytes);
             stray.bytes = {0x33};
             b.faults().add(stray);
         },
         false},
        {"the probe cut",
         [](veld::sim::Bench& b) {
             // Lets one of the probe's three bytes through.
             FaultRule cut = fault("FT_Write", FaultKind::ShortWrite);
             cut.limit = 1;
             b.faults().add(cut);
         },
         false},
        {"the bridge pulled", [](veld::sim::Bench& b) { b.unplug(board_bridge()); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench().reset();
        connect();
        row.before(bench());
        restart_traffic();
        EXPECT_EQ(mpsse_in_step(), row.inStep);
        EXPECT_EQ(mpsse_may_be_out_of_step(), !row.inStep);
        // The probe is the only write after connect, whether or not it got through.
        const auto probes = calls("FT_Write");
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_EQ(probes[0].requested, 3u);
    }
    // In step, the probe reads exactly the four answer bytes 0.003 s after sending.
    bench().reset();
    connect();
    ASSERT_TRUE(mpsse_in_step());
    const auto sent = calls("FT_Write");
    const auto read = calls("FT_Read");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(read.size(), 1u);
    // The three bytes sent; they are not decoded here.
    EXPECT_EQ(sent[0].data, (Bytes{0xAA, 0xAB, 0x87}));
    // Each of the first two sent bytes comes back after an 0xFA, four bytes in all.
    EXPECT_EQ(read[0].data, (Bytes{0xFA, 0xAA, 0xFA, 0xAB}));
    // The bench clock is simulated, so the gap is exact to within 1e-9 s.
    EXPECT_NEAR(veld::test::seconds_of(read[0]) - veld::test::seconds_of(sent[0]), 0.003, 1e-9);
}

}  // namespace
