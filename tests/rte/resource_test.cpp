// The resource loader: the shipped main.uir, its generated constants, and files it refuses.
#include <gmock/gmock.h>

#include "platform/rte/locate.h"
#include "platform/rte/resource.h"
#include "platform/rte/rte.h"
#include "ui/main_uir.h"

namespace {

using veld::rte::parse_resource;
using veld::rte::Resource;

// A read failure fails the test nonfatally, prints the loader's message and returns the Resource
// as the loader left it. The callers' ASSERT on find_panel_def then stops the test.
Resource shipped() {
    Resource res;
    std::string error;
    EXPECT_EQ(veld::rte::read_resource_file(veld::rte::beside_executable("main.uir"), res, &error),
              UIENoError)
        << error;
    return res;
}

// The generated constants are each control's place in its panel's list plus one.
TEST(Resource, GeneratedConstantsMatchTheShippedFile) {
    const Resource res = shipped();
    struct Case {
        int resource;
        int id;
        const char* constant;
    };
    const Case cases[] = {
        {PANELMAIN, PANELMAIN_DATA_SELECT, "DATA_SELECT"},
        {PANELMAIN, PANELMAIN_TIMER, "TIMER"},
        {PANELMAIN, PANELMAIN_CLOSE, "CLOSE"},
        {PANELMAIN, PANELMAIN_PLACEHOLDER, "PLACEHOLDER"},
        {PANELDEBUG, PANELDEBUG_DEBUG_MESSAGES, "DEBUG_MESSAGES"},
        {PANELDEBUG, PANELDEBUG_CLOSE, "CLOSE"},
        {PANELDEBUG, PANELDEBUG_TIMER_DEBUG, "TIMER_DEBUG"},
        {PANELDEBUG, PANELDEBUG_TEXTMSG, "TEXTMSG"},
        {PANELHELP, PANELHELP_TEXTMSG_VER, "TEXTMSG_VER"},
        {PANELHELP, PANELHELP_QUITPANELHELP, "QUITPANELHELP"},
    };
    // c.id - 2 is the control's index in its panel. For example, PANELMAIN_SERIAL_NUMBER, 9, is
    // controls[7]. An id below 2 wraps to a huge size_t, so the ASSERT_LT catches it too.
    for (const Case& c : cases) {
        const veld::rte::PanelDef* p = veld::rte::find_panel_def(res, c.resource);
        ASSERT_NE(p, nullptr) << c.resource;
        ASSERT_LT(static_cast<std::size_t>(c.id - 2), p->controls.size()) << c.constant;
        EXPECT_EQ(p->controls[static_cast<std::size_t>(c.id - 2)].constant, c.constant);
    }
    EXPECT_EQ(PANELMAIN_SERIAL_NUMBER, 9);
    EXPECT_EQ(PANELDEBUG_SPI_MODE, 17);
    ASSERT_EQ(res.menu_bars.size(), 1u);
    // menu_entry_id takes the bar, a menu index and an item index. Item -1 gives the id of menu 1
    // itself, here the Help menu.
    EXPECT_EQ(veld::rte::menu_entry_id(res.menu_bars[0], 0, 0), MENUBAR_MENU_FILE_Exit);
    EXPECT_EQ(veld::rte::menu_entry_id(res.menu_bars[0], 1, -1), MENUBAR_MENU_HELP);
}

TEST(Resource, ShippedPanelsCarryTheirCloseControlsShortcutsAndTimers) {
    const Resource res = shipped();
    const veld::rte::PanelDef* main = veld::rte::find_panel_def(res, PANELMAIN);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->close_control, "CLOSE");
    EXPECT_EQ(main->controls[PANELMAIN_DEBUG - 2].shortcut, "F9");
    EXPECT_EQ(main->controls[PANELMAIN_HELP_BUTTON_F1 - 2].shortcut, "F1");
    EXPECT_EQ(main->controls[PANELMAIN_PRBS_RESET_BUTTON - 2].shortcut, "F5");
    // The panels that open over the main window close with Escape, and no other key is theirs.
    const struct {
        int resource;
        int close;
    } closing[] = {{PANELDEBUG, PANELDEBUG_CLOSE}, {PANELHELP, PANELHELP_QUITPANELHELP}};
    // On the debug and help panels, the close control's shortcut must be "Escape" and every other
    // control's must be empty.
    for (const auto& panel : closing) {
        const veld::rte::PanelDef* p = veld::rte::find_panel_def(res, panel.resource);
        ASSERT_NE(p, nullptr);
        for (std::size_t i = 0; i < p->controls.size(); ++i)
            EXPECT_EQ(p->controls[i].shortcut,
                      static_cast<int>(i) + 2 == panel.close ? "Escape" : "")
                << p->constant << "_" << p->controls[i].constant;
    }
    EXPECT_DOUBLE_EQ(main->controls[PANELMAIN_TIMER - 2].interval, 0.5);
    EXPECT_EQ(veld::rte::find_panel_def(res, PANELHELP)->close_control, "QUITPANELHELP");
    EXPECT_DOUBLE_EQ(
        veld::rte::find_panel_def(res, PANELDEBUG)->controls[PANELDEBUG_TIMER_DEBUG - 2].interval,
        0.2);
}

