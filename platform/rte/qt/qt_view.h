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

/// Ends the title of every panel window with @p suffix (UTF-8, copied), from now on and on the
/// windows already open, whatever title the program gives them: a copy of the program that
/// must not be taken for another (the training copy on the virtual board) says so in every
/// title. Message boxes keep their titles; they stand over a panel that says it already.
void SetWindowTitleSuffix(const char* suffix);

/// @return the window of panel @p panel, or nullptr.
QWidget* qt_panel_window(int panel);

}  // namespace veld::rte
