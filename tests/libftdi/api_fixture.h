#pragma once
// The bridge API over the scripted driver, on virtual time. Handles opened through open()
// are closed again at the end so that tests run together in one process stay apart.

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock/clock.h"
#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/libftdi/backend.h"
#include "tests/libftdi/fake_ftdi.h"

namespace veld::ftdi::testing {

class BridgeApi : public ::testing::Test {
  protected:
    void SetUp() override {
        install_clock(&clock_);
        install_driver(&driver_);
        backend().snapshot.clear();  // as in a fresh process
        // the board on an FT232H first, then an unrelated FT2232H
        driver_.devices = {usb_device(4, 0x0900, "VELD_5170-EV", "FT9XYZ12"),
                           usb_device(9, 0x0700, "Dual RS232-HS", "FT2X")};
    }
    void TearDown() override {
        for (FT_HANDLE h : opened_)
            static_cast<void>(FT_Close(h));  // most are closed already
        install_driver(nullptr);
        install_clock(nullptr);
    }

    /// Lists the bench and opens record @p index. @return its handle.
    FT_HANDLE open(int index) {
        std::uint32_t n = 0;
        EXPECT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
        FT_HANDLE h = FT_NOT_OPEN;
        EXPECT_EQ(FT_Open(index, &h), FT_OK);
        opened_.push_back(h);
        return h;
    }

    VirtualClock clock_;
    FakeDriver driver_;
    std::vector<FT_HANDLE> opened_;
};

}  // namespace veld::ftdi::testing
