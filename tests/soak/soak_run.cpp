#include "tests/soak/soak_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "app/process_start.h"
#include "platform/clock/clock.h"
#include "platform/instance/single_instance.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "sim/bench.h"
#include "tests/support/test_process.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace veld::soak {
namespace {

namespace hl = veld::rte::headless;
using sim::bench;

char g_programName[] = "veld5170";
char* g_argv[] = {g_programName, nullptr};

/// Every operation of the bridge API; "*" arms a rule on whichever call comes.
constexpr std::array kOperations = {
    "*",
    "FT_CreateDeviceInfoList",
    "FT_GetDeviceInfoList",
    "FT_Open",
    "FT_Close",
    "FT_Write",
    "FT_Read",
    "FT_GetQueueStatus",
    "FT_GetStatus",
    "FT_Purge",
    "FT_ResetDevice",
    "FT_SetBaudRate",
    "FT_SetBitMode",
    "FT_GetBitMode",
    "FT_SetUSBParameters",
    "FT_SetChars",
    "FT_SetTimeouts",
    "FT_SetLatencyTimer",
    "FT_SetFlowControl",
    "FT_SetBreakOff",
    "FT_GetLibraryVersion",
    "FT_GetDriverVersion",
};

constexpr std::array kFaultKinds = {
    sim::FaultKind::Fail,       sim::FaultKind::ShortRead,  sim::FaultKind::ShortWrite,
    sim::FaultKind::StrayBytes, sim::FaultKind::BadCommand, sim::FaultKind::Unplug,
};

/// The debug panel's check boxes the operator plays with. The SPI mode ring is left alone:
/// its other setting is the wrong clock edge for the switch, which no program can tell.
constexpr std::array kDebugBoxes = {
    PANELDEBUG_PRBS_RESET, PANELDEBUG_PRBS_CTR, PANELDEBUG_SCK,           PANELDEBUG_SDO,
    PANELDEBUG_SDI,        PANELDEBUG_CS_SW1,   PANELDEBUG_DEBUG_NOREADS,
};

/// Boxes that steer the switch or the bridge's pins around the program's own commands.
bool overrides_board(int box) {
    return box != PANELDEBUG_DEBUG_NOREADS;
}

int value_of(int panel, int control) {
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return value;
}

long open_descriptors() {
    std::error_code ec;
    long n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++n;
    }
    return ec ? -1 : n;
}

long resident_kib() {
#ifdef _WIN32
    return -1;  // read from Linux's /proc; unknown elsewhere
#else
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    if (!(statm >> size >> resident))
        return -1;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
#endif
}

class Schedule {
  public:
    Schedule(double seconds, std::uint64_t seed) : end_(seconds), rng_(seed) {}

    void start() {
        hl::at(1.0, [this] { episode(); });
        hl::at(end_ * 0.1, [this] {
            fig.fdsAfterWarmUp = open_descriptors();
            fig.rssKiBAfterWarmUp = resident_kib();
        });
    }

    SoakFigures fig;

  private:
    double now() const { return duration_to_seconds(clock().now()); }
    double uniform(double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(rng_); }
    int pick(int n) { return std::uniform_int_distribution<>(0, n - 1)(rng_); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }
    /// From 1 ms to @p longest, evenly spread on a log scale.
    double gap(double longest) { return std::exp(uniform(std::log(0.001), std::log(longest))); }

    void episode() {
        ++fig.episodes;
        const double t0 = now();
        double last = t0;
        const int events = 1 + pick(8);
        const double span = uniform(0.2, 6.0);
        for (int i = 0; i < events; ++i) {
            const double t = t0 + uniform(0.0, span);
            last = std::max(last, t);
            switch (pick(11)) {
                case 0:
                case 1:
                case 2:
                    last = std::max(last, pull_board(t));
                    break;
                case 3:
                    hl::at(t, [this] { change_other_bridges(); });
                    break;
                case 4:
                case 5:
                case 6:
                    hl::at(t, [this] { arm_fault(); });
                    break;
                case 7:
                    hl::at(t, [this] { open_or_close_debug(); });
                    break;
                default:
                    hl::at(t, [this] { operator_action(); });
                    break;
            }
        }
        hl::at(last + 0.001, [this] { settle(); });
    }

    /// Pulls the board at @p t and plugs it back after a gap; the bench acts on the first
    /// bridge call at or after each moment, in the middle of whatever the program is doing.
    /// @return when it is plugged back.
    double pull_board(double t) {
        const sim::BridgeId board = bench().board_bridge().value_or(-1);
        const double back = t + gap(3.0);
        bench().add_event({seconds_to_duration(t), sim::PlugAction::Unplug, board});
        bench().add_event({seconds_to_duration(back), sim::PlugAction::Plug, board});
        fig.plugEvents += 2;
        return back;
    }

