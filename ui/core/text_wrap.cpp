#include "ui/core/text_wrap.h"

void wrap_at_spaces(char* text, std::size_t width) {
    if (text == nullptr || width == 0)
        return;
    std::size_t lineStart = 0;
    // The last space at which the current line can be broken, while canBreak says there is one.
    std::size_t breakAt = 0;
    bool canBreak = false;
    auto breakLine = [&](std::size_t at) {
        text[at] = '\n';
        lineStart = at + 1;
        canBreak = false;
    };
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        if (text[i] == '\n') {
            lineStart = i + 1;
            canBreak = false;
        } else if (text[i] != ' ') {
            // Character i would make the line one too long.
            if (i - lineStart + 1 > width && canBreak)
                breakLine(breakAt);
        } else {
            // The line before this space is too long: break it where it could be broken; a
            // word longer than the width ends its line here.
            if (i - lineStart > width && canBreak)
                breakLine(breakAt);
            if (i - lineStart > width) {
                breakLine(i);
            } else {
                breakAt = i;
                canBreak = true;
            }
        }
    }
}
