#include "app/settings_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

settings::ParsedSettings parse(const std::string& text) {
    return settings::parse_settings(text);
}

struct ReaderCase {
    const char* name;
    std::string text;
    bool headerMatches;
    bool obsolete;
    bool haveValue;
    int value;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kLong80(80, 'A');

class SettingsReader : public testing::TestWithParam<ReaderCase> {};

TEST_P(SettingsReader, ReadsTheFourTokens) {
    const ReaderCase& c = GetParam();
    const settings::ParsedSettings parsed = parse(c.text);
    EXPECT_EQ(parsed.headerMatches, c.headerMatches);
    EXPECT_EQ(parsed.versionObsolete, c.obsolete);
    EXPECT_EQ(parsed.haveDataSelect, c.haveValue);
    if (c.haveValue) {
        EXPECT_EQ(parsed.dataSelect, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsReader,
    testing::Values(
        ReaderCase{"AsWritten", "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n", true, false,
                   true, 1},
        ReaderCase{"WindowsLineEnds", "VELD_5170-EV_ConfigData V1.0.0\r\nDATA_SELECT 0\r\n", true,
                   false, true, 0},
        ReaderCase{"LowerCaseOneLine", "veld_5170-ev_configdata V1.0.0 data_select 1", true, false,
                   true, 1},
        ReaderCase{"TabsBetweenTokens", "\tVELD_5170-EV_ConfigData\tV1.0.0\t\tDATA_SELECT\t1", true,
                   false, true, 1},
        ReaderCase{"OnlyKeyAndValue", "DATA_SELECT 1\n", false, false, false, 0},
        ReaderCase{"OtherHeaderStillReadsKey", "foo bar DATA_SELECT 1", false, false, true, 1},
        ReaderCase{"ValueStartsWithLetter", "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT x1", true,
                   false, false, 0},
        ReaderCase{"DigitsThenLetters", "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT 1abc", true,
                   false, true, 1},
        ReaderCase{"NegativeValue", "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT -7", true, false,
                   true, -7},
        ReaderCase{"ValueTooBigForInt", "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT 99999999999",
                   true, false, false, 0},
        ReaderCase{"EmptyFile", "", false, false, false, 0},
        ReaderCase{"OnlyWhitespace", " \n\t\r\n", false, false, false, 0},
        ReaderCase{"MissingValue", "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT", true, false, false,
                   0},
        ReaderCase{"WrongKey", "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECTED 1", true, false, false,
                   0},
        ReaderCase{"TrailingTokensIgnored",
                   "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT 1 DATA_SELECT 0 junk", true, false,
                   true, 1},
        ReaderCase{"ObsoleteVersion", "VELD_5170-EV_ConfigData V0.9.9 DATA_SELECT 1", true, true,
                   true, 1},
        ReaderCase{"UnparsableVersion", "VELD_5170-EV_ConfigData 1.0.0 DATA_SELECT 1", true, true,
                   true, 1},
        ReaderCase{"NewerVersion", "VELD_5170-EV_ConfigData V2.1.3 DATA_SELECT 0", true, false,
                   true, 0},
        ReaderCase{"LongHeaderNeverMatches", kLong80 + " V1.0.0 DATA_SELECT 1", false, false, true,
                   1},
        ReaderCase{"LongHeaderStaysOneToken",
                   "VELD_5170-EV_ConfigData" + kLong80 + " V1.0.0 DATA_SELECT 1", false, false,
                   true, 1},
        ReaderCase{"LongVersionIsObsolete",
                   "VELD_5170-EV_ConfigData V1.0.0" + kLong80 + " DATA_SELECT 1", true, true, true,
                   1},
        ReaderCase{"LongKeyNeverMatches",
                   "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT" + kLong80 + " 1", true, false,
                   false, 0},
        // A value cut at the buffer would read as another number.
        ReaderCase{"OverLongValueOfZerosThenOne",
                   "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT " + std::string(79, '0') + "1", true,
                   false, false, 0},
        ReaderCase{"ValueOf79CharactersIsRead",
                   "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT " + std::string(78, '0') + "1", true,
                   false, true, 1},
        ReaderCase{"KeyOf79CharactersIsRead", "h v " + std::string(79, 'K') + " 1", false, false,
                   false, 0}),
    [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

struct VersionCase {
    const char* token;
    bool current;
};

TEST(SettingsVersion, CurrentFromV100Up) {
    const VersionCase cases[] = {
        {"V1.0.0", true},     {"V1.0.1", true},
        {"V2.0.0", true},     {"V0.16.0", true},
        {"V0.15.15", false},  {"V0.9.9", false},
        {"V-1.0.0", false},   {"v1.0.0", false},
        {"V1.0", false},      {"V1..0", false},
        {"Vx.0.0", false},    {"", false},
        {"V1.0.0junk", true}, {"V99999999999.0.0", false},
    };
    for (const VersionCase& c : cases)
        EXPECT_EQ(settings::version_is_current(c.token), c.current) << c.token;
}

}  // namespace
