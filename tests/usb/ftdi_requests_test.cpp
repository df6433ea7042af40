// The chip's control requests as any USB client may send them, not only libftdi1.
#include <gtest/gtest.h>
#include <libusb.h>

#include <array>
#include <cstdint>
#include <vector>

#include "sim/bench.h"
#include "sim/usb/ftdi_requests.h"
#include "sim/usb/usb_descriptors.h"

namespace veld::sim::usb {
namespace {

// The baud-rate request's divisor, as libftdi1 encodes it for an FT232H: the bit-bang modes
// put bytes out at 16 times the rate it names.
TEST(FtdiRequests, TheBaudRateDivisorReadsAsTheChipReadsIt) {
    struct Row {
        const char* name;
        std::uint16_t value;
        std::uint16_t index;  ///< channel A in the low byte
        std::uint32_t baud;
    };
    const Row rows[] = {
        {"3 MHz clock, whole divisor 312", 312, 0x0001, 9615},
        {"12 MHz clock, 312 and a half (libftdi1's 9600 in bit-bang, times 4)", 0x4000 | 312,
         0x0201, 38400},
        {"12 MHz clock, 1250 and 7/8 (bit 8 of wIndex)", 0xC000 | 1250, 0x0301, 9593},
        {"divisor 0: the base clock", 0, 0x0201, 12'000'000},
        {"divisor 1: two thirds of it", 1, 0x0001, 2'000'000},
    };
    Bench bench;
    Bridge& bridge = *bench.bridge(bench.board_bridge().value());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ControlSetup set{0x40, request::kBaudRate, row.value, row.index, 0};
        ASSERT_EQ(control_request(bridge, set, nullptr, Duration{}, bench.options()), 0);
        EXPECT_EQ(bridge.channel(0).settings.baud, row.baud);
    }
}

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
// A high-speed device answers for the device qualifier: ten bytes, USB 2.0, endpoint 0 of 64
// bytes, one configuration.
TEST(FtdiRequests, TheHighSpeedChipGivesItsDeviceQualifier) {
    Bench bench;
    Bridge& bridge = *bench.bridge(bench.board_bridge().value());
    std::array<std::uint8_t, 16> data{};
    const ControlSetup s{0x80, LIBUSB_REQUEST_GET_DESCRIPTOR, kDeviceQualifierType << 8, 0, 16};
    ASSERT_EQ(control_request(bridge, s, data.data(), Duration{}, bench.options()), 10);
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 10),
              (std::vector<std::uint8_t>{10, 6, 0x00, 0x02, 0, 0, 0, 64, 1, 0}));
}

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

// In the reset bit mode the low byte is the UART's: the modem-control request moves RTS#
// (ADBUS2) and DTR# (ADBUS4), active low; in MPSSE mode the lines are the engine's.
TEST(FtdiRequests, ModemControlMovesRtsAndDtrOnlyOnTheUart) {
    Bench bench;
    Bridge& bridge = *bench.bridge(bench.board_bridge().value());
    Channel& a = bridge.channel(0);
    const auto send = [&](std::uint8_t request, std::uint16_t value) {
        const ControlSetup s{0x40, request, value, 1, 0};
        return control_request(bridge, s, nullptr, Duration{}, bench.options());
    };
    EXPECT_EQ(a.bus.low_levels() & 0x15, 0x15) << "TXD high, RTS# and DTR# not asserted";
    ASSERT_EQ(send(request::kModemControl, 0x0202), 0);  // assert RTS
    EXPECT_EQ(a.bus.low_levels() & 0x15, 0x11);
    ASSERT_EQ(send(request::kModemControl, 0x0101), 0);  // assert DTR, RTS left as it is
    EXPECT_EQ(a.bus.low_levels() & 0x15, 0x01);
    ASSERT_EQ(send(request::kSetBitMode, 0x0200), 0);    // MPSSE
    ASSERT_EQ(send(request::kModemControl, 0x0300), 0);  // release both
    EXPECT_EQ(a.bus.low_levels() & 0x15, 0x01) << "the engine's lines stay";
    ASSERT_EQ(send(request::kSetBitMode, 0x0000), 0);  // back to the UART
    EXPECT_EQ(a.bus.low_levels() & 0x15, 0x15);
    EXPECT_EQ(a.bus.directions() & 0xFF, 0x15);
}

