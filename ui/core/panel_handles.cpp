/*
 * Defines the shared panel handles, all zero until main loads the panels.
 */
#include "ui/core/panel_handles.h"

PanelHandles g_panels{};
