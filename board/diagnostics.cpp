#include "board/diagnostics.h"

#include <cstdint>
#include <cstdio>

#include "board/board_state.h"
#include "board/generator.h"
#include "board/switch_register.h"
#include "bus/bus_state.h"
#include "bus/spi.h"
#include "link/link_state.h"
#include "platform/mpsse/mpsse_vocabulary.h"
#include "platform/rte/rte.h"
#include "report/report.h"

namespace {

constexpr int kLoopbackRounds = 10000;
/// Seconds between two progress reports of the loopback test.
constexpr double kProgressInterval = 1.0;
/// Reads in a row that get no answer before the loopback test gives up on the board.
constexpr int kLostReadsToGiveUp = 3;

std::uint8_t register_byte() {
    return static_cast<std::uint8_t>(g_board.switchRegister & 0xFF);
}

void write_register_byte() {
    send_switch_byte(register_byte());
}

/// With no bridge open a read gives no buffer at all, so neither diagnostic can run.
bool report_not_open(const char* diagnostic) {
    if (g_link.ftHandle != FT_NOT_OPEN)
        return false;
    DbugFormat("%s not run: no board is open.\n", diagnostic);
    DbugOut();
    return true;
}

/// How far the loopback test is, on the line its opening words left open; after a report of
/// the bus (a failed write) on a line of its own.
void show_progress(int rounds, int errors) {
    // About 60 characters: the buffers leave room for the words before it.
    char progress[kDebugMessageSize / 2];
    std::snprintf(progress, sizeof progress, "%d of %d rounds, success rate so far %3.2f%%", rounds,
                  kLoopbackRounds, loopback_success_rate(errors, rounds));
    char continuing[kDebugMessageSize];
    char ownLine[kDebugMessageSize];
    std::snprintf(continuing, sizeof continuing, " %s", progress);
    std::snprintf(ownLine, sizeof ownLine, "Loopback test: %s", progress);
    // Only the log's look is at stake: the test goes on whatever the log gives.
    static_cast<void>(DbugProgress(continuing, ownLine));
}

}  // namespace

double loopback_success_rate(int errors, int rounds) {
    return (errors / -static_cast<double>(rounds) + 1.0) * 100.0;
}

void switchMax14662Dump() {
    if (report_not_open("Switch dump"))
        return;
    // A read clocks the switch's shift register and its chip-select rise latches whatever was
    // shifted in; the register's byte is written back so the switch ends as the program means.
    const std::uint8_t* answer = rd_SPI(1, pins::CS_SWITCH);
    const unsigned readBack = answer != nullptr ? answer[0] : 0u;
    write_register_byte();
    DbugFormat("Switch 1: %02x logical %02x\n", readBack, static_cast<unsigned>(register_byte()));
    DbugOut();
}

void rdWrErrRate(LoopbackStopCheck stopCheck) {
    if (report_not_open("Loopback test"))
        return;
    const int keptRegister = g_board.switchRegister;
    // No line break: the result continues this line. Meanwhile the line shows how far the
    // test is, and the result replaces that.
    DbugFormat("One minute please...");
    DbugOut();

    int errors = 0;
    int rounds = 0;
    int lostInARow = 0;
    LoopbackStop stop = LoopbackStop::None;
    double nextProgress = Timer() + kProgressInterval;
    while (rounds < kLoopbackRounds) {
        g_board.switchRegister = rounds % 256;
        write_register_byte();
        const std::uint8_t* answer = rd_SPI(1, pins::CS_SWITCH);
        // Every bit written reaches the switch, including the generator's reset and pattern
        // inputs, so the generator restarts many times while this runs.
        if (answer == nullptr || answer[0] != g_board.switchRegister)
            ++errors;
        ++rounds;
        // A lost answer costs the whole read time-out; a board that gives none three times
        // running has stopped answering, and the rest of the test would only wait.
        lostInARow = g_bus.lastReadReceived == 0 ? lostInARow + 1 : 0;
        if (lostInARow >= kLostReadsToGiveUp || rounds == kLoopbackRounds)
            break;
        if (const double now = Timer(); now >= nextProgress) {
            show_progress(rounds, errors);
            while (nextProgress <= now)
                nextProgress += kProgressInterval;
        }
        if (stopCheck != nullptr && (stop = stopCheck()) != LoopbackStop::None)
            break;
    }

    const double rate = loopback_success_rate(errors, rounds);
    // The progress makes way for the result, which ends its line.
    DbugProgress(nullptr, nullptr);
    if (rounds == kLoopbackRounds) {
        DbugFormat("loopback test success rate: %3.2f%%\n", rate);
    } else if (stop == LoopbackStop::None) {
        DbugFormat(
            "loopback test ended after %d of %d rounds: the board stopped answering "
            "(%d reads lost in a row), success rate: %3.2f%%\n",
            rounds, kLoopbackRounds, kLostReadsToGiveUp, rate);
    } else {
        DbugFormat("loopback test stopped after %d of %d rounds%s, success rate: %3.2f%%\n", rounds,
                   kLoopbackRounds,
                   stop == LoopbackStop::Leaving ? " (the program is closing)" : "", rate);
    }
    DbugOut();

    // The rounds ended with the generator's reset released while the pattern select was low,
    // and the generator takes the select only when its reset is released. So the register's
    // byte goes back with the pattern command's pulse, whose first and last writes are that
    // byte; a register that holds the generator in reset is only written back, and the
    // generator takes the pattern when it is released.
    g_board.switchRegister = keptRegister;
    if ((keptRegister & kSwitchResetBit) != 0) {
        write_register_byte();
    } else {
        resetPulse();
    }
}
