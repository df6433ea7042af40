// D2XX records from libftdi1's USB devices: one record per channel, the channel letter on
// the serial, fixed-size text fields filled the D2XX way.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/d2xx/libftdi/device_list.h"
#include "tests/libftdi/fake_ftdi.h"

namespace veld::ftdi {
namespace {

using testing::usb_device;

// This lookup reports no channel as open, so every record carries ftHandle 0 and no opened flag
// unless its strings could not be read.
const OpenLookup kNoneOpen = [](const UsbDevice&, int) { return OpenMark{}; };

// Builds a string of exactly size bytes, embedded NULs included, so a whole fixed-size field is
// compared; EXPECT_STREQ would stop at the first NUL.
std::string field(const char* data, std::size_t size) {
    return std::string(data, size);
}

TEST(DeviceList, Ft2232hGivesChannelsAAndBWithTheLetterFillingTheSerial) {
    const std::vector<UsbDevice> devices = {
        usb_device(5, 0x0700, "VELD_5170-EV", "FT4ABCDEFGHIJKL")};  // 15 characters
    const auto nodes = expand_devices(devices, kNoneOpen);
    ASSERT_EQ(nodes.size(), 2u);
    const char* letters = "AB";
    for (std::size_t i = 0; i < 2; ++i) {
        const FT_DEVICE_LIST_INFO_NODE& n = nodes[i].info;
        SCOPED_TRACE(letters[i]);
        // all 16 bytes are the serial and its letter: no NUL anywhere
        EXPECT_EQ(field(n.SerialNumber, 16), std::string("FT4ABCDEFGHIJKL") + letters[i]);
        EXPECT_EQ(std::memchr(n.SerialNumber, 0, 16), nullptr);
        EXPECT_STREQ(n.Description, "VELD_5170-EV");
        EXPECT_EQ(n.Type, FT_DEVICE_2232H);
        // usb_device gives bcd 0x0700 the product id 0x6010, hence 0x0403 in the high half and
        // 0x6010 in the low half.
        EXPECT_EQ(n.ID, 0x04036010u);
        EXPECT_EQ(n.Flags, FT_FLAGS_HISPEED);
        EXPECT_EQ(n.ftHandle, 0);
        EXPECT_EQ(nodes[i].interface, kInterfaceA + static_cast<int>(i));
    }
    EXPECT_NE(nodes[0].info.LocId, nodes[1].info.LocId);
    EXPECT_NE(nodes[0].info.LocId, 0u);
}

struct SerialCase {
    std::uint16_t bcd;
    const char* serial;
    std::string first_field;  ///< all 16 bytes of the first record's serial
};

void PrintTo(const SerialCase& c, std::ostream* os) {
    *os << std::hex << c.bcd << "_" << c.serial;
}

class SerialField : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialField, IsCutAndTerminatedTheD2xxWay) {
    const SerialCase& c = GetParam();
    const auto nodes = expand_devices({usb_device(2, c.bcd, "x", c.serial)}, kNoneOpen);
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(field(nodes[0].info.SerialNumber, 16), c.first_field);
}

// Two-channel rows (0x0700) keep at most 15 serial characters before the letter: "AB12" becomes
// "AB12A" plus 11 NULs, and an empty serial becomes "A" plus 15 NULs. Single-channel rows (0x0900)
// take up to 16 characters with no letter, so 20 are cut to 16.
INSTANTIATE_TEST_SUITE_P(
    Rows, SerialField,
    ::testing::Values(
        SerialCase{0x0700, "AB12", std::string("AB12A") + std::string(11, '\0')},
        SerialCase{0x0700, "0123456789ABCDEF", "0123456789ABCDEA"},  // 16: cut to 15 + letter
        SerialCase{0x0700, "", std::string("A") + std::string(15, '\0')},
        SerialCase{0x0900, "FT9XYZ12", std::string("FT9XYZ12") + std::string(8, '\0')},
        SerialCase{0x0900, "0123456789ABCDEF", "0123456789ABCDEF"},  // fills, no NUL
        SerialCase{0x0900, "0123456789ABCDEFGHIJ", "0123456789ABCDEF"}));

struct ChipCase {
    std::uint16_t bcd;
    std::uint32_t type;
    std::size_t records;
    bool high_speed;
};

void PrintTo(const ChipCase& c, std::ostream* os) {
    *os << "bcd" << std::hex << c.bcd;
}

class Chips : public ::testing::TestWithParam<ChipCase> {};

TEST_P(Chips, FamilyFromBcdDevice) {
    const ChipCase& c = GetParam();
    const auto nodes = expand_devices({usb_device(3, c.bcd, "d", "S1")}, kNoneOpen);
    ASSERT_EQ(nodes.size(), c.records);
    EXPECT_EQ(nodes.back().info.Type, c.type);
    EXPECT_EQ((nodes.back().info.Flags & FT_FLAGS_HISPEED) != 0, c.high_speed);
    // Single-channel chips open on kInterfaceAny and keep the serial as is. Otherwise the last
    // record's letter sits after the two-character "S1", e.g. 4 records (bcd 0x0800) end in 'D'.
    if (c.records == 1) {
        EXPECT_EQ(nodes[0].interface, kInterfaceAny);
        EXPECT_STREQ(nodes[0].info.SerialNumber, "S1");  // no letter on a single channel
    } else {
        EXPECT_EQ(nodes.back().info.SerialNumber[2], static_cast<char>('A' + c.records - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Chips,
                         ::testing::Values(ChipCase{0x0900, FT_DEVICE_232H, 1, true},
                                           ChipCase{0x0700, FT_DEVICE_2232H, 2, true},
                                           ChipCase{0x0800, FT_DEVICE_4232H, 4, true},
                                           ChipCase{0x0500, FT_DEVICE_2232C, 2, false},
                                           ChipCase{0x0600, FT_DEVICE_232R, 1, false},
                                           ChipCase{0x1000, FT_DEVICE_X_SERIES, 1, false},
                                           ChipCase{0x1234, FT_DEVICE_UNKNOWN, 1, false}));

// A device whose strings could not be read is shown as opened elsewhere, with LocId 0 and all-zero
// text fields.
TEST(DeviceList, UnreadableStringsShowAsOpenElsewhere) {
    UsbDevice d = usb_device(4, 0x0900, "VELD_5170-EV", "FT1");
    d.strings_read = false;
    d.description.clear();
    d.serial.clear();
    const auto nodes = expand_devices({d}, kNoneOpen);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].info.Flags & FT_FLAGS_OPENED, FT_FLAGS_OPENED);
    EXPECT_EQ(nodes[0].info.LocId, 0u);
    EXPECT_EQ(field(nodes[0].info.SerialNumber, 16), std::string(16, '\0'));
    EXPECT_EQ(field(nodes[0].info.Description, 64), std::string(64, '\0'));
    EXPECT_EQ(nodes[0].info.ftHandle, 0);
}

TEST(DeviceList, OurOpenChannelCarriesItsHandle) {
    // Only channel B of address 7 is marked as ours, with handle 0x2A, so only records[1] carries
    // the opened flag and that handle.
    const auto nodes = expand_devices(
        {usb_device(7, 0x0700, "VELD_5170-EV", "S")}, [](const UsbDevice& d, int interface) {
            return d.address == 7 && interface == kInterfaceA + 1 ? OpenMark{true, 0x2A}
                                                                  : OpenMark{};
        });
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].info.Flags & FT_FLAGS_OPENED, 0u);
    EXPECT_EQ(nodes[0].info.ftHandle, 0);
    EXPECT_EQ(nodes[1].info.Flags & FT_FLAGS_OPENED, FT_FLAGS_OPENED);
    EXPECT_EQ(nodes[1].info.ftHandle, 0x2A);
    EXPECT_STREQ(nodes[1].info.Description, "VELD_5170-EV");  // our own stays readable
}

