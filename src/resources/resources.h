#pragma once

// The program's resources as data: command ids, the main menu, accelerators, the string table
// and the dialog templates.

#include <string>
#include <string_view>
#include <vector>

#include "model/version.h"

namespace res {

enum Command : int {
    ID_ADD_POINTS = 101,
    ID_ADD_TRIANGLES = 102,
    ID_CHECK_MESHES = 103,
    ID_INFO = 104,
    ID_EDIT_POINT = 105,
    ID_EXTRUDE_POINTS = 107,
    ID_HIDE = 108,
    ID_REMOVE_DUPLICATES = 109,
    ID_REVERSE_TRIANGLES = 110,
    ID_SCALE_POINTS = 111,
    ID_UNDO = 112,
    ID_UNHIDE_ALL = 113,
    ID_REDO = 114,
    ID_FILE_NEW = 120,
    ID_FILE_OPEN = 121,
    ID_FILE_SAVE = 122,
    ID_FILE_SAVE_AS = 123,
    ID_EXIT = 124,
    ID_FILE_IMPORT = 125,
    ID_FILE_EXPORT = 126,
    ID_RECENT_FILE_1 = 170,  // .. 177
    ID_EDIT_TEXTURE = 130,
    ID_LOAD_TEXTURE = 131,
    ID_REMAP_SIDE = 132,
    ID_REMAP_XY = 133,
    ID_REMAP_XZ = 134,
    ID_REMAP_YZ = 135,
    ID_SET_TEXTURE_1 = 136,     // .. 140
    ID_REMOVE_TEXTURE_1 = 141,  // .. 145
    ID_BL_FLAT = 150,
    ID_BR_FLAT = 151,
    ID_TR_FLAT = 152,
    ID_TL_FLAT = 153,
    ID_BR_SHOW_POINTS = 154,
    ID_BR_SHOW_TRIANGLES = 155,
    ID_BL_TEXTURE = 156,
    ID_BR_TEXTURE = 157,
    ID_TR_TEXTURE = 158,
    ID_TL_TEXTURE = 159,
    ID_BL_WIREFRAME = 160,
    ID_BR_WIREFRAME = 161,
    ID_TR_WIREFRAME = 162,
    ID_TL_WIREFRAME = 163,
    ID_SELECT_ALL = 180,
    ID_SELECT_NONE = 181,
    ID_INVERT_SELECTION = 182,
    ID_DELETE = 183,
    ID_FRAME_ALL = 184,
    ID_FRAME_SELECTED = 185,
    ID_HELP_KEYS = 190,
    ID_ABOUT = 191,
    ID_TRANSFORM = 210,
    ID_TOOL_SELECT = 211,
    ID_TOOL_MOVE = 212,
    ID_TOOL_ROTATE = 213,
    ID_TOOL_SCALE = 214,
    ID_ELEMENTS_POINTS = 215,
    ID_ELEMENTS_TRIANGLES = 216,
    ID_PIVOT_CENTRE = 217,
    ID_PIVOT_ORIGIN = 218,
    ID_WELD_SELECTED = 220,
    ID_WELD_BY_DISTANCE = 221,
    ID_MIRROR_X = 222,
    ID_MIRROR_Y = 223,
    ID_MIRROR_Z = 224,
    ID_DUPLICATE = 225,
    ID_EXTRUDE_FACES = 226,
    ID_SUBDIVIDE = 227,
    ID_MAKE_TRIANGLE = 228,
    ID_FLIP_NORMALS = 229,
    ID_MAKE_NORMALS_CONSISTENT = 230,
    ID_DELETE_LOOSE_POINTS = 231,
};

inline constexpr int kRecentFileCount = 8;

inline constexpr int kMenuId = 11;
inline constexpr int kAcceleratorId = 11;
inline constexpr int kIconId = 10;

// A menu item: a command (id > 0), a separator (id 0, no children) or a popup (children).
struct MenuItem {
    std::string_view label;
    int id = 0;
    std::vector<MenuItem> children;
    bool IsSeparator() const { return id == 0 && children.empty() && label.empty(); }
    bool IsPopup() const { return !children.empty(); }
};

// The main menu bar: "File", "Edit", "Mesh", "Texture", "View", "Tools", "Help" in that order.
const std::vector<MenuItem>& MainMenu();

struct Accelerator {
    char key;  // virtual key of a letter, always with Ctrl
    int command;
    bool shift = false;  // Ctrl+Shift+key
};
const std::vector<Accelerator>& Accelerators();
// "Ctrl+Z", "Ctrl+Shift+E": how the menu and the help name an accelerator.
std::string KeyText(const Accelerator& accelerator);

// The status-bar hint of a menu command; empty for an id without one.
std::string_view StatusTip(int commandId);

// String table: 1 "Coordinates", 2 "Information goes here", 3 the credit line.
std::string_view String(int id);

inline constexpr std::string_view kProductName = VX_PRODUCT_NAME;
inline constexpr std::string_view kCreditLine = VX_PRODUCT_NAME " v" VX_VERSION " by " VX_ORGANIZATION;
inline constexpr std::string_view kInstanceLockName = "<Kestrune>This is Vexmora 3D<Kestrune>";

// Dialog templates, in dialog units.
struct DialogControl {
    // A Label shows its text; a Choice offers the '|'-separated items of its text, and its field
    // text is the chosen item's number.
    enum Kind { Edit, Button, DefaultButton, Label, Choice } kind;
    int id;
    int x, y, w, h;
    std::string_view text;
};
struct DialogTemplate {
    std::string_view resourceName;  // "EDIT_POINT"
    std::string_view title;         // "Edit Point"
    std::string_view fontName;
    int fontPoints;
    int width, height;
    std::vector<DialogControl> controls;
};
const DialogTemplate& EditPointDialog();
const DialogTemplate& ScalePointsDialog();
const DialogTemplate& TransformDialog();
// One distance field (id kDistanceField) with OK and Cancel.
inline constexpr int kDistanceField = 9;
const DialogTemplate& WeldDistanceDialog();
const DialogTemplate& ExtrudeFacesDialog();

// Status-bar texts of the Mesh commands; the command fills in "{n}" (a count), "{m}" (a
// second count), "{d}" (a distance) and "{axis}".
enum class MeshText {
    Welded,
    WeldNeedsTwo,
    WeldedByDistance,
    NoneWithinDistance,
    NotADistance,
    MirroredSelection,
    MirroredModel,
    Duplicated,
    DuplicateNeedsSelection,
    Extruded,
    ExtrudeNeedsTriangles,
    ExtrudeNoDirection,
    Subdivided,
    SubdivideNeedsTriangles,
    MadeTriangle,
    MakeTriangleNeedsThree,
    MakeTriangleOnOneLine,
    MakeTriangleExists,
    Flipped,
    NothingToFlip,
    MadeConsistent,
    AlreadyConsistent,
    DeletedLoose,
    NoLoosePoints,
};
std::string_view MeshString(MeshText text);

}  // namespace res
