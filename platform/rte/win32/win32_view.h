#pragma once
// The Win32 view of the panel run-time: native windows at the resource's geometry scaled by
// each window's DPI, owner-drawn LEDs, the system's message boxes, and the run-time's loop on
// the thread's message queue. Qt is not used on Windows.

namespace veld::rte {

/// Makes the next InitCVIRTE show native windows.
void UseWin32View();

/// @return the window (an HWND) of panel @p panel, or nullptr. For tests.
void* win32_panel_window(int panel);

}  // namespace veld::rte
