// Version words of the bridge API.

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/libftdi/backend.h"
#include "platform/d2xx/libftdi/version_word.h"

namespace ft = veld::ftdi;

FT_STATUS FT_GetLibraryVersion(std::uint32_t* version) {
    if (version == nullptr)
        return FT_INVALID_PARAMETER;
    *version = ft::version_word(ft::driver().library_version());
    return FT_OK;
}

FT_STATUS FT_GetDriverVersion(FT_HANDLE handle, std::uint32_t* version) {
    if (ft::backend().open.find(handle) == nullptr)
        return FT_INVALID_HANDLE;
    if (version == nullptr)
        return FT_INVALID_PARAMETER;
    // No kernel driver stands between libftdi1 and the chip on Linux: the driver is libusb,
    // so its version is the one reported.
    *version = ft::version_word(ft::driver().usb_version());
    return FT_OK;
}
