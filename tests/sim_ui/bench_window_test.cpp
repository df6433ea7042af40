// The Virtual bench window on the offscreen platform: its buttons steer the virtual board, and
// its lamps follow what the program writes through the bridge API.
#include "sim/ui/bench_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d2xx/d2xx.h"
#include "platform/mpsse/mpsse_vocabulary.h"
#include "sim/bench.h"
#include "sim/ui/faults_panel.h"
#include "sim/ui/led.h"
#include "sim/ui/traffic_panel.h"

namespace {

QApplication*& application_slot() {
    static QApplication* app = nullptr;
    return app;
}

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_window_test";
    static char* argv[] = {name, nullptr};
    if (application_slot() == nullptr)
        application_slot() = new QApplication(argc, argv);
    return *application_slot();
}

/// Ends the application after the last test, while Qt is whole: left to the exit handlers,
/// its input devices would go after the platform that made them.
class ApplicationEnd : public testing::Environment {
  public:
    void TearDown() override {
        delete application_slot();
        application_slot() = nullptr;
    }
};
[[maybe_unused]] testing::Environment* const kApplicationEnd =
    testing::AddGlobalTestEnvironment(new ApplicationEnd);

/// One byte to the switch on chip select 3, as a program would frame it: select, eight bits
/// out MSB first changing on the falling edge (the switch samples on the rising one), release.
std::vector<std::uint8_t> switch_frame(std::uint8_t value) {
    const std::uint8_t selected = pins::LOW_IDLE & ~(1u << pins::CS_SWITCH_BIT);
    return {mpsse::SET_BITS_LOW,
            selected,
            pins::LOW_DIRECTION,
            mpsse::CLOCK_BYTES_OUT_NEG,
            0x00,
            0x00,
            value,
            mpsse::SET_BITS_LOW,
            pins::LOW_IDLE,
            pins::LOW_DIRECTION};
}

class BenchWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        static_cast<void>(application());
        veld::install_clock(&clock_);
        veld::sim::bench().reset();
        window_ = std::make_unique<veld::sim::ui::BenchWindow>(veld::sim::bench());
        window_->show();
        board_ = veld::sim::bench().board_bridge().value_or(-1);
        ASSERT_GE(board_, 0);
    }
    void TearDown() override {
        window_.reset();
        veld::install_clock(nullptr);
    }

    template <typename W>
    W* find(const char* name) const {
        W* w = window_->findChild<W*>(name);
        if (w == nullptr)
            ADD_FAILURE() << "no widget named " << name;
        return w;
    }
    bool lamp(const char* name) const {
        const auto* led = find<veld::sim::ui::Led>(name);
        return led != nullptr && led->is_on();
    }
    QString text(const char* name) const {
        const auto* label = find<QLabel>(name);
        return label != nullptr ? label->text() : QString();
    }
    /// Opens the board's bridge in MPSSE mode, as the program does before it writes.
    FT_HANDLE open_board() {
        std::uint32_t n = 0;
        EXPECT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
        FT_HANDLE h = FT_NOT_OPEN;
        EXPECT_EQ(FT_Open(0, &h), FT_OK);
        EXPECT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_MPSSE), FT_OK);
        return h;
    }
    void write_switch(FT_HANDLE h, std::uint8_t value) {
        const std::vector<std::uint8_t> frame = switch_frame(value);
        std::uint32_t written = 0;
        ASSERT_EQ(FT_Write(h, frame.data(), static_cast<std::uint32_t>(frame.size()), &written),
                  FT_OK);
        ASSERT_EQ(written, frame.size());
    }

    veld::VirtualClock clock_;
    std::unique_ptr<veld::sim::ui::BenchWindow> window_;
    veld::sim::BridgeId board_ = -1;
};

TEST_F(BenchWindowTest, UnplugButtonPullsTheWatchedBridgeAndPlugBringsItBack) {
    const FT_HANDLE h = open_board();
    EXPECT_EQ(window_->watched(), board_);
    auto* unplug = find<QPushButton>("unplug_button");
    auto* plug = find<QPushButton>("plug_button");
    ASSERT_TRUE(unplug && plug);
    EXPECT_TRUE(unplug->isEnabled());
    EXPECT_FALSE(plug->isEnabled());

    unplug->click();
    EXPECT_FALSE(veld::sim::bench().bridge(board_)->plugged());
    // The program's handle is dead from now on, as with a cable pulled.
    std::uint32_t rx = 0;
    EXPECT_EQ(FT_GetQueueStatus(h, &rx), FT_IO_ERROR);
    std::uint32_t n = 99;
    EXPECT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(n, 0u);
    window_->refresh();
    EXPECT_FALSE(unplug->isEnabled());
    EXPECT_TRUE(plug->isEnabled());
    EXPECT_EQ(find<QTableWidget>("bridge_table")->item(0, 4)->text(), "unplugged");
    EXPECT_EQ(text("generator_state"), "unplugged");
    EXPECT_EQ(text("switch_value"), "-");
    EXPECT_FALSE(lamp("pin_ADBUS3_led"));

    plug->click();
    EXPECT_TRUE(veld::sim::bench().bridge(board_)->plugged());
    EXPECT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(FT_Close(h), FT_OK);
}

