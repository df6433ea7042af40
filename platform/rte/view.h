#pragma once
// The view: what draws the panels and feeds the operator's input to the run-time. The Qt view
// shows real windows on Linux, the Win32 view native windows on Windows; the headless view
// serves scenario tests on virtual time. The run-time keeps the model (panels, controls,
// values, timers) and tells the view what changed.

#include "platform/clock/clock.h"
#include "platform/rte/front.h"

namespace veld::rte {

struct Panel;
struct Control;

enum class PanelChange { Loaded, Discarding, Shown, Hidden, Moved, Title, Attribute };
enum class ControlChange { Value, Appended, LineReplaced, Attribute };

class View {
  public:
    virtual ~View() = default;
    /// Sets the view up (the Qt view creates its application here). @return false on failure.
    virtual bool start(char* argv[]) = 0;
    /// Tears the view down; every panel has been discarded before.
    virtual void stop() = 0;

    virtual void panel_changed(const Panel& panel, PanelChange change) = 0;
    virtual void control_changed(const Panel& panel, const Control& control,
                                 ControlChange change) = 0;

    /// Runs the event loop until QuitUserInterface: operator input, timer ticks (through
    /// fire_due_timers) and quit signals, each dispatched only while no callback runs.
    virtual void run() = 0;
    /// Called when QuitUserInterface has been asked for, or when work was deferred.
    virtual void wake() = 0;
    /// Takes in the operator's input that waits (it is held back: the program is busy) and
    /// lets the windows paint; returns at once.
    virtual void take_input() = 0;
    /// Shows a modal message box and returns once it is dismissed.
    virtual void popup(const char* title, const char* message) = 0;
    /// Waits @p d on veld::clock(); windows repaint, nothing else runs.
    virtual void delay(Duration d) = 0;
    /// Brings @p panel to the front on every request of @p requests (BringToFrontOnRequest).
    /// A view without windows ignores them.
    virtual void watch_front_requests(const FrontRequests& requests, int panel) {
        static_cast<void>(requests);
        static_cast<void>(panel);
    }
};

/// Selects the view for the next InitCVIRTE (not owned; it must outlive its use). Without
/// one, the headless view is used.
void use_view(View* view);

}  // namespace veld::rte