    void change_other_bridges() {
        ++fig.bridgeChanges;
        if (!others_.empty() && (others_.size() >= 3 || chance(0.5))) {
            const std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(others_.size())));
            bench().remove_bridge(others_[i]);
            others_.erase(others_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
        sim::BridgeSpec other;
        other.description = chance(0.5) ? "FT232H Breakout" : "USB <-> Serial Converter";
        other.serial = "OTH" + std::to_string(pick(10000));
        other.type = chance(0.5) ? FT_DEVICE_232H : FT_DEVICE_2232H;
        other.board = false;
        others_.push_back(bench().add_bridge(other));
    }

    void arm_fault() {
        sim::FaultRule rule;
        // Half the rules go to the calls every pass and every frame make, so that they fire
        // within the spell; the other half to any operation.
        constexpr std::array kFrequent = {
            "*", "FT_Write", "FT_Read", "FT_GetQueueStatus", "FT_GetStatus", "FT_Purge"};
        rule.op = chance(0.5) ? kFrequent[static_cast<std::size_t>(pick(kFrequent.size()))]
                              : kOperations[static_cast<std::size_t>(pick(kOperations.size()))];
        rule.kind = kFaultKinds[static_cast<std::size_t>(pick(kFaultKinds.size()))];
        rule.status = static_cast<FT_STATUS>(1 + pick(FT_DEVICE_LIST_NOT_READY));
        // Mostly on one of the next few calls, now and then deep inside a long sequence.
        rule.after = static_cast<std::uint32_t>(chance(0.6) ? pick(3) : pick(60));
        rule.times = static_cast<std::uint32_t>(1 + pick(3));
        rule.probability = chance(0.7) ? 1.0 : uniform(0.05, 0.5);
        rule.seed = rng_();
        rule.limit = static_cast<std::uint32_t>(pick(26));
        rule.bytes.assign(static_cast<std::size_t>(1 + pick(3)), 0);
        for (auto& b : rule.bytes)
            b = static_cast<std::uint8_t>(pick(256));
        rule.opcode = static_cast<std::uint8_t>(pick(256));
        faultIds_.push_back(bench().faults().add(rule));
        ++fig.faultsArmed;
    }

    void disarm_faults() {
        for (int id : faultIds_)
            fig.faultsFired += bench().faults().fired(id);
        faultIds_.clear();
        bench().faults().clear();
    }

    void open_or_close_debug() {
        ++fig.actions;
        if (hl::panel_visible(g_panels.debug)) {
            hl::commit(g_panels.debug, PANELDEBUG_CLOSE);
        } else {
            hl::commit(g_panels.main, PANELMAIN_DEBUG);
        }
    }

    void operator_action() {
        ++fig.actions;
        const int debug = g_panels.debug;
        const int main = g_panels.main;
        switch (pick(8)) {
            case 0:
            case 1:
                hl::choose(main, PANELMAIN_DATA_SELECT, pick(2));
                break;
            case 2:
            case 3:
                hl::commit(main, PANELMAIN_PRBS_RESET_BUTTON);
                break;
            case 4:
            case 5: {
                const int box = kDebugBoxes[static_cast<std::size_t>(pick(kDebugBoxes.size()))];
                if (hl::toggle(debug, box) == UIENoError && overrides_board(box))
                    overridden_ = true;
                break;
            }
            case 6:
                if (hl::commit(debug, PANELDEBUG_PULSE_PRBS_RESET) == UIENoError)
                    overridden_ = true;
                break;
            default:
                run_diagnostic();
                break;
        }
    }

    /// The switch dump most times; now and then the 10000-round loopback test.
    void run_diagnostic() {
        if (!hl::panel_visible(g_panels.debug))
            return;
        const bool loopback = chance(0.1);
        const int debug = g_panels.debug;
        if (value_of(debug, PANELDEBUG_SWITCHES) != (loopback ? 0 : 1))
            hl::toggle(debug, PANELDEBUG_SWITCHES);
        if (value_of(debug, PANELDEBUG_RDWR_ERR_RATE) != (loopback ? 1 : 0))
            hl::toggle(debug, PANELDEBUG_RDWR_ERR_RATE);
        hl::commit(debug, PANELDEBUG_DEBUG_BUTTON);
    }

    /// The operator undoes the debug panel's overrides and gives a Reset, as service staff
    /// leave a board; this runs with no fault armed but maybe without a board.
    void undo_overrides() {
        const int debug = g_panels.debug;
        const bool wasOpen = hl::panel_visible(debug);
        if (!wasOpen)
            hl::commit(g_panels.main, PANELMAIN_DEBUG);
        for (int box : {PANELDEBUG_CS_SW1, PANELDEBUG_SCK, PANELDEBUG_SDO, PANELDEBUG_SDI,
                        PANELDEBUG_PRBS_RESET}) {
            if (value_of(debug, box) != 0)
                hl::toggle(debug, box);
        }
        const int ring = value_of(g_panels.main, PANELMAIN_DATA_SELECT) != 0 ? 1 : 0;
        if (value_of(debug, PANELDEBUG_PRBS_CTR) != ring)
            hl::toggle(debug, PANELDEBUG_PRBS_CTR);
        hl::commit(g_panels.main, PANELMAIN_PRBS_RESET_BUTTON);
        if (!wasOpen)
            hl::commit(debug, PANELDEBUG_CLOSE);
        fig.actions += 2;
        overridden_ = false;
    }

