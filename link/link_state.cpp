#include "link/link_state.h"

LinkState g_link{.ftHandle = FT_NOT_OPEN,
                 .ownsHandle = 0,
                 .heldLocation = 0,
                 .devInfo = {},
                 .serialNumber = {},
                 .lastLinkState = 0,
                 .shuttingDown = 0,
                 .answeredByHandle = 0,
                 .heldBridgeListed = 0,
                 .boardConfigured = 0,
                 .openedSinceConfig = 0,
                 .switchLosses = 0,
                 .openAccessDenied = 0};
