#pragma once
// The resource file loader. A resource is TOML text (see the comment block at the top of
// ui/main.uir for its schema); it is outside input and is checked field by field: unknown
// keys, wrong types, texts longer than kMaxTextLength, duplicate names and dangling
// references all make it malformed.

#include <string>
#include <string_view>

#include "platform/rte/model.h"

namespace veld::rte {

/// Parses and checks a whole resource.
/// @param text the file's contents; @param out filled on success;
/// @param error if not null, receives a one-line reason on failure.
/// @return UIENoError or UIEBadResource.
[[nodiscard]] int parse_resource(std::string_view text, Resource& out, std::string* error);

/// Reads and parses the file at @p path. @return UIENoError, UIEFileNotFound or UIEBadResource.
[[nodiscard]] int read_resource_file(const std::string& path, Resource& out, std::string* error);

/// @return the panel with resource number @p resource, or nullptr.
const PanelDef* find_panel_def(const Resource& res, int resource);
/// @return the menu bar named @p constant, or nullptr.
const MenuBarDef* find_menu_bar_def(const Resource& res, std::string_view constant);

/// Menu identifiers: the menus and items of a bar numbered in order, the first being 2, the
/// way control identifiers are. @return the identifier of menu @p menu (item -1) or of its
/// item @p item.
int menu_entry_id(const MenuBarDef& bar, std::size_t menu, int item);

}  // namespace veld::rte