TEST_F(BenchWindowTest, SwitchLampsAndGeneratorFollowWritesThroughTheBridgeApi) {
    const FT_HANDLE h = open_board();
    // Reset asserted and PRBS15 selected: SW1 and SW3 closed.
    write_switch(h, 0x05);
    ASSERT_EQ(veld::sim::bench().switch_state(board_), 0x05);
    window_->refresh();
    const std::vector<bool> expected{true, false, true, false, false, false, false, false};
    for (int bit = 0; bit < 8; ++bit) {
        const std::string name = "sw" + std::to_string(bit + 1) + "_led";
        EXPECT_EQ(lamp(name.c_str()), expected[static_cast<std::size_t>(bit)]) << name;
    }
    EXPECT_EQ(text("switch_value"), "0x05");
    EXPECT_EQ(text("generator_state"), "held in reset");
    EXPECT_EQ(text("sw1_role"), "generator\nreset");
    EXPECT_EQ(text("sw3_role"), "pattern\nselect");

    // Reset released: the generator runs the selected pattern.
    write_switch(h, 0x04);
    window_->refresh();
    EXPECT_FALSE(lamp("sw1_led"));
    EXPECT_TRUE(lamp("sw3_led"));
    EXPECT_EQ(text("generator_state"), "running PRBS15");
    EXPECT_EQ(text("generator_resets"), "1 reset");

    // All lines back at idle: chip select 3 high, SCK low; the tail shows the program's writes.
    EXPECT_TRUE(lamp("pin_ADBUS3_led"));
    EXPECT_FALSE(lamp("pin_ADBUS0_led"));
    EXPECT_EQ(text("pin_ADBUS2_dir"), "in");
    const QString tail = find<QPlainTextEdit>("traffic_tail")->toPlainText();
    EXPECT_EQ(tail.count("FT_Write"), 2) << tail.toStdString();
    EXPECT_TRUE(tail.contains("FT_Open")) << tail.toStdString();
    EXPECT_EQ(FT_Close(h), FT_OK);
}

TEST_F(BenchWindowTest, ArmedFaultHitsTheProgramsNextCallOnce) {
    const FT_HANDLE h = open_board();
    find<QPushButton>("fail_write_button")->click();
    window_->refresh();
    EXPECT_EQ(text("faults_pending"), "1 armed");

    const std::vector<std::uint8_t> frame = switch_frame(0x01);
    std::uint32_t written = 0;
    EXPECT_EQ(FT_Write(h, frame.data(), static_cast<std::uint32_t>(frame.size()), &written),
              FT_IO_ERROR);
    EXPECT_EQ(FT_Write(h, frame.data(), static_cast<std::uint32_t>(frame.size()), &written), FT_OK);
    window_->refresh();
    EXPECT_EQ(text("faults_pending"), "no fault armed");
    EXPECT_TRUE(find<QPlainTextEdit>("traffic_tail")->toPlainText().contains("[fault: "));

    find<QPushButton>("flatline_button")->click();
    window_->refresh();
    EXPECT_EQ(text("generator_state"), "stopped (flatline)");
    EXPECT_EQ(FT_Close(h), FT_OK);
}

/// Counts the paint events of every widget it watches.
class PaintCount : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            painted.push_back(watched->objectName().toStdString() + " (" +
                              watched->metaObject()->className() + ")");
        return false;
    }
    std::vector<std::string> painted;
};

/// Draws the window as first shown, whole, then runs @p change with its refreshes and
/// drawing; @return the widgets drawn during @p change, as "name (class); ...".
template <typename Change>
std::string drawn_during(QWidget& window, Change change) {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    PaintCount paints;
    for (QWidget* w : window.findChildren<QWidget*>())
        w->installEventFilter(&paints);
    change();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (QWidget* w : window.findChildren<QWidget*>())
        w->removeEventFilter(&paints);
    std::string names;
    for (const std::string& n : paints.painted)
        names += n + "; ";
    return names;
}

