// Speed of the paths the operator waits on: frame building, one switch write through the
// virtual board, and the 10000-round loopback diagnostic (CPU cost; its waits are virtual).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "board/diagnostics.h"
#include "bus/bus_state.h"
#include "bus/frames.h"
#include "bus/setup.h"
#include "bus/spi.h"
#include "link/discovery.h"
#include "link/link_state.h"
#include "platform/clock/clock.h"
#include "sim/bench.h"

namespace {

void connect_virtual_board(veld::VirtualClock& clock) {
    veld::install_clock(&clock);
    veld::sim::bench().reset();
    veld::sim::bench().traffic().set_capacity(1024);
    if (init_usb() != 1)
        std::abort();
    init_SPI();
}

void BM_BuildWriteFrame(benchmark::State& state) {
    const std::array<std::uint8_t, 1> data = {0x05};
    const frames::Directions dirs = frames::directions(1, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(frames::build_write_frame(data, 3, 2, dirs));
    }
}
BENCHMARK(BM_BuildWriteFrame);

void BM_SwitchWriteOnVirtualBoard(benchmark::State& state) {
    veld::VirtualClock clock;
    connect_virtual_board(clock);
    std::uint8_t value = 0;
    for (auto _ : state) {
        wrt_SPI(1, &value, 3);
        ++value;
    }
    veld::install_clock(nullptr);
}
BENCHMARK(BM_SwitchWriteOnVirtualBoard);

void BM_SwitchReadOnVirtualBoard(benchmark::State& state) {
    veld::VirtualClock clock;
    connect_virtual_board(clock);
    for (auto _ : state)
        benchmark::DoNotOptimize(rd_SPI(1, 3));
    veld::install_clock(nullptr);
}
BENCHMARK(BM_SwitchReadOnVirtualBoard);

void BM_LoopbackDiagnostic(benchmark::State& state) {
    veld::VirtualClock clock;
    connect_virtual_board(clock);
    for (auto _ : state)
        rdWrErrRate();
    veld::install_clock(nullptr);
}
BENCHMARK(BM_LoopbackDiagnostic)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
