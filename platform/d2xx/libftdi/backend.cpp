/*
 * Holds the backend's one shared state and picks the driver: an installed one when set, otherwise
 * a libftdi1 driver made once and kept.
 */
#include "platform/d2xx/libftdi/backend.h"

namespace veld::ftdi {

BackendState& backend() {
    static BackendState state;
    return state;
}

FtdiDriver& driver() {
    BackendState& s = backend();
    if (s.installed != nullptr)
        return *s.installed;
    // Made on first use only; an installed driver skips this step and leaves it unbuilt.
    if (!s.own_driver)
        s.own_driver = make_libftdi_driver();
    return *s.own_driver;
}

void install_driver(FtdiDriver* d) {
    backend().installed = d;
}

}  // namespace veld::ftdi
