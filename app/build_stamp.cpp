#include "app/build_stamp.h"

// The compiler's own date and time of this file's translation: "Mmm dd yyyy" and "hh:mm:ss".
const char* build_stamp() {
    static constexpr char kStamp[] = __DATE__ " " __TIME__;
    static_assert(sizeof kStamp == 21, "the build stamp is 20 characters");
    return kStamp;
}
