/*
 * Reads a Markdown layer table into a map from each top folder to the folders it may include, and
 * scans source files for quoted includes that cross that map. read_layer_table skips lines until
 * the exact header row, then takes every row that starts with '|', splits it on '|' and keeps the
 * backticked words of the folder and may-include cells. find_breaches walks each table folder
 * recursively and compares the first path segment of every quoted include with the file's own
 * folder and that folder's allowed set. source_folders lists the top folders that hold any .cpp or
 * .h file, so a caller can check that the table names each of them.
 */
#include "tests/layers/include_graph.h"

#include <fstream>
#include <sstream>

namespace veld::test {

namespace {

namespace fs = std::filesystem;

// Only these two extensions count; files ending in .hpp or .cc are neither scanned nor make a
// folder a source folder.
bool is_source(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h";
}

/// The backticked words of a table cell.
std::vector<std::string> ticked(const std::string& cell) {
    std::vector<std::string> words;
    std::size_t at = 0;
    // Backticks are taken in pairs, so "`bus/` `platform/`" gives bus/ and platform/, a dash gives
    // nothing, and an unmatched last backtick is dropped.
    while ((at = cell.find('`', at)) != std::string::npos) {
        const std::size_t end = cell.find('`', at + 1);
        if (end == std::string::npos)
            break;
        words.push_back(cell.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return words;
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> found;
    std::stringstream in(row);
    std::string cell;
    // "| `ui/` | panels | `bus/` |" splits into "", " `ui/` ", " panels " and " `bus/` ": the text
    // before the first pipe becomes an empty first cell, and nothing follows the last pipe.
    while (std::getline(in, cell, '|'))
        found.push_back(cell);
    return found;
}

/// The top folder an include names ("bus/" of "bus/spi.h"); empty for one in the same folder.
std::string top_folder(const std::string& included) {
    const std::size_t slash = included.find('/');
    // The slash is kept so the result compares equal to table keys written as "bus/";
    // "ui/core/x.h" gives "ui/".
    return slash == std::string::npos ? std::string() : included.substr(0, slash + 1);
}

}  // namespace

LayerTable read_layer_table(const std::string& readme) {
    LayerTable table;
    std::stringstream in(readme);
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (!inTable) {
            // rfind at position 0 is a starts-with test, so the header must match this spacing
            // exactly.
            inTable = line.rfind("| folder | layer | may include |", 0) == 0;
            continue;
        }
        // The first line that does not start with a pipe ends the table, so a later table in the
        // README is never read.
        if (line.rfind("|", 0) != 0)
            break;
        const std::vector<std::string> row = cells(line);
        // "", folder, layer, may include
        if (row.size() < 4 || row[1].find("---") != std::string::npos)
            continue;
        const std::vector<std::string> folder = ticked(row[1]);
        // A folder cell must hold exactly one backticked name, or the row is ignored.
        if (folder.size() != 1)
            continue;
        const std::vector<std::string> allowed = ticked(row[3]);
        // A folder listed twice keeps only its last row.
        table[folder[0]] = std::set<std::string>(allowed.begin(), allowed.end());
    }
    return table;
}

std::vector<LayerBreach> find_breaches(const fs::path& root, const LayerTable& table) {
    std::vector<LayerBreach> breaches;
    for (const auto& [folder, allowed] : table) {
        const fs::path dir = root / folder;
        // A folder in the table with no directory on disk is skipped, not reported.
        if (!fs::is_directory(dir))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file() || !is_source(entry.path()))
                continue;
            std::ifstream file(entry.path());
            std::string line;
            while (std::getline(file, line)) {
                if (line.rfind("#include \"", 0) != 0)
                    continue;
                // 10 is the length of the #include-quote prefix; indented includes and
                // angle-bracket includes are never read.
                const std::size_t end = line.find('"', 10);
                if (end == std::string::npos)
                    continue;
                const std::string included = line.substr(10, end - 10);
                const std::string top = top_folder(included);
                // An include passes when it names no folder, its own top folder, or a folder in
                // its row.
                if (top.empty() || top == folder || allowed.count(top) != 0)
                    continue;
                // The path is relative to the root with forward slashes, so it reads like
                // "bus/spi.cpp" on any platform.
                breaches.push_back({fs::relative(entry.path(), root).generic_string(), included});
            }
        }
    }
    return breaches;
}

std::set<std::string> source_folders(const fs::path& root, const std::set<std::string>& ignored) {
    std::set<std::string> folders;
    for (const auto& top : fs::directory_iterator(root)) {
        const std::string name = top.path().filename().string() + "/";
        // Names carry a trailing slash, so ignored folders are given as "tests/"; dot-folders are
        // skipped.
        if (!top.is_directory() || name[0] == '.' || ignored.count(name) != 0)
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
            if (entry.is_regular_file() && is_source(entry.path())) {
                folders.insert(name);
                // One source file is enough to count the folder, so the walk of that folder stops
                // there.
                break;
            }
        }
    }
    return folders;
}

}  // namespace veld::test
