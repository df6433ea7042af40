#pragma once
// The Qt 6 Widgets view of the panel run-time: real windows at the resource's pixel geometry.
// Every window's object name is its panel's constant ("PANELMAIN"), every control widget's
// the control's full constant ("PANELMAIN_DATA_SELECT"), every label's that name plus
// "_LABEL", so that tests and accessibility tools find them.

class QWidget;

namespace veld::rte {

/// Makes the next InitCVIRTE show real windows; InitCVIRTE then creates the QApplication
/// from the program's command line (or uses one that already exists).
void UseQtView();

/// @return the window of panel @p panel, or nullptr.
QWidget* qt_panel_window(int panel);

}  // namespace veld::rte
