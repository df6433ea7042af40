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
#ifdef _WIN32
#include "tests/soak/open_handles.h"
#endif
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "sim/bench.h"
#include "sim/prbs_generator.h"
#include "tests/soak/board_oracle.h"
#include "tests/soak/soak_door.h"
#include "tests/support/test_process.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace veld::soak {
namespace {

namespace hl = veld::rte::headless;

char g_programName[] = "veld5170";
char* g_argv[] = {g_programName, nullptr};

/// The oracle's look between the quiet-spell checks.
constexpr double kSampleSeconds = 0.05;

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
/// The boxes that drive the bridge's lines; the operator leaves them at 0 after a spell.
constexpr std::array kPinBoxes = {PANELDEBUG_CS_SW1, PANELDEBUG_SCK, PANELDEBUG_SDO,
                                  PANELDEBUG_SDI};

int control_value(int panel, int control) {
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return value;
}

long open_descriptors() {
#ifdef _WIN32
    return open_handles();
#else
    std::error_code ec;
    long n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++n;
    }
    return ec ? -1 : n;
#endif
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
    Schedule(double seconds, std::uint64_t seed, Model model)
        : end_(seconds), rng_(seed), model_(model) {
        fig.model = model_name(model);
    }

    void start() {
        hl::at(1.0, [this] { episode(); });
        hl::at(kSampleSeconds, [this] { sample(); });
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
    template <typename T, std::size_t N>
    T pick_of(const std::array<T, N>& items) {
        return items[static_cast<std::size_t>(pick(static_cast<int>(N)))];
    }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }
    /// From 1 ms to @p longest, evenly spread on a log scale.
    double gap(double longest) { return std::exp(uniform(std::log(0.001), std::log(longest))); }
    /// The board the schedule pulls: one of the bench's boards.
    sim::BridgeId some_board() {
        const std::vector<sim::BridgeId> all = boards();
        return all.empty() ? -1 : all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
    }

    void episode() {
        ++fig.episodes;
        const double t0 = now();
        double last = t0;
        const int events = 1 + pick(8);
        const double span = uniform(0.2, 6.0);
        for (int i = 0; i < events; ++i) {
            const double t = t0 + uniform(0.0, span);
            last = std::max(last, t);
            switch (pick(13)) {
                case 0:
                case 1:
                case 2:
                    last = std::max(last, pull_board(t));
                    break;
                case 9:
                    last = std::max(last, cut_switch_supply(t));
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
                    hl::at(t, [this] { act([this] { open_or_close_debug(); }); });
                    break;
                case 8:
                    last = std::max(last, model_event(t));
                    break;
                default:
                    hl::at(t, [this] { act([this] { operator_action(); }); });
                    break;
            }
        }
        hl::at(last + 0.001, [this] { settle(); });
    }

    /// Runs one operator action, bracketed for the oracle: the resets it gives are its own.
    template <typename Action>
    void act(Action action) {
        oracle_.before_action();
        ++fig.actions;
        action();
        oracle_.after_action();
    }

    /// Pulls a board at @p t and plugs it back after a gap; the bench acts on the first bridge
    /// call at or after each moment, in the middle of whatever the program is doing.
    /// @return when it is plugged back.
    double pull_board(double t) {
        const sim::BridgeId board = some_board();
        const double back = t + gap(3.0);
        bench().add_event({seconds_to_duration(t), sim::PlugAction::Unplug, board});
        bench().add_event({seconds_to_duration(back), sim::PlugAction::Plug, board});
        fig.plugEvents += 2;
        return back;
    }

    /// Cuts the supply of a board's switch side at @p t and gives it back after a gap (or, now
    /// and then, leaves that to the spell's end), between the program's callbacks: a cut and
    /// return inside one callback's frames (a reset pulse's wait) leaves the switch holding
    /// what its last frame wrote and the generator restarted on PRBS7, which no check of the
    /// switch can see. @return when it is back.
    double cut_switch_supply(double t) {
        const sim::BridgeId board = some_board();
        const double back = t + gap(3.0);
        hl::at(t, [board] { bench().set_switch_supply(board, false); });
        if (chance(0.85))
            hl::at(back, [board] { bench().set_switch_supply(board, true); });
        ++fig.switchCuts;
        lastSwitchEvent_ = std::max(lastSwitchEvent_, back);
        return back;
    }