TEST(DeviceList, DescriptionIsCutToFitItsNulAndTakesALetterOnlyWhenAsked) {
    const std::string long_text(80, 'D');
    // An 80-character description keeps 63 characters, leaving the 64th byte of the field for the
    // NUL.
    auto nodes = expand_devices({usb_device(2, 0x0900, long_text.c_str(), "S")}, kNoneOpen);
    EXPECT_EQ(std::string(nodes[0].info.Description), std::string(63, 'D'));

    // With the third argument true, each channel's description gets a space and its letter.
    nodes = expand_devices({usb_device(2, 0x0700, "VELD_5170-EV", "S")}, kNoneOpen, true);
    EXPECT_STREQ(nodes[0].info.Description, "VELD_5170-EV A");
    EXPECT_STREQ(nodes[1].info.Description, "VELD_5170-EV B");
}

TEST(DeviceList, ListsAtMostTheBoundOfUsbDevices) {
    std::vector<UsbDevice> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(usb_device(static_cast<std::uint8_t>(i + 1), 0x0900, "d", "s"));
    // Of 40 single-channel devices, only the first kMaxUsbDevices are listed. Addresses run from
    // 1, so the last record's address equals the bound.
    const auto nodes = expand_devices(many, kNoneOpen);
    EXPECT_EQ(nodes.size(), kMaxUsbDevices);
    EXPECT_EQ(nodes.back().usb.address, kMaxUsbDevices);
}

TEST(DeviceList, LocationPacksBusPortsAndChannel) {
    UsbDevice d;
    d.bus = 3;
    d.ports = {1, 4};
    d.port_count = 2;
    // As the expected values show, the bus sits in the sixth nibble, the ports fill the nibbles
    // below it right-aligned, and the channel takes the lowest nibble. Interface 2 gives 2 there,
    // and kInterfaceAny gives 0.
    EXPECT_EQ(location_id(d, 2), 0x00300142u);
    EXPECT_EQ(location_id(d, kInterfaceAny), 0x00300140u);
    d.ports = {9, 9, 1, 2, 20, 3};  // six hubs deep, one port number above 15
    d.port_count = 6;
    // With six ports only the last four, 1, 2, 20 and 3, appear, and 20 is shown as F.
    EXPECT_EQ(location_id(d, 1), 0x00312F31u);
}

}  // namespace
}  // namespace veld::ftdi
