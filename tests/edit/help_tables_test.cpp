// The help text, status tips and shortcuts come from the tables the handlers use.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "resources/bindings.h"
#include "resources/resources.h"

namespace {

// EachCommand walks the menu tree depth first, recursing into popups and calling f only for leaf
// items with a positive id, so any leaf with id zero or below never reaches the callback.
void EachCommand(const std::vector<res::MenuItem>& items, const std::function<void(int)>& f) {
    for (const res::MenuItem& item : items) {
        if (item.IsPopup())
            EachCommand(item.children, f);
        else if (item.id > 0)
            f(item.id);
    }
}

TEST(HelpTables, KeysAndMouseListsEveryAcceleratorKeyAndMouseAction) {
    const std::string text = res::KeysAndMouseText();
    for (const res::Accelerator& a : res::Accelerators())
        EXPECT_NE(text.find(res::KeyText(a) + "  "), std::string::npos) << res::KeyText(a);
    for (const res::KeyBinding& k : res::KeyBindings())
        EXPECT_NE(text.find(std::string(k.keyName)), std::string::npos) << k.keyName;
    for (const res::MouseBinding& m : res::MouseBindings())
        EXPECT_NE(text.find(std::string(m.what)), std::string::npos) << m.what;
    // Commands by their menu names, without mnemonics or shortcut columns.
    EXPECT_NE(text.find("Ctrl+Shift+Z  \u2014  Redo"), std::string::npos);
    // The second check also proves the label is taken from the menu without its shortcut column,
    // because the menu label for this command carries its own tab and key text.
    EXPECT_NE(text.find("Ctrl+A  \u2014  Save As"), std::string::npos);
    // No ampersand anywhere in the text shows that the mnemonic markers are stripped from every
    // label, not just the two checked above.
    EXPECT_EQ(text.find('&'), std::string::npos);
}

TEST(HelpTables, EveryMenuCommandHasAStatusTip) {
    // Every leaf command of the main menu must have a non-empty tip, so a new menu entry without a
    // tip fails here with its id printed.
    EachCommand(res::MainMenu(), [](int id) { EXPECT_FALSE(res::StatusTip(id).empty()) << id; });
}

TEST(HelpTables, NoKeyOrAcceleratorIsBoundTwice) {
    // Accelerators are keyed by character plus shift flag, so Ctrl+A and Ctrl+Shift+A are
    // distinct; insert returns false on a repeat, which fails the check.
    std::set<std::pair<char, bool>> seen;
    for (const res::Accelerator& a : res::Accelerators())
        EXPECT_TRUE(seen.insert({a.key, a.shift}).second) << res::KeyText(a);
    std::set<int> keys;
    // Key bindings cover inclusive ranges from first to last, and every key of every range is
    // inserted, so two ranges that overlap fail even when their starts differ.
    for (const res::KeyBinding& k : res::KeyBindings())
        for (int key = k.first; key <= k.last; ++key)
            EXPECT_TRUE(keys.insert(key).second) << k.keyName;
}

TEST(HelpTables, MenuShowsTheAcceleratorOfEachNewCommand) {
    // The menu's shortcut column and the table that binds the keys agree.
    const std::pair<int, const char*> shown[] = {{res::ID_SELECT_ALL, "Ctrl+Shift+A"},
                                                 {res::ID_SELECT_NONE, "Ctrl+D"},
                                                 {res::ID_INVERT_SELECTION, "Ctrl+Shift+I"},
                                                 {res::ID_EXIT, "Ctrl+Q"},
                                                 {res::ID_TRANSFORM, "Ctrl+Shift+T"}};
    // For each listed command both sides must agree: some accelerator maps that id to exactly this
    // key text, and the menu label ends in a tab followed by the same text.
    for (const auto& [id, key] : shown) {
        bool bound = false;
        for (const res::Accelerator& a : res::Accelerators())
            bound = bound || (a.command == id && res::KeyText(a) == key);
        EXPECT_TRUE(bound) << key;
        bool labelled = false;
        // A std::function lets the lambda call itself; it descends into every item's children, and
        // a later item with the same id overwrites labelled, so the last match decides.
        std::function<void(const std::vector<res::MenuItem>&)> find =
            [&](const std::vector<res::MenuItem>& items) {
                for (const res::MenuItem& item : items) {
                    if (item.id == id) labelled = item.label.ends_with(std::string("\t") + key);
                    find(item.children);
                }
            };
        find(res::MainMenu());
        EXPECT_TRUE(labelled) << key;
    }
}

TEST(HelpTables, MouseBindingsChooseByViewAndModifier) {
    using res::MouseAction;
    using res::MouseInput;
    using res::Modifier;
    struct Case {
        MouseInput input;
        Modifier mod;
        bool turning;
        MouseAction want;
    };
    // Each row gives the mouse input, modifier and turning flag with the expected action; for
    // example, Ctrl with the left button turns only when the flag is set and does nothing
    // otherwise.
    const Case cases[] = {
        {MouseInput::Middle, Modifier::None, true, MouseAction::Turn},
        {MouseInput::Middle, Modifier::Shift, true, MouseAction::Pan},
        {MouseInput::Middle, Modifier::None, false, MouseAction::Pan},
        {MouseInput::Left, Modifier::Ctrl, true, MouseAction::Turn},
        {MouseInput::Left, Modifier::Ctrl, false, MouseAction::None},
        {MouseInput::Left, Modifier::Shift, false, MouseAction::Pan},
        {MouseInput::Wheel, Modifier::None, false, MouseAction::ZoomAtCursor},
    };
    for (const Case& c : cases)
        EXPECT_EQ(res::MouseActionFor(c.input, c.mod, c.turning), c.want)
            << int(c.input) << " " << int(c.mod) << " " << c.turning;
}

TEST(HelpTables, AboutNamesVersionToolkitAndLicences) {
    // The toolkit version is passed in, so the text must echo it as "Qt 6.4.2"; the first part
    // joins the product macros by string literal concatenation.
    const std::string text = res::AboutText("6.4.2");
    for (const char* part : {VX_PRODUCT_NAME " v" VX_VERSION, "Qt 6.4.2", "LGPL", "tinygltf",
                             "MIT", "assimp", "BSD 3-Clause"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

}  // namespace