// The EEPROM belongs to the chip: its requests take a word address in wIndex. Each chip type
// carries the image its descriptors come from, under a valid checksum; a write changes one
// word and an erase all of them.
TEST(FtdiRequests, TheEepromHoldsTheImageTheDescriptorsComeFrom) {
    struct Row {
        const char* name;
        std::uint32_t type;
        std::uint16_t pid;
        std::uint16_t bcd;
    };
    const Row rows[] = {{"FT232H", FT_DEVICE_232H, 0x6014, 0x0900},
                        {"FT2232H", FT_DEVICE_2232H, 0x6010, 0x0700}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bench bench;
        bench.clear();
        BridgeSpec spec;
        spec.type = row.type;
        Bridge& bridge = *bench.bridge(bench.add_bridge(spec));
        const auto word = [&](std::uint16_t address) {
            std::array<std::uint8_t, 2> w{};
            const ControlSetup s{0xC0, request::kReadEeprom, 0, address, 2};
            const int r = control_request(bridge, s, w.data(), Duration{}, bench.options());
            return r == 2 ? w[0] | w[1] << 8 : r;
        };
        std::vector<std::uint16_t> image;
        for (std::uint16_t a = 0; a < kEepromWords; ++a)
            image.push_back(static_cast<std::uint16_t>(word(a)));
        EXPECT_EQ(word(kEepromWords), LIBUSB_ERROR_PIPE) << "no word beyond the chip's";
        const libusb_device_descriptor d = device_descriptor(bridge.spec());
        EXPECT_EQ(image[1], d.idVendor);
        EXPECT_EQ(image[2], row.pid);
        EXPECT_EQ(image[2], d.idProduct);
        EXPECT_EQ(image[3], row.bcd);
        EXPECT_EQ(image.back(), eeprom_checksum(image));
        // The product string: its offset and length in byte 0x10 and 0x11.
        const auto byte = [&](std::size_t at) {
            return static_cast<std::uint8_t>(image[at / 2] >> (8 * (at % 2)));
        };
        // The chip builds its configuration descriptor from the EEPROM: the same max power.
        libusb_config_descriptor* config = new_config_descriptor(bridge.spec());
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(byte(0x09), config->MaxPower);
        EXPECT_EQ(byte(0x08) & 0xC0, config->bmAttributes & 0xC0);
        free_config_descriptor(config);
        const std::vector<std::uint8_t> product = string_descriptor(bridge.spec(), kStringProduct);
        ASSERT_EQ(byte(0x11), product.size());
        for (std::size_t i = 0; i < product.size(); ++i)
            EXPECT_EQ(byte(byte(0x10) + i), product[i]) << "byte " << i;

        const ControlSetup write{0x40, request::kWriteEeprom, 0x1234, 0x40, 0};
        ASSERT_EQ(control_request(bridge, write, nullptr, Duration{}, bench.options()), 0);
        EXPECT_EQ(word(0x40), 0x1234);
        EXPECT_EQ(word(1), d.idVendor) << "one word changed";
        const ControlSetup erase{0x40, request::kEraseEeprom, 0, 0, 0};
        ASSERT_EQ(control_request(bridge, erase, nullptr, Duration{}, bench.options()), 0);
        for (std::uint16_t a = 0; a < kEepromWords; ++a)
            EXPECT_EQ(word(a), 0xFFFF) << "word " << a;
    }
}

}  // namespace
}  // namespace veld::sim::usb
