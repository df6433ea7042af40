/*
 * Defines the shared link state: no bridge open, no handle owned, tables empty.
 */
#include "link/link_state.h"

LinkState g_link{.ftHandle = FT_NOT_OPEN, .ownsHandle = 0, .devInfo = {}, .serialNumber = {}};
