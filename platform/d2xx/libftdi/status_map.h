#pragma once
// libftdi1 and libusb results to D2XX statuses, in one table (status_map.cpp).

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/libftdi/ftdi_op.h"

namespace veld::ftdi {

/// @param op the call that returned @p code.
/// @return FT_OK for code >= 0; for a negative code the status its table row gives, else
/// the call's default. A few negative codes map to FT_OK: they are D2XX time-outs, after
/// which D2XX reports success with a short count.
[[nodiscard]] FT_STATUS map_status(FtdiOp op, int code);

}  // namespace veld::ftdi
