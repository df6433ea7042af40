#pragma once
// The panel run-time: panels and controls loaded from a resource file, one event loop on one
// thread, timers, modal popups, waits on the injectable clock, and the small text helpers the
// program uses. Operations keep the names and the integer results the program expects:
// negative for failure, 0 or a handle for success.
//
// Rules the program relies on:
//  - One thread. Callbacks run one at a time, each to its end.
//  - Timer callbacks run only inside RunUserInterface, never while another callback, a popup
//    or a Delay is under way; a late tick is coalesced, not queued.
//  - MessagePopup is modal to the whole program.
//  - Setting a value from code calls no callback; setting a text box appends.
//  - A command button's shortcut key commits it while its panel is the active window, whether
//    or not the button lies in the visible area. The mouse wheel never changes a ring.
//  - While a callback waits (Delay) or runs long, windows keep painting but no input, timer
//    or callback is processed; what a callback writes to a control shows at once.

#include <cstddef>

// --- Event codes passed to control callbacks -------------------------------------------------
inline constexpr int EVENT_NONE = 0;
inline constexpr int EVENT_COMMIT = 1;
inline constexpr int EVENT_VAL_CHANGED = 2;
inline constexpr int EVENT_LEFT_CLICK = 3;
inline constexpr int EVENT_LEFT_DOUBLE_CLICK = 4;
inline constexpr int EVENT_RIGHT_CLICK = 5;
inline constexpr int EVENT_RIGHT_CLICK_UP = 6;
inline constexpr int EVENT_KEYPRESS = 7;
inline constexpr int EVENT_GOT_FOCUS = 8;
inline constexpr int EVENT_LOST_FOCUS = 9;
inline constexpr int EVENT_MOUSE_WHEEL_SCROLL = 10;
inline constexpr int EVENT_LEFT_CLICK_UP = 11;
inline constexpr int EVENT_TIMER_TICK = 20;
inline constexpr int EVENT_DISCARD = 21;

// --- Attributes -------------------------------------------------------------------------------
inline constexpr int ATTR_VISIBLE = 530;       ///< int 0/1 (controls and panels)
inline constexpr int ATTR_DIMMED = 531;        ///< int 0/1
inline constexpr int ATTR_TITLE = 573;         ///< text (panels)
inline constexpr int ATTR_TOP = 574;           ///< int pixels (panels and controls)
inline constexpr int ATTR_LEFT = 575;          ///< int pixels (panels and controls)
inline constexpr int ATTR_WIDTH = 576;         ///< int pixels
inline constexpr int ATTR_HEIGHT = 577;        ///< int pixels
inline constexpr int ATTR_TOOLTIP_TEXT = 652;  ///< text
inline constexpr int ATTR_TEXT_BGCOLOR = 690;  ///< int 0xRRGGBB
inline constexpr int ATTR_LABEL_TEXT = 691;    ///< text
inline constexpr int ATTR_CTRL_VAL = 692;      ///< the value's text, for tests and views
inline constexpr int ATTR_ENABLED = 693;       ///< int 0/1 (timers)
inline constexpr int ATTR_INTERVAL_MS = 694;   ///< int (timers)

// --- Colours --------------------------------------------------------------------------------
inline constexpr int VAL_LT_GRAY = 0xC0C0C0;
inline constexpr int VAL_WHITE = 0xFFFFFF;

// --- Results ----------------------------------------------------------------------------------
inline constexpr int UIENoError = 0;
inline constexpr int UIEBadPanelHandle = -1;
inline constexpr int UIEBadControlId = -2;
inline constexpr int UIEBadAttribute = -3;
inline constexpr int UIETypeMismatch = -4;
inline constexpr int UIEValueOutOfRange = -5;
inline constexpr int UIEFileNotFound = -6;
inline constexpr int UIEBadResource = -7;
inline constexpr int UIEUnknownCallback = -8;
inline constexpr int UIENotInitialized = -9;

// --- Callback forms ---------------------------------------------------------------------------
using CtrlCallbackPtr = int (*)(int panel, int control, int event, void* callbackData,
                                int eventData1, int eventData2);
using MenuCallbackPtr = void (*)(int menuBar, int menuItem, void* callbackData, int panel);

struct CallbackEntry {
    const char* name;         ///< name as the resource file spells it
    CtrlCallbackPtr control;  ///< set for control and timer callbacks
    MenuCallbackPtr menu;     ///< set for menu callbacks
};

/// Makes the program's callbacks known by name; LoadPanel binds through this table.
/// @param table entries with static storage; @param count number of entries.
void RegisterCallbacks(const CallbackEntry* table, std::size_t count);

