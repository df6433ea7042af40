// The settings file as the program meets it at start-up and writes it on the way out.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/settings.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "tests/app/program_scenario.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace veld::test {
namespace {

namespace hl = veld::rte::headless;

constexpr const char* kNotFound = "Restore Error: Unable to find Restore File";
constexpr const char* kPartial = "Restore Error: Unable to Restore All Settings.  0 of 1 Restored";

struct StartCase {
    const char* name;
    std::optional<std::string> file;  ///< nullopt: no settings file
    const char* popup;                ///< nullptr: none
    int ring;                         ///< the ring's value once running
    bool obsolete;                    ///< the version warning is printed
};

class SettingsAtStart : public ProgramScenario, public testing::WithParamInterface<StartCase> {};

TEST_P(SettingsAtStart, RestoresOrReports) {
    const StartCase& c = GetParam();
    if (c.file)
        write_settings(*c.file);
    int ring = -1;
    at(1.0, [&] { GetCtrlVal(g_panels.main, PANELMAIN_DATA_SELECT, &ring); });
    int status = -1;
    const std::string out = capture_stdout([&] { status = run_program_until(1.5); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ring, c.ring);
    if (c.popup != nullptr) {
        EXPECT_EQ(popup_lines(), std::vector<std::string>{c.popup});
    } else {
        EXPECT_TRUE(popup_lines().empty());
    }
    EXPECT_EQ(out.find("settings.cfg file obsolete version\n") != std::string::npos, c.obsolete)
        << out;
    // Leaving always writes the current selection back in the program's own form.
    EXPECT_EQ(read_settings(),
              "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT " + std::to_string(c.ring) + "\n");
}

// Names the case in test output instead of dumping its bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kLong(80, 'X');

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsAtStart,
    testing::Values(StartCase{"Missing", std::nullopt, kNotFound, 0, false},
                    StartCase{"AsWritten", "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n",
                              nullptr, 1, false},
                    StartCase{"LowerCaseOneLine", "veld_5170-ev_configdata V1.0.0 data_select 1",
                              nullptr, 1, false},
                    StartCase{"OnlyKeyAndValue", "DATA_SELECT 1\n", kPartial, 0, false},
                    StartCase{"OtherHeader", "whatever tokens DATA_SELECT 1", nullptr, 1, false},
                    StartCase{"ValueStartsWithLetter",
                              "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT a1", kPartial, 0, false},
                    StartCase{"DigitsThenLetters",
                              "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT 1xyz", nullptr, 1, false},
                    StartCase{"Empty", "", kPartial, 0, false},
                    StartCase{"NotARingValue", "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT 2",
                              kPartial, 0, false},
                    StartCase{"ObsoleteVersionStillRestores",
                              "VELD_5170-EV_ConfigData V0.9.0 DATA_SELECT 1", nullptr, 1, true},
                    StartCase{"UnparsableVersion", "VELD_5170-EV_ConfigData version1 DATA_SELECT 1",
                              nullptr, 1, true},
                    StartCase{"OverLongHeader", kLong + " V1.0.0 DATA_SELECT 1", nullptr, 1, false},
                    StartCase{"OverLongKey", "VELD_5170-EV_ConfigData V1.0.0 " + kLong + " 1",
                              kPartial, 0, false}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

class SettingsSave : public ProgramScenario {};

TEST_F(SettingsSave, FailedSaveLeavesThePreviousFileWhole) {
    const std::string previous = "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n";
    write_settings(previous);
    // The new copy cannot be created: its name is taken by a folder.
    std::filesystem::create_directory(work_dir() / "settings.cfg.new");
    int saved = -1;
    at(1.0, [&] {
        ASSERT_EQ(hl::choose(g_panels.main, PANELMAIN_DATA_SELECT, 0), UIENoError);
        saved = SaveSettings("settings.cfg");
    });
    EXPECT_EQ(run_program_until(1.5), 0);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(read_settings(), previous);
}

TEST_F(SettingsSave, RestoringSetsTheRingWithoutRunningItsCallback) {
    write_settings("VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n");
    std::string shown;
    at(1.0, [&] { shown = hl::value_text(g_panels.main, PANELMAIN_DATA_SELECT); });
    EXPECT_EQ(run_program_until(1.2), 0);
    EXPECT_EQ(shown, "PRBS15");
    // Only the connect's seven writes: a run of the ring's callback would add four more.
    EXPECT_EQ(switch_writes().size(), 7u);
}

}  // namespace
}  // namespace veld::test
