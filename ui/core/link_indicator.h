#pragma once
// The main panel's link indication: the USB LED, the serial-number field's background and the
// LED's tooltip. The link counts as good only while the board is connected and its
// configuration is known to have reached it; every other state shows the LED off, the serial
// field grey and, on the LED's tooltip, the reason.

/// LED green, serial field white, the LED's own tooltip.
void show_link_good();

/// LED off, serial field grey, the LED's tooltip followed by @p why on a line of its own, the
/// whole broken into lines of at most 60 characters.
/// @param why a short sentence naming what is wrong; nullptr or "" gives the tooltip alone.
void show_link_not_good(const char* why);

/// The board is attached but this user may not open it: the status line's "Init USB ..."
/// gives way to a short steady text saying so, whose tooltip is @p advice (wrapped as the
/// LED's); the LED shows the link not good with the same advice.
void show_no_access(const char* advice);

/// The refusal is over: the status line's text reads "Init USB ..." again, hidden, without a
/// tooltip (the supervisor blinks it while the board has never been connected).
void end_no_access();
