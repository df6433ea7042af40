// Where a program finds its resource file: beside itself where it was built, in its own folder
// under the data folder once installed, and only ever in one of the two.
#include <gtest/gtest.h>

#include <string>

#include "platform/rte/locate.h"

namespace rte_test {
namespace {

// resource_dir_for gives data plus the executable's name only when the executable's folder equals
// bin, ignoring trailing slashes, and data is set. Otherwise it gives the executable's own folder.
// For example, /usr/bin/veld5170 with /usr/bin and /usr/share gives /usr/share/veld5170, while
// /usr/binx matches only as a prefix and stays /usr/binx. installed_at looks only at exe and bin,
// so an installed bin with no data folder counts as installed yet reads from /usr/bin. A bare name
// or an empty path gives "".
TEST(Locate, ResourceFolderFitsHowTheProgramWasStarted) {
    struct Case {
        const char* what;
        const char* exe;
        const char* bin;
        const char* data;
        const char* expected;
        bool installed;  ///< the program counts as installed (its advice names no source folder)
    };
    const Case cases[] = {
        {"installed", "/usr/bin/veld5170", "/usr/bin", "/usr/share", "/usr/share/veld5170", true},
        {"installed, each program its own folder", "/usr/bin/veld5170-sim", "/usr/bin",
         "/usr/share", "/usr/share/veld5170-sim", true},
        {"trailing slashes of the places", "/usr/bin/veld5170", "/usr/bin/", "/usr/share//",
         "/usr/share/veld5170", true},
        {"another prefix", "/opt/veld/bin/veld5170", "/opt/veld/bin", "/opt/veld/share",
         "/opt/veld/share/veld5170", true},
        {"build tree", "/home/u/veld/build/bin/veld5170", "/usr/bin", "/usr/share",
         "/home/u/veld/build/bin", false},
        {"a folder below the installed one", "/usr/bin/x/veld5170", "/usr/bin", "/usr/share",
         "/usr/bin/x", false},
        {"a folder whose name only starts like it", "/usr/binx/veld5170", "/usr/bin", "/usr/share",
         "/usr/binx", false},
        {"the installed one's parent", "/usr/veld5170", "/usr/bin", "/usr/share", "/usr", false},
        {"another installation's bin", "/usr/local/bin/veld5170", "/usr/bin", "/usr/share",
         "/usr/local/bin", false},
        {"no installed places known", "/usr/bin/veld5170", "", "", "/usr/bin", false},
        {"installed bin without a data folder", "/usr/bin/veld5170", "/usr/bin", "", "/usr/bin",
         true},
        {"root folder", "/veld5170", "/usr/bin", "/usr/share", "/", false},
        {"no folder at all", "veld5170", "/usr/bin", "/usr/share", "", false},
        {"a folder, no file", "/usr/bin/", "/usr/bin", "/usr/share", "", false},
        {"unknown executable", "", "/usr/bin", "/usr/share", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(veld::rte::resource_dir_for(c.exe, c.bin, c.data), c.expected) << c.what;
        EXPECT_EQ(veld::rte::installed_at(c.exe, c.bin), c.installed) << c.what;
    }
}

// The test binary runs from the build tree, so relative names resolve beside it, absolute paths
// pass through unchanged and an empty name stays empty.
TEST(Locate, TheBuildTreeReadsBesideTheExecutable) {
    EXPECT_FALSE(veld::rte::runs_installed());
    EXPECT_EQ(veld::rte::resource_path("main.uir"), veld::rte::beside_executable("main.uir"));
    EXPECT_EQ(veld::rte::resource_path("/etc/x.uir"), "/etc/x.uir");
    EXPECT_EQ(veld::rte::resource_path(""), "");
}

}  // namespace
}  // namespace rte_test
