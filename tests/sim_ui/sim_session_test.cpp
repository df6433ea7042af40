// Setting the bench up from veld5170-sim's options: files that cannot be used are refused with
// a reason before the program starts, and the recordings are complete once the session ends.
#include "sim/ui/sim_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock/clock.h"
#include "platform/d2xx/d2xx.h"
#include "sim/bench.h"

namespace {

namespace fs = std::filesystem;

class SimSession : public testing::Test {
  protected:
    void SetUp() override {
        veld::install_clock(&clock_);
        veld::sim::bench().reset();
        // Each test runs in a process of its own.
        dir_ = fs::temp_directory_path() / ("veld_sim_session_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        veld::sim::end_session(veld::sim::bench());
        veld::install_clock(nullptr);
        fs::remove_all(dir_);
    }
    std::string file(const std::string& name, const std::string& text) const {
        const fs::path p = dir_ / name;
        std::ofstream(p) << text;
        return p.string();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    /// What veld5170-sim does: the bench first, the recordings once the program runs alone.
    static bool start(const veld::sim::SimOptions& o, std::string& error) {
        return veld::sim::load_bench(o, veld::sim::bench(), error) &&
               veld::sim::start_recordings(o, veld::sim::bench(), error);
    }
    static std::string read(const std::string& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    veld::VirtualClock clock_;
    fs::path dir_;
};

TEST_F(SimSession, NoOptionsKeepsTheDefaultBench) {
    std::string error;
    ASSERT_TRUE(start({}, error)) << error;
    const veld::sim::Bench& b = veld::sim::bench();
    ASSERT_EQ(b.bridge_ids().size(), 1u);
    const veld::sim::Bridge* board = b.bridge(b.bridge_ids().front());
    EXPECT_EQ(board->spec().description, "VELD_5170-EV");
    EXPECT_TRUE(board->spec().board);
    EXPECT_TRUE(board->plugged());
    EXPECT_FALSE(b.tracing());
}

TEST_F(SimSession, BenchFileReplacesTheDefaultBench) {
    veld::sim::SimOptions o;
    o.bench_file = file("two.toml", R"([[bridge]]
description = "USB Serial"
serial = "FT0001"
board = false
[[bridge]]
serial = "TV5170B2"
)");
    std::string error;
    ASSERT_TRUE(start(o, error)) << error;
    const veld::sim::Bench& b = veld::sim::bench();
    ASSERT_EQ(b.bridge_ids().size(), 2u);
    EXPECT_EQ(b.bridge(b.bridge_ids()[0])->spec().serial, "FT0001");
    EXPECT_EQ(b.board_bridge(), b.bridge_ids()[1]);
}

struct Refusal {
    const char* name;
    /// nullptr: no bench file; "-": a bench file that does not exist; "<folder>", "<fifo>": a
    /// folder or a FIFO under the bench file's name
    const char* bench_text;
    const char* trace;  ///< nullptr: none; a path under a missing folder when "missing/"
    const char* log;
    const char* expected;  ///< a part of the error
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class SimSessionRefusal : public SimSession, public testing::WithParamInterface<Refusal> {};

TEST_P(SimSessionRefusal, NamesTheProblemAndRecordsNothing) {
    const Refusal& r = GetParam();
    veld::sim::SimOptions o;
    const std::string bench_text = r.bench_text != nullptr ? r.bench_text : "";
    if (bench_text == "-") {
        o.bench_file = path("absent.toml");
    } else if (bench_text == "<folder>") {
        o.bench_file = path("bench.toml");
        ASSERT_EQ(mkdir(o.bench_file.c_str(), 0700), 0);
    } else if (bench_text == "<fifo>") {
        // Read with blocking, a FIFO without a writer would hold the start for good.
        o.bench_file = path("bench.toml");
        ASSERT_EQ(mkfifo(o.bench_file.c_str(), 0600), 0);
    } else if (r.bench_text != nullptr) {
        o.bench_file = file("bench.toml", r.bench_text);
    }
    if (r.trace != nullptr)
        o.trace_file = path(r.trace);
    if (r.log != nullptr)
        o.log_file = path(r.log);
    std::string error;
    EXPECT_FALSE(start(o, error));
    EXPECT_NE(error.find(r.expected), std::string::npos) << "error was: " << error;
    EXPECT_FALSE(veld::sim::bench().tracing());
}

INSTANTIATE_TEST_SUITE_P(
    Files, SimSessionRefusal,
    testing::Values(
        Refusal{"missing_bench", "-", nullptr, nullptr, "it does not exist"},
        Refusal{"bench_is_a_folder", "<folder>", nullptr, nullptr, "it is not a regular file"},
        Refusal{"bench_is_a_fifo", "<fifo>", nullptr, nullptr, "it is not a regular file"},
        Refusal{"malformed_bench", "[[bridge]]\nserial = ", nullptr, nullptr,
                "cannot use the bench file"},
        Refusal{"unknown_key", "[[bridge]]\ncolour = \"red\"\n", nullptr, nullptr,
                "cannot use the bench file"},
        Refusal{"trace_in_missing_folder", nullptr, "missing/t.vcd", nullptr,
                "cannot write the trace file"},
        Refusal{"trace_without_bridge", "", "t.vcd", nullptr, "no bridge"},
        Refusal{"log_in_missing_folder", nullptr, "t.vcd", "missing/l.jsonl",
                "cannot write the log file"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(SimSession, LogLinesReachTheFileAsTheyHappenAndTraceEndsComplete) {
    veld::sim::SimOptions o;
    o.trace_file = path("t.vcd");
    o.log_file = path("l.jsonl");
    std::string error;
    ASSERT_TRUE(start(o, error)) << error;

    std::uint32_t n = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    FT_HANDLE h = FT_NOT_OPEN;
    ASSERT_EQ(FT_Open(0, &h), FT_OK);
    // Before the session ends: a killed program would leave these lines behind.
    const std::string early = read(o.log_file);
    EXPECT_NE(early.find("\"op\":\"FT_CreateDeviceInfoList\""), std::string::npos) << early;
    EXPECT_NE(early.find("\"op\":\"FT_Open\""), std::string::npos) << early;
    ASSERT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_MPSSE), FT_OK);
    veld::sim::flush_recordings(veld::sim::bench());
    const std::string early_vcd = read(o.trace_file);
    EXPECT_NE(early_vcd.find("$enddefinitions $end"), std::string::npos) << early_vcd;

    ASSERT_EQ(FT_Close(h), FT_OK);
    veld::sim::end_session(veld::sim::bench());
    EXPECT_FALSE(veld::sim::bench().tracing());
    const std::string log = read(o.log_file);
    EXPECT_NE(log.find("\"op\":\"FT_Close\""), std::string::npos) << log;
    EXPECT_EQ(log.back(), '\n');
    const std::string vcd = read(o.trace_file);
    EXPECT_NE(vcd.find("$enddefinitions $end"), std::string::npos);
    EXPECT_EQ(vcd.back(), '\n');

    // Calls after the end are no longer streamed.
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(read(o.log_file), log);
}

// The running program keeps a bounded window of its bridge calls in memory; the log file still
// gets every call.
TEST_F(SimSession, MemoryKeepsTheNewestCallsAndTheLogFileGetsEveryCall) {
    veld::sim::SimOptions o;
    o.log_file = path("l.jsonl");
    std::string error;
    ASSERT_TRUE(start(o, error)) << error;
    const std::size_t calls = 3 * veld::sim::kTrafficKeptInMemory;
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < calls; ++i)
        ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    const veld::sim::Traffic& traffic = veld::sim::bench().traffic();
    EXPECT_EQ(traffic.entries().size(), veld::sim::kTrafficKeptInMemory);
    EXPECT_EQ(traffic.entries().back().seq, calls) << "the newest calls are the ones kept";
    EXPECT_EQ(traffic.total(), calls);
    veld::sim::end_session(veld::sim::bench());
    const std::string log = read(o.log_file);
    EXPECT_EQ(static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')), calls);
}

}  // namespace