// --- Life cycle -------------------------------------------------------------------------------

/// @return nonzero when the run-time is ready (at once if it was initialised before), 0 on
/// failure. @param argv the program's command line, handed on to the view.
int InitCVIRTE(void* hInstance, char* argv[], void* reserved);
/// Releases the run-time; a second call does nothing.
void CloseCVIRTE();

// --- Panels -----------------------------------------------------------------------------------

/// Loads a top-level panel from a resource file found beside the executable.
/// @param parent 0 for a top-level panel; @param fileName a bare file name such as "main.uir";
/// @param resourceId the panel's number in the file. @return a panel handle (> 0) or a
/// negative UIE* code (missing or malformed file, unknown number, unknown callback name).
int LoadPanel(int parent, const char* fileName, int resourceId);
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);
int SetPanelPos(int panel, int top, int left);
int GetPanelPos(int panel, int* top, int* left);
int SetPanelAttribute(int panel, int attribute, const char* value);
int SetPanelAttribute(int panel, int attribute, int value);
int GetPanelAttribute(int panel, int attribute, int* value);
int GetPanelAttribute(int panel, int attribute, char* value, std::size_t size);
/// @return the menu bar handle of @p panel, or 0 when it has none.
int GetPanelMenuBar(int panel);

// --- Controls ---------------------------------------------------------------------------------

// Values: rings, LEDs, check and toggle buttons hold int; unsigned numerics unsigned int;
// strings, text messages and text boxes text. Setting a text box appends to its text.
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, unsigned int value);
int SetCtrlVal(int panel, int control, const char* value);
/// A text box's lines are what its line breaks separate: "a\nb" and "a\nb\n" hold two and
/// three lines (the last one empty, where the next text goes).
int GetNumTextBoxLines(int panel, int control, int* count);
/// @return in @p length the characters (bytes) of line @p index, its line break left out.
int GetTextBoxLineLength(int panel, int control, int index, int* length);
/// Puts @p text in place of line @p index of a text box (0 is the oldest kept). Only the text
/// up to a line break is taken: a line stays one line.
int ReplaceTextBoxLine(int panel, int control, int index, const char* text);
int GetCtrlVal(int panel, int control, int* value);
int GetCtrlVal(int panel, int control, unsigned int* value);
/// Copies at most size - 1 characters and a terminator.
int GetCtrlVal(int panel, int control, char* value, std::size_t size);
int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, const char* value);
int GetCtrlAttribute(int panel, int control, int attribute, int* value);
int GetCtrlAttribute(int panel, int control, int attribute, char* value, std::size_t size);
/// Runs the control's callback as the run-time would, with @p event. @return its result.
int CallCtrlCallback(int panel, int control, int event, int eventData1, int eventData2,
                     int* callbackResult);

// --- Event loop -------------------------------------------------------------------------------

/// Runs callbacks one at a time until one calls QuitUserInterface. @return the value given to
/// QuitUserInterface.
int RunUserInterface();
int QuitUserInterface(int returnCode);
/// No timer callback starts again until ResumeTimerCallbacks.
int SuspendTimerCallbacks();
int ResumeTimerCallbacks();

/// Modal message box; returns when the operator dismisses it.
int MessagePopup(const char* title, const char* message);
/// Waits @p seconds on the run-time's clock; windows keep painting, nothing else runs.
int Delay(double seconds);
// --- Long work ---------------------------------------------------------------------------------
// A callback that runs long (a diagnostic of thousands of rounds) may let the operator stop it.
// Input that arrives meanwhile is held back, as always, until the callback has ended; these
// calls let the callback see it.

/// Lets the windows paint and takes in the operator's input that waits, without running any
/// callback or timer: the input is held back until the running callback has ended.
int ProcessPendingInput();
/// @return 1 when a commit of @p control on @p panel is held back (a click, its shortcut key,
/// or the window's close box when that commits the control), else 0. With @p withdraw
/// non-zero every such commit is dropped: it does not run when the callback ends.
int HeldCommit(int panel, int control, int withdraw);
/// @return 1 when a pick of menu item @p item of @p panel's menu bar is held back, else 0.
int HeldMenuPick(int panel, int item);
/// @return 1 when a quit signal (SIGINT, SIGTERM) has arrived and waits for its handler.
int QuitSignalHeld();

/// @return seconds on the run-time's clock since InitCVIRTE.
double Timer();
/// @return the local time of day "hh:mm:ss" (static storage, valid until the next call).
const char* TimeStr();
/// Case-insensitive comparison: 0 when equal ignoring case, else <0 or >0.
int StrICmp(const char* a, const char* b);