    /// The model's own event at @p t. @return when it is over.
    double model_event(double t) {
        switch (model_) {
            case Model::FlatLine:
                hl::at(t, [this] { flatline_held_generator(); });
                return t;
            case Model::SecondBoard:
                return pull_board(t);
            case Model::HeldElsewhere:
            case Model::NoAccess: {
                // Ended within the spell, or left to the operator when the spell settles.
                const double over = t + gap(5.0);
                hl::at(t, [this] { refuse(); });
                if (chance(0.5))
                    hl::at(over, [this] { end_refusals(); });
                return over;
            }
            case Model::LiveBoard:
                break;
        }
        hl::at(t, [this] { act([this] { operator_action(); }); });
        return t;
    }

    void flatline_held_generator() {
        for (const sim::BridgeId id : boards()) {
            sim::PrbsGenerator* g = bench().generator(id);
            const sim::Bridge* b = bench().bridge(id);
            if (g != nullptr && b != nullptr && b->plugged() && g->running()) {
                g->flatline();
                flatlined_ = true;
                ++fig.modelEvents;
            }
        }
    }

    void refuse() {
        const sim::BridgeId board = boards().front();
        come_back_refused(model_, board);
        ++fig.modelEvents;
        fig.plugEvents += 2;
    }

    void end_refusals() {
        for (const sim::BridgeId id : boards()) {
            if (refused(id)) {
                end_refusal(model_, id);
                ++fig.modelEvents;
            }
        }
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
        if (chance(0.3)) {
            // A cable or a board without its switch side, named and numbered like the board:
            // the program may open it whenever it comes before the board in the list.
            other.description = sim::kBoardDescription;
            other.serial = "TV5" + std::to_string(10000 + pick(90000));
            other.type = FT_DEVICE_232H;
            ++fig.decoys;
        }
        other.board = false;
        others_.push_back(bench().add_bridge(other));
    }

    void arm_fault() {
        sim::FaultRule rule;
        // Half the rules go to the calls every pass and every frame make, so that they fire
        // within the spell; the other half to any operation.
        constexpr std::array kFrequent = {
            "*", "FT_Write", "FT_Read", "FT_GetQueueStatus", "FT_GetStatus", "FT_Purge"};
        rule.op = chance(0.5) ? pick_of(kFrequent) : pick_of(kOperations);
        rule.kind = pick_of(kFaultKinds);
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
        if (hl::panel_visible(g_panels.debug)) {
            hl::commit(g_panels.debug, PANELDEBUG_CLOSE);
        } else {
            hl::commit(g_panels.main, PANELMAIN_DEBUG);
        }
    }

    /// Sets a box of the debug panel by a click and tells the oracle what it meant.
    void toggle_box(int box) {
        if (hl::toggle(g_panels.debug, box) != UIENoError)
            return;
        if (box == PANELDEBUG_PRBS_RESET || box == PANELDEBUG_PRBS_CTR)
            oracle_.box_set(box, control_value(g_panels.debug, box));
        if (box == PANELDEBUG_CS_SW1)
            oracle_.chip_select_played();
    }

