#pragma once
// The handles of the program's three panels. main loads each panel once and sets its handle;
// every layer that touches a panel reads it from here.

/// Panel handles as LoadPanel gave them; 0 until main has loaded the panels.
struct PanelHandles {
    int main;   ///< the main panel (pattern ring, Reset, USB LED, serial number)
    int debug;  ///< the service panel, opened with F9
    int help;   ///< the help panel, opened with F1
};

extern PanelHandles g_panels;
