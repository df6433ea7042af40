/*
 * Renders a 16-bit bus value as two space-separated groups of eight binary digits, high bit first.
 */
#include "ui/bus_bits.h"

void format_bus_bits(std::uint16_t busValue, char (&out)[kBusBitsLength + 1]) {
    std::size_t at = 0;
    for (int bit = 15; bit >= 0; --bit) {
        out[at++] = ((busValue >> bit) & 1u) != 0 ? '1' : '0';
        if (bit == 8 || bit == 0)
            out[at++] = ' ';
    }
    // Index 18, after 16 digits and 2 spaces, is the terminator's place.
    out[at] = '\0';
}
