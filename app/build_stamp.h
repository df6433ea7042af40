#pragma once

/// The build's date and time, 20 characters: "Mmm dd yyyy hh:mm:ss" (day padded with a space).
const char* build_stamp();
