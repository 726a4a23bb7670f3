#pragma once

// The keys and mouse actions of the views, as data: the handlers look their actions up here and
// the help text is written from the same tables, so the two cannot drift apart.

#include <string>
#include <string_view>
#include <vector>

namespace res {

// Windows virtual-key codes, the codes the key handlers are written against.
namespace vk {
inline constexpr int Shift = 0x10;
inline constexpr int Control = 0x11;
inline constexpr int Home = 0x24;
inline constexpr int Delete = 0x2E;
inline constexpr int NumpadDecimal = 0x6E;
}  // namespace vk

enum class KeyAction {
    None,
    ZoomInStep,    // a little closer
    ZoomOutStep,   // a little further
    ZoomInLarge,   // ten steps closer
    ZoomOutLarge,  // ten steps further
    Group,         // digits: the selection's triangle group, or the group Check Meshes shows
    Delete,
    FrameAll,
    FrameSelected,
    HoldCtrl,   // held: left-drag turns the 3D view
    HoldShift,  // held: left-drag pans
    ToolSelect,
    ToolMove,
    ToolRotate,
    ToolScale,
};

// A plain key (no Ctrl accelerator) or a range of them, from `first` to `last`.
struct KeyBinding {
    int first;
    int last;
    KeyAction action;
    std::string_view keyName;
    std::string_view what;
};
const std::vector<KeyBinding>& KeyBindings();
KeyAction KeyActionFor(int virtualKey);

enum class MouseInput { Left, Middle, Right, Wheel };
enum class Modifier { None, Ctrl, Shift };
// Where a binding holds: the three axis views, the turning 3D view, or every view.
enum class ViewKind { Axis, Turning, Any };
enum class MouseAction {
    None,
    Edit,  // the described left-button behaviour: select, add, move, drag texture corners
    Turn,
    Pan,
    ZoomAtCursor,
    ContextMenu,
};

struct MouseBinding {
    MouseInput input;
    Modifier modifier;
    ViewKind where;
    MouseAction action;
    std::string_view what;
};
const std::vector<MouseBinding>& MouseBindings();
// The first binding that holds for the input, modifier and kind of view; None when none does.
MouseAction MouseActionFor(MouseInput input, Modifier modifier, bool turningView);

// The text of Help > Keys and Mouse: the menu accelerators, the view keys and the mouse actions.
std::string KeysAndMouseText();
// The text of Help > About: product, version, and the libraries with their licences.
// `toolkitVersion` is the Qt version the program runs with; empty when not known.
std::string AboutText(std::string_view toolkitVersion);

}  // namespace res
