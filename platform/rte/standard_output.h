#pragma once
// Where a windowed program's printed lines go on Windows. Started from a console, they go to
// that console; with the output redirected, to the file or pipe. Started from Explorer or the
// Start menu there is neither: what is printed before the first panel is shown (why a second
// copy will not start, why the panels cannot be loaded) then appears in a small window of its
// own, as a panel run-time shows printed text, so the user learns why no panel opened.

#ifdef _WIN32

namespace veld::rte {

/// Sets the standard output and error up as above. First thing in main, once.
void attach_standard_output();
/// A panel is on the screen: printed lines no longer open the window (they are dropped when
/// there is no console).
void standard_output_panels_shown();

}  // namespace veld::rte

#endif