// The window refreshes ten times a second. With nothing changed on the bench, a refresh draws
// nothing again: each drawing wakes the program and draws the panels behind it too.
TEST_F(BenchWindowTest, ARefreshWithNothingChangedDrawsNothing) {
    const FT_HANDLE h = open_board();
    write_switch(h, 0x04);                 // a running generator: its lamp is green
    window_->resize(window_->sizeHint());  // every panel in view
    window_->refresh();
    const std::string drawn = drawn_during(*window_, [&] {
        for (int i = 0; i < 3; ++i) {
            window_->refresh();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    });
    EXPECT_EQ(drawn, "");
    EXPECT_EQ(FT_Close(h), FT_OK);
}

// New calls redraw the tail and its scroll bar, not the Traffic panel behind them: each
// drawing of the window falls inside one of the program's waits.
TEST_F(BenchWindowTest, NewCallsDrawTheTailButNotThePanelBehindIt) {
    const FT_HANDLE h = open_board();
    window_->resize(window_->sizeHint());
    std::uint32_t rx = 0;
    for (int i = 0; i < veld::sim::ui::kTrafficTailLines; ++i)
        ASSERT_EQ(FT_GetQueueStatus(h, &rx), FT_OK);  // a full tail, scrolled to its end
    window_->refresh();
    const std::string drawn = drawn_during(*window_, [&] {
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(FT_GetQueueStatus(h, &rx), FT_OK);
        window_->refresh();
    });
    EXPECT_NE(drawn.find("qt_scrollarea_viewport"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("traffic_panel"), std::string::npos) << drawn;
    EXPECT_EQ(FT_Close(h), FT_OK);
}

// The window is drawn after a change only: at rest nothing wakes the program for it, closed
// a bridge call does not either, and a timed event of the bench wakes it when it falls due,
// open or closed; shown again it draws what happened meanwhile at once.
TEST_F(BenchWindowTest, ItWakesOnlyForChangesAndTimedEvents) {
    using std::chrono::milliseconds;
    auto* refresh = find<QTimer>("bench_refresh");
    auto* next = find<QTimer>("bench_next_event");
    ASSERT_NE(refresh, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(refresh->isActive()) << "at rest: nothing to draw";
    EXPECT_FALSE(next->isActive()) << "no timed event";
    const FT_HANDLE h = open_board();
    EXPECT_TRUE(refresh->isActive()) << "a call asks for a refresh";
    EXPECT_TRUE(refresh->isSingleShot());
    window_->refresh();
    refresh->stop();  // as when it has fired

    window_->close();
    write_switch(h, 0x04);
    EXPECT_FALSE(refresh->isActive()) << "closed: a call asks for nothing";

    // A bench file's unplug, 1.5 s from now, falls due while the window is closed.
    veld::sim::bench().add_event(
        {clock_.now() + milliseconds(1500), veld::sim::PlugAction::Unplug, board_});
    window_->show();
    window_->close();
    ASSERT_TRUE(next->isActive());
    EXPECT_TRUE(next->isSingleShot());
    EXPECT_EQ(next->interval(), 1500);
    clock_.advance(milliseconds(1500));
    ASSERT_TRUE(QMetaObject::invokeMethod(next, "timeout"));  // as when it fires
    EXPECT_FALSE(veld::sim::bench().bridge(board_)->plugged()) << "the event ran on time";
    EXPECT_FALSE(next->isActive()) << "no further event";
    EXPECT_NE(text("generator_state"), "unplugged") << "closed, the window draws nothing";

    window_->show();
    EXPECT_EQ(text("generator_state"), "unplugged") << "what happened while closed, on showing";
    EXPECT_FALSE(refresh->isActive());
    EXPECT_EQ(FT_Close(h), FT_OK);
}

// A call is drawn within a tenth of a second while calls come at a readable pace; within a
// quarter while more come between two refreshes than the tail shows at once, and within a
// tenth again once they slow down.
TEST_F(BenchWindowTest, ABurstOfCallsSlowsTheRefreshUntilItEnds) {
    const FT_HANDLE h = open_board();
    window_->resize(window_->sizeHint());
    auto* timer = find<QTimer>("bench_refresh");
    ASSERT_NE(timer, nullptr);
    std::uint32_t rx = 0;
    struct Step {
        int calls;
        int interval_ms;
    };
    for (const Step step :
         {Step{2, veld::sim::ui::kBenchRefreshMs}, Step{300, veld::sim::ui::kBenchBusyRefreshMs},
          Step{300, veld::sim::ui::kBenchBusyRefreshMs}, Step{1, veld::sim::ui::kBenchRefreshMs},
          Step{0, veld::sim::ui::kBenchRefreshMs}}) {
        for (int i = 0; i < step.calls; ++i)
            ASSERT_EQ(FT_GetQueueStatus(h, &rx), FT_OK);
        EXPECT_EQ(timer->isActive(), step.calls > 0) << "only calls ask for a refresh";
        window_->refresh();
        timer->stop();  // as when it has fired
        EXPECT_EQ(timer->interval(), step.interval_ms) << step.calls << " calls";
    }
    EXPECT_EQ(FT_Close(h), FT_OK);
}

// The tail keeps the newest lines, whether they come in one refresh or over several.
TEST_F(BenchWindowTest, TrafficTailKeepsTheNewestCallsInOrder) {
    const FT_HANDLE h = open_board();
    std::uint32_t rx = 0;
    for (const int batch : {150, 150, 260, 1}) {
        for (int i = 0; i < batch; ++i)
            ASSERT_EQ(FT_GetQueueStatus(h, &rx), FT_OK);
        window_->refresh();
        const QStringList lines = find<QPlainTextEdit>("traffic_tail")->toPlainText().split('\n');
        const std::uint64_t total = veld::sim::bench().traffic().total();
        ASSERT_EQ(lines.size(), std::min<qsizetype>(veld::sim::ui::kTrafficTailLines,
                                                    static_cast<qsizetype>(total)));
        // Calls are numbered from 1: the last line is the newest call, and none is missing.
        for (qsizetype i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines[i].section(' ', 0, 0, QString::SectionSkipEmpty).toULongLong(),
                      total - static_cast<std::uint64_t>(lines.size() - 1 - i))
                << "line " << i << ": " << lines[i].toStdString();
    }
    // What scrolled away is gone, not kept for an undo.
    EXPECT_EQ(find<QPlainTextEdit>("traffic_tail")->document()->availableUndoSteps(), 0);
    EXPECT_EQ(FT_Close(h), FT_OK);
}

TEST_F(BenchWindowTest, AddedAndRemovedBridgesShowInTheTableAndTheDeviceList) {
    auto* table = find<QTableWidget>("bridge_table");
    ASSERT_NE(table, nullptr);
    find<QPushButton>("add_button")->click();  // first kind: another board
    EXPECT_EQ(veld::sim::bench().bridge_ids().size(), 2u);
    EXPECT_EQ(table->rowCount(), 2);
    std::uint32_t n = 0;
    EXPECT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(n, 2u);

    auto* kind = find<QComboBox>("add_kind");
    ASSERT_NE(kind, nullptr);
    kind->setCurrentIndex(1);  // a plain FT232H with nothing on it
    find<QPushButton>("add_button")->click();
    ASSERT_EQ(veld::sim::bench().bridge_ids().size(), 3u);
    const veld::sim::BridgeId plain = veld::sim::bench().bridge_ids()[2];
    EXPECT_FALSE(veld::sim::bench().bridge(plain)->spec().board);
    EXPECT_EQ(veld::sim::bench().bridge(plain)->spec().description, "USB Serial");
    table->selectRow(2);
    EXPECT_EQ(window_->watched(), plain);
    EXPECT_EQ(text("generator_state"), "no board on this bridge");
    EXPECT_EQ(text("switch_value"), "-");
    EXPECT_TRUE(text("pins_value").startsWith("levels 0x")) << text("pins_value").toStdString();
    find<QPushButton>("remove_button")->click();

    table->selectRow(1);
    const veld::sim::BridgeId added = veld::sim::bench().bridge_ids()[1];
    EXPECT_EQ(window_->watched(), added);
    find<QPushButton>("remove_button")->click();
    window_->refresh();
    EXPECT_EQ(veld::sim::bench().bridge_ids().size(), 1u);
    EXPECT_EQ(table->rowCount(), 1);
    // The watched bridge went: the window watches the board again.
    EXPECT_EQ(window_->watched(), board_);
}

struct HexCase {
    const char* text;
    std::vector<std::uint8_t> bytes;  ///< empty: refused
};

void PrintTo(const HexCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class HexBytes : public testing::TestWithParam<HexCase> {};

TEST_P(HexBytes, ParsesOrRefuses) {
    const auto r = veld::sim::ui::parse_hex_bytes(QString::fromUtf8(GetParam().text));
    if (GetParam().bytes.empty()) {
        EXPECT_FALSE(r.has_value());
    } else {
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, GetParam().bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(StrayBytesField, HexBytes,
                         testing::Values(HexCase{"AA 55", {0xAA, 0x55}},
                                         HexCase{"0xfa,0x10", {0xFA, 0x10}},
                                         HexCase{" 7 ,\t0 ", {0x07, 0x00}}, HexCase{"", {}},
                                         HexCase{"   ", {}}, HexCase{"1FF", {}}, HexCase{"0x", {}},
                                         HexCase{"GG", {}}, HexCase{"-1", {}}));

TEST(HexBytesLimit, RefusesMoreThanTheLimit) {
    QStringList words;
    for (std::size_t i = 0; i < veld::sim::ui::kMaxStrayBytes; ++i)
        words << "01";
    EXPECT_TRUE(veld::sim::ui::parse_hex_bytes(words.join(' ')).has_value());
    words << "01";
    EXPECT_FALSE(veld::sim::ui::parse_hex_bytes(words.join(' ')).has_value());
}

}  // namespace
