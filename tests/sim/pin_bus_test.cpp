// The lines' listeners: every one hears every change in order, also while listeners come and
// go from inside a change, and a change a listener makes is heard after the one it answers.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/spi_pins.h"

namespace veld::sim {
namespace {

struct Recorder : PinListener {
    Recorder(std::string name, std::vector<std::string>& heard)
        : name(std::move(name)), heard(heard) {}
    void on_levels(std::uint16_t, std::uint16_t after, PinTime, bool) override {
        heard.push_back(name + ":" + std::to_string(after & 0xFF));
        if (react)
            react();
    }
    std::string name;
    std::vector<std::string>& heard;
    std::function<void()> react;
};

class PinBusTest : public ::testing::Test {
  protected:
    void SetUp() override { bus.set_byte(0, 0, 0xFF, 0); }
    void set_low(std::uint8_t v) { bus.set_byte(0, v, 0xFF, ++t); }
    PinBus bus;
    std::vector<std::string> heard;
    PinTime t = 0;
};

TEST_F(PinBusTest, ListenersThatComeAndGoDuringAChange) {
    Recorder a("a", heard), b("b", heard), c("c", heard), late("late", heard);
    bus.add_listener(&a);
    bus.add_listener(&b);
    bus.add_listener(&c);
    // a takes itself and c off and puts `late` on, all while the change is being told.
    a.react = [&] {
        bus.remove_listener(&a);
        bus.remove_listener(&c);
        bus.add_listener(&late);
        a.react = nullptr;
    };
    set_low(1);
    EXPECT_EQ(heard, (std::vector<std::string>{"a:1", "b:1"}));
    heard.clear();
    set_low(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"b:2", "late:2"}));
    heard.clear();
    // Taken off and put back on during one change: heard once more, from the next change.
    b.react = [&] {
        bus.remove_listener(&b);
        bus.add_listener(&b);
        b.react = nullptr;
    };
    set_low(3);
    set_low(4);
    EXPECT_EQ(heard, (std::vector<std::string>{"b:3", "late:3", "late:4", "b:4"}));
    set_low(4);  // no change, nothing told
    EXPECT_EQ(heard.size(), 4u);
}

TEST_F(PinBusTest, AChangeMadeByAListenerFollowsTheOneItAnswers) {
    Recorder a("a", heard), b("b", heard);
    bus.add_listener(&a);
    bus.add_listener(&b);
    a.react = [&] {
        a.react = nullptr;
        bus.set_byte(0, 7, 0xFF, t);
    };
    set_low(5);
    EXPECT_EQ(heard, (std::vector<std::string>{"a:5", "b:5", "a:7", "b:7"}));
}

}  // namespace
}  // namespace veld::sim
