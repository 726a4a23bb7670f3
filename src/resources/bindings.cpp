/*
 * Holds the view keys and mouse actions as static tables built on first use. Lookups scan the
 * tables in order, and the first matching row wins. The help text is written from the same rows,
 * and menu accelerators are joined to their menu labels by a recursive search of the main menu.
 * The About text lists the libraries with their licences.
 */
#include "resources/bindings.h"

#include "resources/resources.h"

namespace res {

const std::vector<KeyBinding>& KeyBindings() {
    // Letter rows use uppercase character codes, which Windows uses as the virtual keys of the
    // letter keys; the '0' to '9' row covers all ten digits at once.
    static const std::vector<KeyBinding> table = {
        {'A', 'A', KeyAction::ZoomInStep, "A", "Zoom in a little"},
        {'Z', 'Z', KeyAction::ZoomOutStep, "Z", "Zoom out a little"},
        {'S', 'S', KeyAction::ZoomInLarge, "S", "Zoom in a lot"},
        {'X', 'X', KeyAction::ZoomOutLarge, "X", "Zoom out a lot"},
        {'0', '9', KeyAction::Group, "0 to 9",
         "Put the selected triangles in that group; with Check Meshes on, show that group"},
        {vk::Delete, vk::Delete, KeyAction::Delete, "Del",
         "Delete the selected points (with their triangles) and triangles"},
        {vk::Home, vk::Home, KeyAction::FrameAll, "Home", "Fit the whole model in every view"},
        {vk::NumpadDecimal, vk::NumpadDecimal, KeyAction::FrameSelected, "Num .",
         "Fit the selection in every view"},
        {vk::Control, vk::Control, KeyAction::HoldCtrl, "Ctrl (held)",
         "Left-drag in the 3D view turns the model"},
        {vk::Shift, vk::Shift, KeyAction::HoldShift, "Shift (held)",
         "Left-drag pans the view; a click in the 3D view adds to the selection"},
        {'Q', 'Q', KeyAction::ToolSelect, "Q",
         "Select tool: in any view a click takes the nearest point or the triangle under the "
         "pointer, a drag a rectangle; Shift adds, Ctrl takes away"},
        {'W', 'W', KeyAction::ToolMove, "W",
         "Move tool (at start): the left button works as described under Mouse"},
        {'E', 'E', KeyAction::ToolRotate, "E",
         "Rotate tool: a drag turns the selection about the axis the view looks along; Shift "
         "snaps to 15\u00b0"},
        {'R', 'R', KeyAction::ToolScale, "R",
         "Scale tool: a drag scales the selection about its centre; Shift snaps to 0.1"},
    };
    return table;
}

KeyAction KeyActionFor(int virtualKey) {
    // None of the table's ranges overlap, so each key matches at most one row.
    for (const KeyBinding& k : KeyBindings())
        if (virtualKey >= k.first && virtualKey <= k.last) return k.action;
    return KeyAction::None;
}

const std::vector<MouseBinding>& MouseBindings() {
    using I = MouseInput;
    using M = Modifier;
    using V = ViewKind;
    using A = MouseAction;
    // Order matters here because MouseActionFor stops at the first match; e.g. the middle button
    // with no modifier pans in an axis view but turns the model in the 3D view.
    static const std::vector<MouseBinding> table = {
        {I::Left, M::None, V::Turning, A::Edit,
         "Click selects or deselects; a drag from empty space selects a rectangle; with Add "
         "Triangles on, three picked points make a triangle"},
        {I::Left, M::None, V::Axis, A::Edit,
         "Drag moves the selected points; with Add Points on, a click adds a point; in Edit "
         "Texture the top-left view drags texture corners"},
        {I::Left, M::Ctrl, V::Turning, A::Turn, "Drag turns the model"},
        {I::Left, M::Shift, V::Any, A::Pan, "Drag pans the view"},
        {I::Middle, M::Shift, V::Any, A::Pan, "Drag pans the view"},
        {I::Middle, M::None, V::Turning, A::Turn, "Drag turns the model"},
        {I::Middle, M::None, V::Axis, A::Pan, "Drag pans the view"},
        {I::Wheel, M::None, V::Any, A::ZoomAtCursor,
         "Zooms towards the point under the cursor"},
        {I::Right, M::None, V::Any, A::ContextMenu, "Opens the view's menu"},
    };
    return table;
}

MouseAction MouseActionFor(MouseInput input, Modifier modifier, bool turningView) {
    // A view that is not turning counts as an axis view; e.g. Left with Ctrl in an axis view
    // matches no row and gives None.
    const ViewKind kind = turningView ? ViewKind::Turning : ViewKind::Axis;
    for (const MouseBinding& b : MouseBindings())
        if (b.input == input && b.modifier == modifier && (b.where == ViewKind::Any || b.where == kind))
            return b.action;
    return MouseAction::None;
}

namespace {

// A menu label as the user reads it: no mnemonic marks, no shortcut column.
std::string PlainLabel(std::string_view label) {
    // Without a tab, find returns npos and the whole label is kept; "&Save\tCtrl+S" becomes
    // "Save".
    label = label.substr(0, label.find('\t'));
    std::string out;
    for (char c : label)
        if (c != '&') out += c;
    return out;
}

// The search is depth-first: a popup's own id is skipped, but its children are still searched. A
// match whose plain label is empty looks the same as no match, so the search goes on past it.
std::string CommandLabel(const std::vector<MenuItem>& items, int id) {
    for (const MenuItem& item : items) {
        if (item.id == id && !item.IsPopup()) return PlainLabel(item.label);
        const std::string inner = CommandLabel(item.children, id);
        if (!inner.empty()) return inner;
    }
    return {};
}

std::string MouseName(const MouseBinding& b) {
    // These arrays are indexed by the enums' values, so they must keep the order of MouseInput,
    // Modifier and ViewKind. For example, Shift, Middle and Any give "Shift+Middle button".
    static constexpr std::string_view kInputs[] = {"Left button", "Middle button", "Right button",
                                                   "Wheel"};
    static constexpr std::string_view kModifiers[] = {"", "Ctrl+", "Shift+"};
    static constexpr std::string_view kWhere[] = {", side views", ", 3D view", ""};
    return std::string(kModifiers[static_cast<int>(b.modifier)]) +
           std::string(kInputs[static_cast<int>(b.input)]) +
           std::string(kWhere[static_cast<int>(b.where)]);
}

// Each line is two spaces, the name, an em dash between spaces, the description and a newline.
void Line(std::string& out, std::string_view name, std::string_view what) {
    out += "  ";
    out += name;
    out += "  \u2014  ";
    out += what;
    out += '\n';
}

}  // namespace

std::string KeysAndMouseText() {
    std::string out = "Menu keys\n";
    for (const Accelerator& a : Accelerators())
        Line(out, KeyText(a), CommandLabel(MainMenu(), a.command));
    out += "\nKeys in the view under the cursor\n";
    for (const KeyBinding& k : KeyBindings()) Line(out, k.keyName, k.what);
    out += "\nMouse\n";
    for (const MouseBinding& b : MouseBindings()) Line(out, MouseName(b), b.what);
    return out;
}

std::string AboutText(std::string_view toolkitVersion) {
    std::string out = std::string(kCreditLine) + "\n\nA desktop editor for textured triangle meshes.\n\n";
    out += "Built with:\n";
    // An unknown toolkit version is shown as 6.
    out += "  Qt " + (toolkitVersion.empty() ? std::string("6") : std::string(toolkitVersion)) +
           " \u2014 GNU LGPL version 3\n";
    out += "  tinygltf \u2014 MIT licence\n";
    out += "  stb_image and stb_image_write (through tinygltf) \u2014 MIT licence or public domain\n";
    out += "  nlohmann json (through tinygltf) \u2014 MIT licence\n";
    out += "  Open Asset Import Library (assimp) \u2014 BSD 3-Clause licence\n";
    out += "  OpenGL through Mesa or the system's driver\n";
    return out;
}

}  // namespace res