// panel_keys lands in panel P (resource 1) before the single control header, and control becomes
// that control's body.
std::string panel_with(const std::string& panel_keys, const std::string& control) {
    return "[[panel]]\nconstant = \"P\"\nresource = 1\nplace = [0, 0, 100, 100]\n" + panel_keys +
           "[[panel.control]]\n" + control;
}

TEST(Resource, RefusesMalformedFiles) {
    const std::string button =
        "constant = \"B\"\nkind = \"command_button\"\nplace = [1, 1, 2, 2]\n";
    const std::string ring = "constant = \"R\"\nkind = \"ring\"\nplace = [1, 1, 2, 2]\n";
    // "a" followed by 31999 ".a" is 32000 parts, used below both as a dotted key and as a table
    // header.
    std::string deep = "a";
    for (int part = 1; part < 32000; ++part)
        deep += ".a";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"syntax error", "[[panel]\n"},
        {"unknown top-level key", "colour = 1\n"},
        {"unknown panel key", panel_with("colour = 1\n", button)},
        {"unknown control key", panel_with("", button + "colour = 1\n")},
        {"unknown kind", panel_with("", "constant = \"B\"\nkind = \"knob\"\nplace = [1, 1]\n")},
        {"text of the wrong type", panel_with("title = 3\n", button)},
        {"over-long text", panel_with("title = \"" + std::string(600, 'x') + "\"\n", button)},
        {"name that is no identifier",
         panel_with("", "constant = \"A B\"\nkind = \"led\"\nplace = [1, 1, 2, 2]\n")},
        {"place of three numbers",
         panel_with("", "constant = \"B\"\nkind = \"led\"\nplace = [1, 1, 2]\n")},
        {"negative size",
         panel_with("", "constant = \"B\"\nkind = \"led\"\nplace = [1, 1, -2, 2]\n")},
        {"duplicate control", panel_with("", button) + "[[panel.control]]\n" + button},
        {"ring without items", panel_with("", ring)},
        {"ring value not an item",
         panel_with("", ring + "items = [{ text = \"a\", value = 0 }]\nvalue = 3\n")},
        {"ring items sharing a value",
         panel_with("",
                    ring + "items = [{ text = \"a\", value = 0 }, { text = \"b\", value = 0 }]\n")},
        {"shortcut on a check box", panel_with("",
                                               "constant = \"C\"\nkind = \"check_box\"\nshortcut = "
                                               "\"F1\"\nplace = [1, 1, 13, 13]\n")},
        {"shortcut F13", panel_with("", button + "shortcut = \"F13\"\n")},
        {"shortcut Esc", panel_with("", button + "shortcut = \"Esc\"\n")},
        {"timer without interval", panel_with("", "constant = \"T\"\nkind = \"timer\"\n")},
        {"timer with a zero interval",
         panel_with("", "constant = \"T\"\nkind = \"timer\"\ninterval = 0\n")},
        {"close control that does not exist", panel_with("close_control = \"X\"\n", button)},
        {"menu bar that does not exist", panel_with("menu_bar = \"M\"\n", button)},
        {"numeric value beyond 32 bits",
         panel_with(
             "",
             "constant = \"N\"\nkind = \"numeric\"\nvalue = 4294967296\nplace = [1, 1, 2, 2]\n")},
        {"two panels with one number", panel_with("", button) + panel_with("", button)},
        {"panel without a place", "[[panel]]\nconstant = \"P\"\nresource = 1\n"},
        {"embedded NUL", panel_with("title = \"a\\u0000b\"\n", button)},
        // 64 KB: unmeasured, the parser's tree would overflow the stack.
        {"dotted key of 32000 parts", deep + " = 1\n"},
        {"table header of 32000 parts", "[" + deep + "]\n"},
    };
    // Every case must fail with UIEBadResource and leave a message. The closing check shows that
    // the unchanged panel_with(button) parses, so each refusal comes from the case's own change,
    // and that a null error pointer is accepted.
    for (const Case& c : cases) {
        Resource res;
        std::string error;
        EXPECT_EQ(parse_resource(c.text, res, &error), UIEBadResource) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    Resource res;
    EXPECT_EQ(parse_resource(panel_with("", button), res, nullptr), UIENoError);
}

}  // namespace
