// The layers call only downward: every include in the source tree is read against the
// README's layer table, so an include that runs upward or sideways fails here.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/layers/include_graph.h"
#include "tests/support/test_process.h"

namespace {

namespace fs = std::filesystem;
using veld::test::find_breaches;
using veld::test::LayerBreach;
using veld::test::read_layer_table;

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string describe(const std::vector<LayerBreach>& breaches) {
    std::string text;
    for (const LayerBreach& b : breaches)
        text += b.file + " includes \"" + b.included + "\"\n";
    return text;
}

const fs::path kRoot = VELD_SOURCE_DIR;

TEST(LayerTable, NamesEverySourceFolder) {
    const auto table = read_layer_table(read_text(kRoot / "README.md"));
    ASSERT_FALSE(table.empty()) << "README.md has no \"| folder | layer | may include |\" table";
    for (const std::string& folder : veld::test::source_folders(kRoot, {"tests/"})) {
        if (folder.rfind("build", 0) == 0)
            continue;  // build trees
        EXPECT_EQ(table.count(folder), 1u) << folder << " is missing from the layer table";
    }
}

TEST(LayerTable, EveryIncludeRunsDownward) {
    const auto table = read_layer_table(read_text(kRoot / "README.md"));
    ASSERT_FALSE(table.empty());
    const std::vector<LayerBreach> breaches = find_breaches(kRoot, table);
    EXPECT_TRUE(breaches.empty()) << describe(breaches);
}

// The check itself, on a small tree: which includes it lets through and which it catches.
TEST(LayerTable, CatchesUpwardAndSidewaysIncludesOnly) {
    veld::test::ScopedWorkDir work("veld-layer");
    ASSERT_TRUE(work.ok());
    const fs::path root = work.path();
    const std::string readme =
        "## Layout\n\n"
        "| folder | layer | may include |\n"
        "|---|---|---|\n"
        "| `ui/` | panels | `bus/` `platform/` |\n"
        "| `bus/` | frames | `platform/` |\n"
        "| `sim/` | virtual board | `platform/` |\n"
        "| `platform/` | system | — |\n"
        "\nText after the table.\n";
    const auto table = read_layer_table(readme);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_TRUE(table.at("platform/").empty());

    struct Case {
        const char* file;
        const char* include;
        bool breach;
    };
    const Case cases[] = {
        {"ui/panel.cpp", "bus/spi.h", false},                // one layer down
        {"ui/core/log.cpp", "platform/rte/rte.h", false},    // two down, from a sub-folder
        {"bus/spi.cpp", "bus/frames.h", false},              // its own layer
        {"bus/gpio.cpp", "local.h", false},                  // the same folder
        {"bus/setup.cpp", "ui/core/panel_handles.h", true},  // upward
        {"platform/clock.cpp", "bus/spi.h", true},           // upward from the bottom
        {"sim/engine.cpp", "bus/mpsse.h", true},             // sideways
        {"bus/frames.cpp", "sim/bench.h", true},             // sideways the other way
    };
    for (const Case& c : cases) {
        const fs::path file = root / c.file;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::app) << "#include \"" << c.include << "\"\n";
    }
    const std::vector<LayerBreach> breaches = find_breaches(root, table);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " -> " + c.include);
        bool found = false;
        for (const LayerBreach& b : breaches)
            found = found || (b.file == c.file && b.included == c.include);
        EXPECT_EQ(found, c.breach);
    }
    EXPECT_EQ(breaches.size(), 4u) << describe(breaches);
}

}  // namespace
