// The loopback diagnostic as the operator runs it from the debug panel: progress while it runs,
// a stop from Diag Go, a quit in the middle, and a board that stops answering.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "board/board_state.h"
#include "link/link_state.h"
#include "link/supervisor_state.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "report/report.h"
#include "tests/app/program_scenario.h"
#include "tests/app/scenario_probes.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace veld::test {
namespace {

namespace hl = veld::rte::headless;

/// When the operator presses Diag Go.
constexpr double kStart = 1.0;
/// Longest a round of an answering board takes: the read's 3 ms wait for the switch, and a
/// little for the frames.
constexpr double kRound = 0.0035;
const char* const kPrbs15Settings = "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n";

/// The log's last line: while the test runs, its progress.
std::string last_line(const std::string& log) {
    const std::size_t nl = log.rfind('\n');
    return nl == std::string::npos ? log : log.substr(nl + 1);
}

/// The rounds that progress @p line shows after @p prefix, or -1 when it shows none.
int progress_rounds(const std::string& line, const std::string& prefix) {
    static const std::regex progress(R"((\d+) of 10000 rounds, success rate so far \d+\.\d\d%)");
    std::smatch m;
    if (line.rfind(prefix, 0) != 0)
        return -1;
    const std::string rest = line.substr(prefix.size());
    return std::regex_match(rest, m, progress) ? std::stoi(m[1]) : -1;
}

/// What the log ends with after a whole test on an intact board, as if no progress was shown.
const std::string kWholeTest = "One minute please...loopback test success rate: 100.00%\n";

class Loopback : public ProgramScenario {
  protected:
    void SetUp() override {
        ProgramScenario::SetUp();
        write_settings(kPrbs15Settings);
    }

    /// Opens the debug panel, checks the loopback test alone and presses Diag Go; the test
    /// runs at once, inside this call. The register's value before it is kept in kept_.
    void start_loopback() {
        ASSERT_EQ(hl::press_key(g_panels.main, "F9"), 1);
        SetCtrlVal(g_panels.debug, PANELDEBUG_RDWR_ERR_RATE, 1);
        kept_ = g_board.switchRegister;
        ASSERT_EQ(hl::commit(g_panels.debug, PANELDEBUG_DEBUG_BUTTON), UIENoError);
    }

    /// The loopback test's reads (the program reads the switch for nothing else meanwhile).
    static std::vector<sim::TrafficEntry> loopback_reads() {
        std::vector<sim::TrafficEntry> reads;
        for (const sim::TrafficEntry& e : bench().traffic().entries())
            if (door_is_switch_read(e))
                reads.push_back(e);
        return reads;
    }

    /// The register is put back as after a whole test: its former byte is the last one sent.
    void expect_register_put_back() const {
        EXPECT_EQ(g_board.switchRegister, kept_);
        ASSERT_FALSE(switch_writes().empty());
        EXPECT_EQ(switch_writes().back(), kept_);
    }

