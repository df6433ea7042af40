#pragma once
// Where a windowed program's printed lines go on Windows. Started from a console, they go to
// that console; with the output redirected, to the file or pipe. Started from Explorer or the
// Start menu there is neither: what is printed before the first panel is shown (why a second
// copy will not start, why the panels cannot be loaded) then appears in a small window of its
// own, as a panel run-time shows printed text, so the user learns why no panel opened.

#include <string_view>

namespace veld::rte {

/// Prints @p text on the standard output (@p error: the standard error) and flushes it. On
/// Windows, a program started with no standard handles (from Explorer) has no C run-time stream
/// to print through: the text then goes to the small window directly. For the lines that say
/// why the program will not start.
void print_out(std::string_view text, bool error = false);

#ifdef _WIN32

/// Sets the standard output and error up as above. First thing in main, once.
void attach_standard_output();
/// A panel is on the screen: printed lines no longer open the window (they are dropped when
/// there is no console).
void standard_output_panels_shown();

#endif

}  // namespace veld::rte
