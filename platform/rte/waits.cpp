// Modal waits: message popups and Delay. While either is under way no callback starts.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/rte/rte.h"
#include "platform/rte/state.h"

namespace veld::rte {
namespace {

/// Longest popup text shown; the program's own texts are one or two lines.
constexpr std::size_t kMaxPopupText = 4096;

class ModalScope {
  public:
    ModalScope() { ++state().modal_depth; }
    ~ModalScope() {
        State& s = state();
        if (--s.modal_depth == 0 && s.callback_depth == 0 && s.view != nullptr)
            s.view->wake();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

}  // namespace
}  // namespace veld::rte

using veld::rte::state;

int MessagePopup(const char* title, const char* message) {
    veld::rte::State& s = state();
    const std::string t = title == nullptr ? "" : std::string(title, strnlen(title, 256));
    const std::string m =
        message == nullptr ? "" : std::string(message, strnlen(message, veld::rte::kMaxPopupText));
    if (!s.initialised) {
        // No window can be shown; the operator still gets the text.
        std::fprintf(stderr, "%s: %s\n", t.c_str(), m.c_str());
        return UIENotInitialized;
    }
    veld::rte::ModalScope scope;
    s.view->popup(t.c_str(), m.c_str());
    return UIENoError;
}

int Delay(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0)
        return UIEValueOutOfRange;
    const veld::Duration d = veld::seconds_to_duration(std::min(seconds, 1.0e6));
    veld::rte::State& s = state();
    if (!s.initialised) {
        veld::clock().sleep_for(d);
        return UIENoError;
    }
    veld::rte::ModalScope scope;
    s.view->delay(d);
    return UIENoError;
}

double Timer() {
    return veld::duration_to_seconds(veld::clock().now() - state().start);
}