    int kept_ = -1;
};

// The progress is written again each second on the test's own line, which the result then
// takes: the log gains no line a second, and reads at the end as if none had been shown.
TEST_F(Loopback, ShowsItsProgressAtLeastOnceASecond) {
    at(kStart, [this] { start_loopback(); });
    // Looks at the log during the test, half a second into each second of it.
    std::vector<int> seen;
    for (int k = 1; k <= 28; ++k)
        hl::input_at(kStart + k + 0.5, [&seen] {
            seen.push_back(progress_rounds(last_line(log_text()), "One minute please... "));
        });
    std::string log;
    at(40.0, [&log] { log = log_text(); });
    EXPECT_EQ(run_program_until(41.0), 0);

    ASSERT_EQ(seen.size(), 28u);
    for (std::size_t k = 0; k < seen.size(); ++k)
        EXPECT_GT(seen[k], k == 0 ? 0 : seen[k - 1]) << k + 1 << ".5 s into the test";
    EXPECT_LT(seen.back(), 10000);
    ASSERT_GE(log.size(), kWholeTest.size());
    EXPECT_EQ(log.substr(log.size() - kWholeTest.size()), kWholeTest) << log;
    EXPECT_EQ(log.find("success rate so far"), std::string::npos) << log;
    const std::vector<sim::TrafficEntry> reads = loopback_reads();
    ASSERT_EQ(reads.size(), 10000u);
    // The test takes its waits and little more: no round waits on the bridge beyond its 3 ms.
    EXPECT_LE(duration_to_seconds(reads.back().t - reads.front().t), 10000 * kRound);
    expect_register_put_back();
}

// A report of the bus during the test (a frame the bridge did not take whole) stays in the log:
// the progress goes on below it, on a line of its own, and the result then takes that line.
TEST_F(Loopback, ProgressMovesBelowAReportThatComesMeanwhile) {
    constexpr double kFaultAt = kStart + 5.0;
    at(kStart, [this] { start_loopback(); });
    hl::input_at(kFaultAt, [] {
        sim::FaultRule once;
        once.op = "FT_Write";
        once.kind = sim::FaultKind::ShortWrite;
        once.limit = 0;
        once.times = 1;
        door_bench().faults().add(once);
    });
    std::string before;
    std::string during;
    hl::input_at(kFaultAt - 0.5, [&before] { before = log_text(); });
    hl::input_at(kFaultAt + 6.5, [&during] { during = log_text(); });
    std::string log;
    at(60.0, [&log] { log = log_text(); });
    EXPECT_EQ(run_program_until(61.0), 0);

    EXPECT_GT(progress_rounds(last_line(before), "One minute please... "), 0) << before;
    EXPECT_GT(progress_rounds(last_line(during), "Loopback test: "), 0) << during;
    // The test's first line: its opening words, the report after them.
    const std::size_t first = log.rfind("One minute please...");
    ASSERT_NE(first, std::string::npos) << log;
    const std::string opening = log.substr(first, log.find('\n', first) - first);
    EXPECT_GT(opening.size(), std::string("One minute please...").size()) << log;
    EXPECT_EQ(opening.find("rounds"), std::string::npos) << log;
    // The result alone on its line, and no progress left behind. The lost write left the
    // switch in doubt: its write-back is reported after the result.
    const std::string beforeWriteBack = log.substr(0, log.find("Switch written back"));
    EXPECT_NE(beforeWriteBack.size(), log.size()) << log;
    const std::string result = last_line(beforeWriteBack.substr(0, beforeWriteBack.size() - 1));
    EXPECT_TRUE(std::regex_match(result, std::regex(R"(loopback test success rate: \d+\.\d\d%)")))
        << log;
    EXPECT_EQ(log.find("success rate so far"), std::string::npos) << log;
    EXPECT_EQ(log.back(), '\n');
}

TEST_F(Loopback, DiagGoStopsItBetweenRoundsAndPutsTheRegisterBack) {
    constexpr double kStopAt = kStart + 10.0;
    at(kStart, [this] { start_loopback(); });
    hl::input_at(kStopAt, [] {
        EXPECT_EQ(hl::commit(g_panels.debug, PANELDEBUG_DEBUG_BUTTON), UIENoError);
    });
    std::string log;
    at(kStopAt + 2.0, [&log] { log = log_text(); });
    EXPECT_EQ(run_program_until(kStopAt + 3.0), 0);

    const std::vector<sim::TrafficEntry> reads = loopback_reads();
    ASSERT_FALSE(reads.empty());
    EXPECT_LT(reads.size(), 10000u);
    EXPECT_LE(duration_to_seconds(reads.back().t), kStopAt + kRound) << "stopped within a round";
    std::smatch m;
    const std::regex stopped(
        R"(loopback test stopped after (\d+) of 10000 rounds, success rate: 100\.00%\n)");
    ASSERT_TRUE(std::regex_search(log, m, stopped)) << log;
    EXPECT_EQ(std::stoul(m[1]), reads.size());
    EXPECT_EQ(count_of(log, "One minute please..."), 1u) << "the stopping press starts nothing";
    expect_register_put_back();
    EXPECT_EQ(bench().switch_state(board_bridge()), kept_);
}

/// Something that happens in the middle of the test, named for the test's name.
struct Event {
    const char* name;
    void (*act)();
};

void PrintTo(const Event& event, std::ostream* os) {
    *os << event.name;
}

std::string event_name(const ::testing::TestParamInfo<Event>& info) {
    return info.param.name;
}

class LoopbackQuit : public Loopback, public ::testing::WithParamInterface<Event> {};

TEST_P(LoopbackQuit, StopsItWithinARoundAndLeavesThroughTheExitSequence) {
    constexpr double kQuitAt = kStart + 7.0;
    at(kStart, [this] { start_loopback(); });
    hl::input_at(kQuitAt, GetParam().act);
    EXPECT_EQ(run_program(), 0);

    const std::vector<sim::TrafficEntry> reads = loopback_reads();
    ASSERT_FALSE(reads.empty());
    EXPECT_LT(reads.size(), 10000u);
    EXPECT_LE(duration_to_seconds(reads.back().t), kQuitAt + kRound) << "stopped within a round";
    const std::regex stopped(
        R"(loopback test stopped after \d+ of 10000 rounds \(the program is closing\), )"
        R"(success rate: 100\.00%\n)");
    EXPECT_TRUE(std::regex_match(std::string(g_debugOutput.message), stopped))
        << g_debugOutput.message;
    expect_register_put_back();
    // The exit sequence ran: settings saved, the bridge closed after the test's last call.
    EXPECT_EQ(g_supervisor.shuttingDown, 1);
    EXPECT_EQ(read_settings(), kPrbs15Settings);
    const auto& entries = bench().traffic().entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(door_bridge_op(entries.back()), "FT_Close");
}

const Event kQuitWays[] = {
    {"CloseBox", [] { EXPECT_EQ(hl::close_box(g_panels.main), UIENoError); }},
    {"CloseButton", [] { EXPECT_EQ(hl::commit(g_panels.main, PANELMAIN_CLOSE), UIENoError); }},
    {"FileExit",
     [] { EXPECT_EQ(hl::pick_menu(g_panels.main, MENUBAR_MENU_FILE_Exit), UIENoError); }},
    {"Sigterm", [] { EXPECT_EQ(std::raise(SIGTERM), 0); }},
    {"Sigint", [] { EXPECT_EQ(std::raise(SIGINT), 0); }},
};

INSTANTIATE_TEST_SUITE_P(EveryWayOut, LoopbackQuit, ::testing::ValuesIn(kQuitWays), event_name);

class LoopbackSilentBoard : public Loopback, public ::testing::WithParamInterface<Event> {};

// Three reads in a row without an answer end the test at once, instead of waiting out a read
// time-out in each of the remaining rounds.
TEST_P(LoopbackSilentBoard, EndsTheTestAfterThreeLostReads) {
    constexpr double kSilentFrom = kStart + 5.0;
    // Three lost rounds and the rounds around them. A lost round waits out up to three time-outs
    // of 3 s: over USB a frame the chip no longer takes fails its write after the write
    // time-out, and a round sends two before its read waits out the read time-out.
    constexpr double kReported = kSilentFrom + 3 * 3 * 3.0 + 1.0;
    at(kStart, [this] { start_loopback(); });
    hl::input_at(kSilentFrom, GetParam().act);
    std::string log;
    hl::input_at(kReported, [&log] { log = log_text(); });
    EXPECT_EQ(run_program_until(kReported + 1.0), 0);

    std::smatch m;
    const std::regex ended(
        R"(loopback test ended after (\d+) of 10000 rounds: the board stopped answering )"
        R"(\(3 reads lost in a row\), success rate: (\d+\.\d\d)%\n)");
    ASSERT_TRUE(std::regex_search(log, m, ended)) << log;
    const std::vector<sim::TrafficEntry> reads = loopback_reads();
    ASSERT_GE(reads.size(), 3u);
    EXPECT_EQ(std::stoul(m[1]), reads.size());
    EXPECT_LT(std::stod(m[2]), 100.0);
    for (std::size_t k = reads.size() - 3; k < reads.size(); ++k)
        EXPECT_EQ(reads[k].done, 0u) << "read " << k;
    EXPECT_EQ(g_board.switchRegister, kept_);
}

const Event kSilentBoards[] = {
    // The frames vanish on their way: each read waits out its time-out.
    {"ReadsTimeOut",
     [] {
         sim::FaultRule lost;
         lost.op = "FT_Write";
         lost.kind = sim::FaultKind::ShortWrite;
         lost.limit = 0;
         lost.times = 0;
         door_bench().faults().add(lost);
     }},
    {"Unplugged", [] { door_bench().unplug(door_bench().board_bridge().value_or(-1)); }},
};

INSTANTIATE_TEST_SUITE_P(Boards, LoopbackSilentBoard, ::testing::ValuesIn(kSilentBoards),
                         event_name);

}  // namespace
}  // namespace veld::test