    void settle() {
        bench().poll();
        disarm_faults();
        // Most spells end with the board plugged in; the rest check that a missing board is
        // shown as such.
        const sim::BridgeId board = bench().board_bridge().value_or(-1);
        const sim::Bridge* b = bench().bridge(board);
        const bool plugIn = chance(0.9);
        if (b != nullptr && b->plugged() != plugIn) {
            if (plugIn) {
                bench().plug(board);
            } else {
                bench().unplug(board);
            }
            ++fig.plugEvents;
        }
        if (overridden_)
            undo_overrides();
        hl::after(uniform(1.5, 4.0), [this] { check(); });
    }

    void check() {
        bench().poll();
        ++fig.checks;
        const int ledOn = value_of(g_panels.main, PANELMAIN_USB_ALIVE);
        const int ring = value_of(g_panels.main, PANELMAIN_DATA_SELECT);
        const sim::BridgeId board = bench().board_bridge().value_or(-1);
        const sim::Bridge* bridge = bench().bridge(board);
        const bool plugged = bridge != nullptr && bridge->plugged();
        const sim::PrbsGenerator* generator = bench().generator(board);
        const sim::Pattern shown = ring != 0 ? sim::Pattern::Prbs15 : sim::Pattern::Prbs7;
        const bool boardRight = plugged && generator != nullptr && generator->running() &&
                                !generator->in_reset() && generator->resets() > 0 &&
                                generator->pattern() == shown;
        if (ledOn == 0) {
            ++fig.shownNotGood;
            if (plugged)
                ++fig.notGoodWithBoard;
        } else {
            ++fig.shownGood;
            if (!boardRight) {
                ++fig.wrongShownGood;
                if (fig.firstWrong.empty())
                    fig.firstWrong = describe(plugged, generator, shown);
            }
        }
        if (now() >= end_) {
            finish();
            return;
        }
        hl::after(uniform(0.0, 0.5), [this] { episode(); });
    }

    std::string describe(bool plugged, const sim::PrbsGenerator* g, sim::Pattern shown) const {
        char text[200];
        std::snprintf(text, sizeof text,
                      "at %.3f s: plugged %d, running %d, in reset %d, resets %llu, pattern %s, "
                      "ring %s",
                      now(), plugged ? 1 : 0, g != nullptr && g->running() ? 1 : 0,
                      g != nullptr && g->in_reset() ? 1 : 0,
                      static_cast<unsigned long long>(g != nullptr ? g->resets() : 0),
                      g != nullptr ? sim::pattern_name(g->pattern()) : "-",
                      sim::pattern_name(shown));
        return text;
    }

    void finish() {
        fig.virtualSeconds = now();
        fig.bridgeCalls = bench().traffic().total();
        fig.fdsAtEnd = open_descriptors();
        fig.rssKiBAtEnd = resident_kib();
        fig.debugLogBytes = hl::value_text(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES).size();
        fig.popups = hl::popups().size();
        hl::commit(g_panels.main, PANELMAIN_CLOSE);
    }

    double end_;
    std::mt19937_64 rng_;
    std::vector<int> faultIds_;
    std::vector<sim::BridgeId> others_;
    bool overridden_ = false;
};

}  // namespace

SoakFigures run_soak(double seconds, std::uint64_t seed) {
    test::ScopedWorkDir workDir("veld-soak");
    if (!workDir.ok())
        return {};
    instance::set_lock_directory(workDir.path().string().c_str());
    VirtualClock clock;
    hl::use(clock);
    // Room for a loopback test that starts just before the end.
    hl::set_time_limit(seconds + 600.0);
    hl::set_time_of_day(10, 20, 30);
    bench().reset();
    // Only the last calls are kept: memory stays flat however long the run.
    bench().traffic().set_capacity(512);

    Schedule schedule(seconds, seed);
    schedule.start();
    // The program's own lines (purge and read failures) would drown the figures.
    std::fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    if (savedStdout >= 0 && devNull >= 0)
        dup2(devNull, STDOUT_FILENO);
    if (devNull >= 0)
        close(devNull);
    schedule.fig.exitStatus = veld_process_start(1, g_argv);
    std::fflush(stdout);
    if (savedStdout >= 0) {
        dup2(savedStdout, STDOUT_FILENO);
        close(savedStdout);
    }

    install_clock(nullptr);
    instance::set_lock_directory(nullptr);
    return schedule.fig;
}

}  // namespace veld::soak
