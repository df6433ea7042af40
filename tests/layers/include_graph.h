#pragma once
// The layer table as the README gives it, and the includes of the source tree read against it.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace veld::test {

/// One row of the table: a top folder ("bus/") and the folders it may include besides itself.
using LayerTable = std::map<std::string, std::set<std::string>>;

/// Reads the table that follows the README's "| folder | layer | may include |" header.
/// Cells name folders in backticks; a cell with none ("—") allows nothing.
/// @return an empty table when the README holds none.
LayerTable read_layer_table(const std::string& readme);

/// One include that the table does not allow.
struct LayerBreach {
    std::string file;      ///< relative to the root, e.g. "bus/spi.cpp"
    std::string included;  ///< as written, e.g. "ui/core/panel_handles.h"
};

/// Reads every C++ source and header under the table's folders below @p root and returns the
/// quoted includes that name a top folder neither the file's own nor one its row allows.
std::vector<LayerBreach> find_breaches(const std::filesystem::path& root, const LayerTable& table);

/// @return the top folders below @p root that hold C++ sources, apart from @p ignored.
std::set<std::string> source_folders(const std::filesystem::path& root,
                                     const std::set<std::string>& ignored);

}  // namespace veld::test
