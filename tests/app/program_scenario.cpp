#include "tests/app/program_scenario.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/exit_sequence.h"
#include "app/process_start.h"
#include "bus/frames.h"
#include "platform/instance/single_instance.h"
#include "platform/mpsse/mpsse_vocabulary.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace veld::test {

namespace {

char g_programName[] = "veld5170";
char* g_argv[] = {g_programName, nullptr};

// Offsets in a write frame of one byte: the data command at 6, the byte at 9. A frame that
// also reads back what the switch shifted out ends in one byte more (Send Immediate).
constexpr std::size_t kWriteFrameLength = frames::kWriteFrameOverhead + 1;
constexpr std::size_t kExchangeFrameLength = kWriteFrameLength + 1;
constexpr std::size_t kCommandOffset = 6;
constexpr std::size_t kDataOffset = 9;

}  // namespace

void ProgramScenario::SetUp() {
    workDir_ = std::make_unique<ScopedWorkDir>("veld-program");
    ASSERT_TRUE(workDir_->ok());
    veld::instance::set_lock_directory(workDir_->path().string().c_str());

    rte::headless::use(clock_);
    rte::headless::set_time_limit(600.0);
    rte::headless::set_time_of_day(10, 20, 30);
    attach_door(clock_);
    bench().reset();
    bench().traffic().restart(clock_.now());
}

void ProgramScenario::TearDown() {
    detach_door();
    install_clock(nullptr);
    veld::instance::set_lock_directory(nullptr);
    workDir_.reset();
}

int ProgramScenario::run_program() {
    return veld_process_start(1, g_argv);
}

int ProgramScenario::run_program_until(double seconds) {
    at(seconds, [] { leave(); });
    return run_program();
}

void ProgramScenario::at(double seconds, std::function<void()> action) {
    rte::headless::at(seconds, std::move(action));
}

void ProgramScenario::leave() {
    ASSERT_EQ(rte::headless::commit(g_panels.main, PANELMAIN_CLOSE), UIENoError);
}

bool door_sees(std::string_view op) {
    return door_carrier(op) == op;
}

sim::BridgeId ProgramScenario::board_bridge() {
    return bench().board_bridge().value_or(-1);
}

void ProgramScenario::write_settings(const std::string& text) const {
    std::ofstream(work_dir() / "settings.cfg", std::ios::binary) << text;
}

std::string ProgramScenario::read_settings() const {
    std::ifstream in(work_dir() / "settings.cfg", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ProgramScenario::settings_exist() const {
    return std::filesystem::exists(work_dir() / "settings.cfg");
}

std::vector<sim::TrafficEntry> ProgramScenario::switch_write_calls() {
    std::vector<sim::TrafficEntry> calls;
    for (const sim::TrafficEntry& e : bench().traffic().entries()) {
        // The bridge API's write, or the bulk transfer that carried it to the chip.
        const bool toChip =
            e.op == "FT_Write" ||
            (e.op == "libusb_bulk_transfer" && e.direction == sim::TrafficEntry::Direction::Out);
        const bool exchange = e.data.size() == kExchangeFrameLength;
        if (!toChip || (e.data.size() != kWriteFrameLength && !exchange))
            continue;
        // The write commands, and for an exchange the same with the read bit.
        const auto command =
            static_cast<std::uint8_t>(e.data[kCommandOffset] & ~(exchange ? mpsse::DO_READ : 0));
        const bool writes =
            command == mpsse::CLOCK_BYTES_OUT_POS || command == mpsse::CLOCK_BYTES_OUT_NEG;
        const std::uint8_t switchSelected = frames::chip_select_bytes(pins::CS_SWITCH).low;
        if (writes && e.data[0] == mpsse::SET_BITS_LOW && e.data[1] == switchSelected)
            calls.push_back(e);
    }
    return calls;
}

std::uint8_t ProgramScenario::switch_byte(const sim::TrafficEntry& frame) {
    return frame.data.at(kDataOffset);
}

std::vector<std::uint8_t> ProgramScenario::switch_writes() {
    std::vector<std::uint8_t> bytes;
    for (const sim::TrafficEntry& e : switch_write_calls())
        bytes.push_back(switch_byte(e));
    return bytes;
}

std::vector<std::string> ProgramScenario::popup_lines() {
    std::vector<std::string> lines;
    for (const auto& p : rte::headless::popups())
        lines.push_back(p.title + ": " + p.text);
    return lines;
}

}  // namespace veld::test
