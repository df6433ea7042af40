#pragma once
// Channel A of the default bench's one bridge, opened and claimed through the stand-in's
// libusb functions, in MPSSE mode, on virtual time.

#include <gtest/gtest.h>
#include <libusb.h>

#include <cstdint>

#include "platform/clock/clock.h"
#include "sim/usb/virtual_usb.h"

namespace veld::sim::usb {

/// Time-out of the control and bulk transfers the stand-in's tests make.
inline constexpr unsigned kChannelATimeoutMs = 100;

class ChannelAFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        install_clock(&clock_);
        ASSERT_EQ(libusb_init(&ctx_), 0);
        bus().bench().reset();  // tests run together in one process stay apart
        libusb_device** list = nullptr;
        ASSERT_EQ(libusb_get_device_list(ctx_, &list), 1);
        const int opened = libusb_open(list[0], &h_);
        libusb_free_device_list(list, 1);
        ASSERT_EQ(opened, 0);
        ASSERT_EQ(libusb_claim_interface(h_, 0), 0);
        ASSERT_EQ(vendor_out(0x0B, 0x0200), 0) << "MPSSE mode";
    }
    void TearDown() override {
        if (h_ != nullptr) {
            // The handle is closed next whatever the release says.
            static_cast<void>(libusb_release_interface(h_, 0));
            libusb_close(h_);
        }
        libusb_exit(ctx_);
        install_clock(nullptr);
    }
    /// A vendor request to channel A with no data.
    int vendor_out(std::uint8_t request, std::uint16_t value) {
        return libusb_control_transfer(h_, 0x40, request, value, 1, nullptr, 0, kChannelATimeoutMs);
    }

    VirtualClock clock_;
    libusb_context* ctx_ = nullptr;
    libusb_device_handle* h_ = nullptr;
};

}  // namespace veld::sim::usb
