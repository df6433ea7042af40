// The chip's control requests as any USB client may send them, not only libftdi1.
#include <gtest/gtest.h>
#include <libusb.h>

#include <array>
#include <cstdint>

#include "sim/bench.h"
#include "sim/usb/ftdi_requests.h"

namespace veld::sim::usb {
namespace {

// A request that answers the host, sent with the OUT direction, has its data stage coming
// from the host: the chip stalls it, and the buffer the client sends from stays as it was.
TEST(FtdiRequests, ARequestThatAnswersTheHostStallsWhenSentOut) {
    struct Row {
        const char* name;
        std::uint8_t request;
        std::uint16_t length;
    };
    const Row rows[] = {{"modem status", request::kPollModemStatus, 2},
                        {"latency timer", request::kGetLatency, 1},
                        {"pin levels", request::kReadPins, 1},
                        {"EEPROM word", request::kReadEeprom, 2}};
    Bench bench;
    Bridge& bridge = *bench.bridge(bench.board_bridge().value());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::array<std::uint8_t, 2> data{0x11, 0x22};
        const ControlSetup out{0x40, row.request, 0, 1, row.length};
        EXPECT_EQ(control_request(bridge, out, data.data(), Duration{}, bench.options()),
                  LIBUSB_ERROR_PIPE);
        EXPECT_EQ(data, (std::array<std::uint8_t, 2>{0x11, 0x22}));
        const ControlSetup in{0xC0, row.request, 0, 1, row.length};
        EXPECT_EQ(control_request(bridge, in, data.data(), Duration{}, bench.options()),
                  row.length);
    }
}

// The chip knows standard and vendor requests only: a class or reserved request with the
// number of a standard one is not one.
TEST(FtdiRequests, OnlyStandardRequestsAreAnsweredAsSuch) {
    struct Row {
        const char* name;
        std::uint8_t type;
        int expected;
    };
    const Row rows[] = {{"standard", 0x80, 18},
                        {"class", 0xA0, LIBUSB_ERROR_PIPE},
                        {"reserved", 0xE0, LIBUSB_ERROR_PIPE}};
    Bench bench;
    Bridge& bridge = *bench.bridge(bench.board_bridge().value());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::array<std::uint8_t, 18> data{};
        const ControlSetup getDeviceDescriptor{row.type, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                               LIBUSB_DT_DEVICE << 8, 0, 18};
        EXPECT_EQ(
            control_request(bridge, getDeviceDescriptor, data.data(), Duration{}, bench.options()),
            row.expected);
    }
}

}  // namespace
}  // namespace veld::sim::usb
