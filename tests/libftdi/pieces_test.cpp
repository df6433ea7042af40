// Version words and the handle table.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>

#include "platform/d2xx/libftdi/backend.h"

namespace veld::ftdi {
namespace {

// One row of the version table: the triple handed to version_word and the packed word it must
// return.
struct VersionCase {
    VersionTriple v;
    std::uint32_t word;
};

// gtest calls this to name a failing row as major.minor.micro instead of printing the struct's raw
// bytes.
void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.v.major << "." << c.v.minor << "." << c.v.micro;
}

class VersionWord : public ::testing::TestWithParam<VersionCase> {};

// The rows show each part written as two decimal digits read as hex nibbles, e.g. {3, 1, 15} gives
// 0x00030115. The last row shows parts outside 0..99 held to that range: 100 becomes 99 and -1
// becomes 0, giving 0x00990007.
TEST_P(VersionWord, PartsAreHexNibbleDigits) {
    EXPECT_EQ(version_word(GetParam().v), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(Rows, VersionWord,
                         ::testing::Values(VersionCase{{1, 5, 0}, 0x00010500u},   // libftdi1 1.5
                                           VersionCase{{1, 0, 26}, 0x00010026u},  // libusb
                                           VersionCase{{3, 1, 15}, 0x00030115u},  // "3.01.15"
                                           VersionCase{{0, 0, 0}, 0x00000000u},
                                           VersionCase{{100, -1, 7}, 0x00990007u}));

// A table of capacity 4 must give positive, distinct handles and refuse a fifth insert with
// FT_NOT_OPEN. Erase hands the stored object back, and a slot filled again after an erase must get
// a handle never issued before, so the erased one stays stale.
TEST(HandleTable, HandlesArePositiveDistinctAndNeverComeBackAfterClose) {
    d2xx::HandleTable<int, 4> table;
    std::set<FT_HANDLE> seen;
    FT_HANDLE h[4];
    for (int i = 0; i < 4; ++i) {
        h[i] = table.insert(std::make_unique<int>(i));
        EXPECT_GT(h[i], 0);
        EXPECT_TRUE(seen.insert(h[i]).second);
    }
    EXPECT_TRUE(table.full());
    EXPECT_EQ(table.insert(std::make_unique<int>(9)), FT_NOT_OPEN);

    auto taken = table.erase(h[2]);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, 2);
    EXPECT_EQ(table.find(h[2]), nullptr);  // stale
    EXPECT_EQ(table.erase(h[2]), nullptr);

    // Slot 2 is the only free one, so this insert must reuse it, yet its handle must differ from
    // all four seen before.
    const FT_HANDLE again = table.insert(std::make_unique<int>(5));  // same slot
    EXPECT_GT(again, 0);
    EXPECT_EQ(seen.count(again), 0u);
    EXPECT_EQ(table.find(h[2]), nullptr);
    ASSERT_NE(table.find(again), nullptr);
    EXPECT_EQ(*table.find(again), 5);
    EXPECT_EQ(*table.find(h[3]), 3);

    // None of these values was returned by insert, so find must reject each of them: the not-open
    // handle, zero, one, a handle past h[0], the largest int, and a negated handle.
    for (FT_HANDLE bad : {FT_NOT_OPEN, 0, 1, h[0] + 8, 0x7FFFFFFF, -h[0]}) {
        EXPECT_EQ(table.find(bad), nullptr) << bad;
    }
}

}  // namespace
}  // namespace veld::ftdi
