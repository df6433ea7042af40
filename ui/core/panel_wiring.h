#pragma once
// The lower layers know no panel: what they report, the board's health and the operator's
// pattern choice are wired to the panels here, once the panels are loaded.
//  - Reports go to the debug panel's message box.
//  - A board that stops holding what was written turns the main panel's link indication off
//    at once, with the reason on the LED's tooltip.
//  - The generator's pattern step reads the main panel's DATA_SELECT ring.

/// Wires the lower layers to the loaded panels (g_panels).
void wire_panels();
