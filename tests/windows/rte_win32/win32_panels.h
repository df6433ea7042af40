#pragma once
// The three panels of main.uir on the Win32 view, with the stand-in callbacks, and what the
// tests read back from the windows through the Win32 API.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/rte/model.h"
#include "platform/rte/win32/win32_view.h"
#include "tests/rte/main_panels.h"
#include "tests/rte/stub_callbacks.h"

namespace rte_test {

HWND panel_window(int panel);
/// @return the window of control @p id of @p panel; a missing window fails the test.
HWND control_window(int panel, int id);
/// @return the label window of control @p id, or null.
HWND label_window(int panel, int id);
std::wstring text_of(HWND hwnd);
/// @return @p child's rectangle in its panel's client area.
RECT rect_in_panel(HWND child);
/// @return @p r (resource pixels) at @p dpi.
RECT scaled(const veld::rte::Rect& r, int dpi);
/// @return @p text in UTF-16.
std::wstring wide(const std::string& text);
/// The size @p text takes in @p hwnd's font, wrapped at @p width when @p wrap.
SIZE text_extent(HWND hwnd, const std::wstring& text, bool wrap, int width);

/// The tooltip text the panel window @p panel shows for @p tool, or "" for none.
std::wstring tooltip_of(HWND panel, HWND tool);

class Win32Panels : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Hands what waits in the queue to the view, as its loop would while no callback runs.
    void pump();

    int main_ = 0;
    int debug_ = 0;
    int help_ = 0;
    HWND main_window_ = nullptr;
};

}  // namespace rte_test
