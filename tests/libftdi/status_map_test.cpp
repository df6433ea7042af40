// libftdi1 results mean different things per call; the one table must keep them apart and
// must never turn a failure into success except where D2XX itself reports a time-out.

#include <gtest/gtest.h>

#include <libusb.h>
#include <iterator>
#include <ostream>
#include <set>
#include <utility>

#include "platform/d2xx/libftdi/errors.h"

namespace veld::ftdi {
namespace {

// One mapping row: the libftdi1 call, the code it returned, the expected D2XX status, and a note
// printed on failure.
struct Case {
    FtdiOp op;
    int code;
    FT_STATUS expected;
    const char* what;
};

// Names a row as op_code. kOps must list names in FtdiOp's enumerator order; the static_assert
// checks only the count, not the order.
void PrintTo(const Case& c, std::ostream* os) {
    static constexpr const char* kOps[] = {
        "NewContext",      "Enumerate",    "Open",       "Close",    "Read",
        "Write",           "SetBaudRate",  "SetBitMode", "ReadPins", "SetLatencyTimer",
        "PurgeOne",        "PurgeBoth",    "Reset",      "SetChars", "SetFlowControl",
        "SetLineProperty", "SetChunkSize", "CyclePort"};
    static_assert(std::size(kOps) == static_cast<std::size_t>(FtdiOp::Count));
    *os << kOps[static_cast<int>(c.op)] << "_" << c.code;
}

class StatusMap : public ::testing::TestWithParam<Case> {};

// Statuses are compared by name, so a failure shows readable status names instead of bare numbers.
TEST_P(StatusMap, MapsTheCallsResult) {
    const Case& c = GetParam();
    EXPECT_STREQ(FT_StatusName(map_status(c.op, c.code)), FT_StatusName(c.expected)) << c.what;
}

// The rows show the same code mapping differently per call. For example, -3 is FT_DEVICE_NOT_FOUND
// for Open, FT_INSUFFICIENT_RESOURCES for Enumerate, and FT_DEVICE_NOT_OPENED for the setters.
// Unknown Open codes fall to FT_DEVICE_NOT_OPENED.
INSTANTIATE_TEST_SUITE_P(
    Rows, StatusMap,
    ::testing::Values(
        // -3 in four calls, four meanings
        Case{FtdiOp::Open, -3, FT_DEVICE_NOT_FOUND, "open: nothing at that bus/address"},
        Case{FtdiOp::Enumerate, -3, FT_INSUFFICIENT_RESOURCES, "find_all: out of memory"},
        Case{FtdiOp::SetBaudRate, -3, FT_DEVICE_NOT_OPENED, "baud: USB device unavailable"},
        Case{FtdiOp::PurgeBoth, -3, FT_DEVICE_NOT_OPENED, "tcioflush: device unavailable"},
        Case{FtdiOp::SetLatencyTimer, -3, FT_DEVICE_NOT_OPENED, "latency: unavailable"},
        // -1 likewise
        Case{FtdiOp::SetBaudRate, -1, FT_INVALID_BAUD_RATE, "baud: no divisor within 5 %"},
        Case{FtdiOp::SetLatencyTimer, -1, FT_INVALID_PARAMETER, "latency: out of range"},
        Case{FtdiOp::Write, -1, FT_IO_ERROR, "write: bulk transfer failed"},
        Case{FtdiOp::SetBitMode, -1, FT_IO_ERROR, "bitmode: control transfer failed"},
        Case{FtdiOp::NewContext, -1, FT_OTHER_ERROR, "ftdi_new: libusb did not start"},
        // the data path, libusb codes
        Case{FtdiOp::Read, LIBUSB_ERROR_TIMEOUT, FT_OK, "read: transfer time-out is no data"},
        Case{FtdiOp::Read, LIBUSB_ERROR_NO_DEVICE, FT_IO_ERROR, "read: unplugged"},
        Case{FtdiOp::Read, LIBUSB_ERROR_PIPE, FT_IO_ERROR, "read: stall (default row)"},
        Case{FtdiOp::Read, -666, FT_DEVICE_NOT_OPENED, "read: context has no device"},
        Case{FtdiOp::Write, -666, FT_DEVICE_NOT_OPENED, "write: context has no device"},
        // opening
        Case{FtdiOp::Open, -4, FT_DEVICE_NOT_OPENED, "open: libusb_open refused"},
        Case{FtdiOp::Open, -5, FT_DEVICE_NOT_OPENED, "open: claimed by another program"},
        Case{FtdiOp::Open, -6, FT_IO_ERROR, "open: SIO reset failed"},
        Case{FtdiOp::Open, -99, FT_DEVICE_NOT_OPENED, "open: unknown code (default)"},
        Case{FtdiOp::CyclePort, LIBUSB_ERROR_NOT_FOUND, FT_OK, "cycle: came back as new"},
        Case{FtdiOp::CyclePort, LIBUSB_ERROR_NO_DEVICE, FT_IO_ERROR, "cycle: unplugged"}));

// Every call, every success value is FT_OK; every failure code is a failure, except the
// three that D2XX reports as a time-out or a finished port cycle.
TEST(StatusMapAll, SuccessIsOkAndOnlyTheTimeOutsHideAFailure) {
    // The only (call, negative code) pairs allowed to map to FT_OK.
    const std::set<std::pair<FtdiOp, int>> hidden = {
        {FtdiOp::Read, LIBUSB_ERROR_TIMEOUT},
        {FtdiOp::Read, LIBUSB_ERROR_INTERRUPTED},
        {FtdiOp::CyclePort, LIBUSB_ERROR_NOT_FOUND},
    };
    // Walks every call from the first enumerator up to, but not including, Count.
    for (int i = 0; i < static_cast<int>(FtdiOp::Count); ++i) {
        const auto op = static_cast<FtdiOp>(i);
        // Non-negative results, including byte counts like 64 and 65536, must all be success for
        // every call.
        for (int code : {0, 1, 64, 65536}) {
            EXPECT_EQ(map_status(op, code), FT_OK) << "op " << i << " code " << code;
        }
        // For each code from -20 to -1, the result is FT_OK exactly when the pair is in hidden.
        for (int code = -20; code < 0; ++code) {
            const bool ok = map_status(op, code) == FT_OK;
            EXPECT_EQ(ok, hidden.count({op, code}) == 1) << "op " << i << " code " << code;
        }
        // Codes outside the -20..-1 sweep must also never map to FT_OK.
        for (int code : {-99, -127, -666}) {
            EXPECT_NE(map_status(op, code), FT_OK) << "op " << i << " code " << code;
        }
    }
}

}  // namespace
}  // namespace veld::ftdi