    void operator_action() {
        const int main = g_panels.main;
        switch (pick(8)) {
            case 0:
            case 1: {
                const int ring = pick(2);
                if (hl::choose(main, PANELMAIN_DATA_SELECT, ring) == UIENoError)
                    oracle_.ring_chosen(ring);
                break;
            }
            case 2:
            case 3:
                if (hl::commit(main, PANELMAIN_PRBS_RESET_BUTTON) == UIENoError)
                    oracle_.reset_given();
                break;
            case 4:
            case 5:
                toggle_box(pick_of(kDebugBoxes));
                break;
            case 6:
                if (hl::commit(g_panels.debug, PANELDEBUG_PULSE_PRBS_RESET) == UIENoError)
                    oracle_.reset_given();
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
        if (control_value(debug, PANELDEBUG_SWITCHES) != (loopback ? 0 : 1))
            hl::toggle(debug, PANELDEBUG_SWITCHES);
        if (control_value(debug, PANELDEBUG_RDWR_ERR_RATE) != (loopback ? 1 : 0))
            hl::toggle(debug, PANELDEBUG_RDWR_ERR_RATE);
        hl::commit(debug, PANELDEBUG_DEBUG_BUTTON);
    }

    /// Service staff leave the bridge's lines at rest. The debug panel's overrides stay, as a
    /// service engineer leaves them; now and then they are put back as the ring has them. A
    /// Reset follows where the switch may hold anything (the chip select was played with) or
    /// the generator stopped.
    void tidy_up() {
        const int debug = g_panels.debug;
        const bool wasOpen = hl::panel_visible(debug);
        if (!wasOpen)
            hl::commit(g_panels.main, PANELMAIN_DEBUG);
        for (int box : kPinBoxes) {
            if (control_value(debug, box) != 0)
                toggle_box(box);
        }
        bool reset = oracle_.pins_played() || stopped_generator();
        if (chance(0.25)) {
            if (control_value(debug, PANELDEBUG_PRBS_RESET) != 0)
                toggle_box(PANELDEBUG_PRBS_RESET);
            const int ring = control_value(g_panels.main, PANELMAIN_DATA_SELECT) != 0 ? 1 : 0;
            if (control_value(debug, PANELDEBUG_PRBS_CTR) != ring)
                toggle_box(PANELDEBUG_PRBS_CTR);
            reset = true;
        }
        if (reset && hl::commit(g_panels.main, PANELMAIN_PRBS_RESET_BUTTON) == UIENoError)
            oracle_.reset_given();
        flatlined_ = false;
        if (!wasOpen)
            hl::commit(debug, PANELDEBUG_CLOSE);
    }

    bool stopped_generator() {
        if (!flatlined_)
            return false;
        for (const sim::BridgeId id : boards()) {
            if (const sim::PrbsGenerator* g = bench().generator(id); g != nullptr && g->stopped())
                return true;
        }
        return false;
    }

    void settle() {
        bench().poll();
        disarm_faults();
        // Most spells end with every board plugged in and open to the program; the rest check
        // that a missing or refused board is shown as such.
        for (const sim::BridgeId id : boards()) {
            if (refused(id) && chance(0.7))
                end_refusal(model_, id);
            // Most spells end with the switch side powered too; the rest check that a board
            // without it is shown as such.
            const bool supply = chance(0.9);
            if (bench().switch_powered(id) != supply) {
                bench().set_switch_supply(id, supply);
                lastSwitchEvent_ = now();
            }
            sim::Bridge* b = bench().bridge(id);
            const bool plugIn = chance(0.9);
            if (b != nullptr && b->plugged() != plugIn) {
                if (plugIn) {
                    bench().plug(id);
                    // A generator that comes up stuck: the connect's reset must restart it.
                    if (model_ == Model::FlatLine && chance(0.5))
                        bench().generator(id)->flatline();
                } else {
                    bench().unplug(id);
                }
                ++fig.plugEvents;
            }
        }
        act([this] { tidy_up(); });
        // A switch side whose supply came or went has until its next presence check (2 s, and a
        // pass) to be shown as it is: the check without leeway comes after that.
        const double quiet = std::max(uniform(1.5, 4.0), lastSwitchEvent_ + 2.6 - now());
        hl::after(quiet, [this] { check(); });
    }

    void sample() {
        bench().poll();
        oracle_.sample();
        if (now() < end_)
            hl::after(kSampleSeconds, [this] { sample(); });
    }

    void check() {
        bench().poll();
        oracle_.check();
        if (now() >= end_) {
            finish();
            return;
        }
        hl::after(uniform(0.0, 0.5), [this] { episode(); });
    }

    void finish() {
        const OracleFigures& o = oracle_.fig;
        fig.checks = o.checks;
        fig.samples = o.samples;
        fig.shownGood = o.shownGood;
        fig.shownNotGood = o.shownNotGood;
        fig.notGoodWithBoard = o.notGoodWithBoard;
        fig.wrongShownGood = o.wrongShownGood;
        fig.resets = o.resets;
        fig.unexplainedResets = o.unexplainedResets;
        fig.firstWrong = o.firstWrong;
        fig.firstUnexplained = o.firstUnexplained;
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
    Model model_;
    BoardOracle oracle_;
    std::vector<int> faultIds_;
    std::vector<sim::BridgeId> others_;
    bool flatlined_ = false;        ///< a generator was stopped during the spell
    double lastSwitchEvent_ = 0.0;  ///< the latest moment a switch side's supply comes or goes
};

}  // namespace

Model model_of_seed(std::uint64_t seed) {
    constexpr std::uint64_t kCount = std::size(kModels);
    return kModels[(seed + kCount - 1) % kCount];
}

SoakFigures run_soak(double seconds, std::uint64_t seed, Model model) {
    test::ScopedWorkDir workDir("veld-soak");
    if (!workDir.ok())
        return {};
    instance::set_lock_directory(workDir.path().string().c_str());
    VirtualClock clock;
    hl::use(clock);
    door_clock(&clock);
    // Room for a loopback test that starts just before the end.
    hl::set_time_limit(seconds + 600.0);
    hl::set_time_of_day(10, 20, 30);
    bench().reset();
    set_up_bench(model);
    busy_usb(seed);
    // Only the last calls are kept: memory stays flat however long the run.
    bench().traffic().set_capacity(512);

    Schedule schedule(seconds, seed, model);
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

    door_clock(nullptr);
    install_clock(nullptr);
    instance::set_lock_directory(nullptr);
    return schedule.fig;
}

}  // namespace veld::soak
