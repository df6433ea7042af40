#include <cstdio>

#include "platform/rte/standard_output.h"

namespace veld::rte {

void print_out(std::string_view text, bool error) {
    FILE* stream = error ? stderr : stdout;
    // Nothing to do where the output is gone (a closed pipe): the program goes on as it would.
    static_cast<void>(std::fwrite(text.data(), 1, text.size(), stream));
    static_cast<void>(std::fflush(stream));
}

}  // namespace veld::rte
