#pragma once
// One widget per control kind, kept in step with the model. The widgets hand the operator's
// actions to the run-time's input calls; they never change a value on their own.

#include <QFont>
#include <QWidget>

#include <string>

#include "platform/rte/state.h"
#include "platform/rte/view.h"

class QLabel;

namespace veld::rte {

/// Pixel size of the resource's fonts.
inline constexpr int kResourceFontPixels = 11;

/// The font a resource names: "NIEditor" is fixed-pitch, anything else the dialog font.
QFont resource_font(const std::string& name);

/// @return the widget that shows @p c inside @p client (nullptr for a timer).
QWidget* make_control_widget(const Panel& panel, const Control& c, QWidget* client);
/// @return the label of @p c (nullptr when it has none), placed beside @p widget.
QLabel* make_control_label(const Panel& panel, const Control& c, QWidget* widget, QWidget* client);
/// Shows @p c's value or attributes on @p widget. @param repaint_now paints at once (for a
/// callback that is still running).
void show_control(QWidget* widget, QLabel* label, const Control& c, ControlChange change,
                  bool repaint_now);

}  // namespace veld::rte
