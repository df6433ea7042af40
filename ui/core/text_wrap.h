#pragma once
// Breaking a text into lines of a readable width for the places that show it as it is (the
// run-time's tooltips wrap nothing themselves).

#include <cstddef>

/// Turns spaces of @p text into line breaks so that no line is longer than @p width characters,
/// breaking as late as it can. A word longer than @p width keeps a line of its own; line breaks
/// already in the text stay and start a new line. The text keeps its length.
/// @param text a NUL-terminated text, changed in place.
void wrap_at_spaces(char* text, std::size_t width);
