/*
 * Starts the bus state with both drive enables clear, so pin commands leave every line an input
 * until the set-up runs.
 */
#include "bus/bus_state.h"

BusState g_bus{.lowDriveEnable = 0,
               .highDriveEnable = 0,
               .spiModeWord = kDefaultSpiModeWord,
               .readBuffer = {},
               .lastReadReceived = 0,
               .busReadBuffer = {},
               .pinWriteBuffer = {},
               .lastFrameWhole = 0,
               .pinOverrides = 0};
