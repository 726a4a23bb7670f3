/*
 * Holds the editor's menu bar, keyboard shortcuts, status-bar hints, string table, dialog layouts
 * and mesh command messages as constant data. Each table-returning function builds its table in a
 * function-local static on the first call and returns a reference that stays valid for the rest of
 * the program. The command ids from the header tie the tables together: one id labels a menu
 * entry, can be the target of an accelerator and keys its status tip. A new command therefore
 * needs an entry in each table where it should appear. Lookups by id return an empty string_view
 * when nothing matches.
 */
#include "resources/resources.h"

namespace res {

// Each entry is aggregate-initialised as {label, id, children}. An empty {} has an empty label, id
// 0 and no children, so IsSeparator() is true for it. Popups carry id 0 and a non-empty child
// list. Add Points and Add Triangles appear under both Edit and Tools with the same ids, so either
// entry sends the same command.
const std::vector<MenuItem>& MainMenu() {
    // A function-local static is initialised once, on the first call, and C++ makes that
    // initialisation thread-safe. The "\t" in a label separates the shown text from its shortcut
    // hint. The hint is only text, and the Accelerators table must be kept in step with it
    // separately. "About " VX_PRODUCT_NAME only compiles if the macro expands to a string literal,
    // because the two are joined by adjacent-literal concatenation.
    static const std::vector<MenuItem> menu = {
        {"&File",
         0,
         {{"&New\tCtrl+N", ID_FILE_NEW, {}},
          {"&Open\tCtrl+O", ID_FILE_OPEN, {}},
          {},
          {"&Save\tCtrl+S", ID_FILE_SAVE, {}},
          {"Save &As\tCtrl+A", ID_FILE_SAVE_AS, {}},
          {"&Import...\tCtrl+I", ID_FILE_IMPORT, {}},
          {"E&xport...\tCtrl+Shift+E", ID_FILE_EXPORT, {}},
          {},
          // Labelled with the files themselves at run time; unused entries are hidden.
          {"Recent &Files",
           0,
           {{"&1", ID_RECENT_FILE_1, {}},
            {"&2", ID_RECENT_FILE_1 + 1, {}},
            {"&3", ID_RECENT_FILE_1 + 2, {}},
            {"&4", ID_RECENT_FILE_1 + 3, {}},
            {"&5", ID_RECENT_FILE_1 + 4, {}},
            {"&6", ID_RECENT_FILE_1 + 5, {}},
            {"&7", ID_RECENT_FILE_1 + 6, {}},
            {"&8", ID_RECENT_FILE_1 + 7, {}}}},
          {},
          {"Exit\tCtrl+Q", ID_EXIT, {}}}},
        {"&Edit",
         0,
         {{"Info", ID_INFO, {}},
          {"Check Meshes", ID_CHECK_MESHES, {}},
          {"Remove Duplicates", ID_REMOVE_DUPLICATES, {}},
          {"Reverse Triangles", ID_REVERSE_TRIANGLES, {}},
          {},
          {"&Edit Point\tCtrl+E", ID_EDIT_POINT, {}},
          {"Extrude Points", ID_EXTRUDE_POINTS, {}},
          {"Scale Points", ID_SCALE_POINTS, {}},
          {},
          {"Add Points", ID_ADD_POINTS, {}},
          {"Add Triangles", ID_ADD_TRIANGLES, {}},
          {"&Hide\tCtrl+H", ID_HIDE, {}},
          {"Unhide &All\tCtrl+U", ID_UNHIDE_ALL, {}},
          {"&Undo\tCtrl+Z", ID_UNDO, {}},
          {"&Redo\tCtrl+Y", ID_REDO, {}},
          {},
          {"Select All\tCtrl+Shift+A", ID_SELECT_ALL, {}},
          {"Select None\tCtrl+D", ID_SELECT_NONE, {}},
          {"Invert Selection\tCtrl+Shift+I", ID_INVERT_SELECTION, {}},
          {"Delete\tDel", ID_DELETE, {}},
          {},
          {"&Transform...\tCtrl+Shift+T", ID_TRANSFORM, {}}}},
        {"&Mesh",
         0,
         {{"Weld Selected", ID_WELD_SELECTED, {}},
          {"Weld by Distance\u2026", ID_WELD_BY_DISTANCE, {}},
          {},
          {"Mirror X", ID_MIRROR_X, {}},
          {"Mirror Y", ID_MIRROR_Y, {}},
          {"Mirror Z", ID_MIRROR_Z, {}},
          {"Duplicate\tCtrl+Shift+D", ID_DUPLICATE, {}},
          {},
          {"Extrude Faces", ID_EXTRUDE_FACES, {}},
          {"Subdivide", ID_SUBDIVIDE, {}},
          {"Make Triangle", ID_MAKE_TRIANGLE, {}},
          {},
          {"Flip Normals", ID_FLIP_NORMALS, {}},
          {"Make Normals Consistent", ID_MAKE_NORMALS_CONSISTENT, {}},
          {"Delete Loose Points", ID_DELETE_LOOSE_POINTS, {}}}},
        {"&Texture",
         0,
         {{"&Edit Texture\tCtrl+T", ID_EDIT_TEXTURE, {}},
          {"Load Texture", ID_LOAD_TEXTURE, {}},
          {"Set Texture",
           0,
           {{"Not Loaded", 136, {}},
            {"Not Loaded", 137, {}},
            {"Not Loaded", 138, {}},
            {"Not Loaded", 139, {}},
            {"Not Loaded", 140, {}}}},
          {"Remove Texture",
           0,
           {{"Not Loaded", 141, {}},
            {"Not Loaded", 142, {}},
            {"Not Loaded", 143, {}},
            {"Not Loaded", 144, {}},
            {"Not Loaded", 145, {}}}},
          {},
          {"Remap Texture (X Y)", ID_REMAP_XY, {}},
          {"Remap Texture (X Z)", ID_REMAP_XZ, {}},
          {"Remap Texture (Y Z)", ID_REMAP_YZ, {}},
          {"Remap Texture (Side)", ID_REMAP_SIDE, {}}}},
        {"&View",
         0,
         {{"Top Left",
           0,
           {{"Wireframe", ID_TL_WIREFRAME, {}},
            {"Flat", ID_TL_FLAT, {}},
            {"Texture", ID_TL_TEXTURE, {}}}},
          {"Top Right",
           0,
           {{"Wireframe", ID_TR_WIREFRAME, {}},
            {"Flat", ID_TR_FLAT, {}},
            {"Texture", ID_TR_TEXTURE, {}}}},
          {"Bottom Left",
           0,
           {{"Wireframe", ID_BL_WIREFRAME, {}},
            {"Flat", ID_BL_FLAT, {}},
            {"Texture", ID_BL_TEXTURE, {}}}},
          {"Bottom Right",
           0,
           {{"Wireframe", ID_BR_WIREFRAME, {}},
            {"Flat", ID_BR_FLAT, {}},
            {"Texture", ID_BR_TEXTURE, {}},
            {},
            {"Show Points", ID_BR_SHOW_POINTS, {}},
            {"Show Triangles", ID_BR_SHOW_TRIANGLES, {}}}},
          {},
          {"Frame All\tHome", ID_FRAME_ALL, {}},
          {"Frame Selected\tNum .", ID_FRAME_SELECTED, {}}}},
        {"T&ools",
         0,
         {{"&Select\tQ", ID_TOOL_SELECT, {}},
          {"&Move\tW", ID_TOOL_MOVE, {}},
          {"&Rotate\tE", ID_TOOL_ROTATE, {}},
          {"S&cale\tR", ID_TOOL_SCALE, {}},
          {},
          {"Add &Points", ID_ADD_POINTS, {}},
          {"Add &Triangles", ID_ADD_TRIANGLES, {}},
          {},
          {"Select P&oints", ID_ELEMENTS_POINTS, {}},
          {"Select Tri&angles", ID_ELEMENTS_TRIANGLES, {}},
          {},
          {"Pivot at Selection &Centre", ID_PIVOT_CENTRE, {}},
          {"Pivot at Model &Origin", ID_PIVOT_ORIGIN, {}}}},
        {"&Help",
         0,
         {{"Keys and Mouse\u2026", ID_HELP_KEYS, {}},
          {"About " VX_PRODUCT_NAME, ID_ABOUT, {}}}},
    };
    // Callers get a reference to the single static vector; no copy is made per call.
    return menu;
}

// Each entry is (letter, command, shift), always with Ctrl held. A letter may appear twice if the
// shift flag differs. For example, 'Z' alone gives Undo and 'Z' with shift gives Redo, alongside
// Ctrl+Y. 'E', 'A', 'I', 'T' and 'D' likewise each map to two commands.
const std::vector<Accelerator>& Accelerators() {
    // This table holds only Ctrl and Ctrl+Shift letters. The other hints written in menu labels
    // (Del, Home, Num ., and the bare tool letters Q/W/E/R) have no entry here.
    static const std::vector<Accelerator> table = {
        {'E', ID_EDIT_POINT}, {'H', ID_HIDE},      {'U', ID_UNHIDE_ALL},
        {'N', ID_FILE_NEW},   {'O', ID_FILE_OPEN}, {'S', ID_FILE_SAVE},
        {'A', ID_FILE_SAVE_AS}, {'T', ID_EDIT_TEXTURE}, {'Z', ID_UNDO},
        {'Y', ID_REDO},       {'Z', ID_REDO, true}, {'I', ID_FILE_IMPORT},
        {'E', ID_FILE_EXPORT, true},  {'Q', ID_EXIT},
        // Beyond the letters above: Ctrl+A stays Save As and Ctrl+I Import.
        {'A', ID_SELECT_ALL, true}, {'D', ID_SELECT_NONE}, {'I', ID_INVERT_SELECTION, true},
        {'T', ID_TRANSFORM, true},
        {'D', ID_DUPLICATE, true},
    };
    // Returns a reference to the static table, built on the first call.
    return table;
}

// Builds the prefix from the shift flag and appends the key as one character. {'Z', ID_REDO, true}
// gives "Ctrl+Shift+Z", and {'Q', ID_EXIT} gives "Ctrl+Q".
std::string KeyText(const Accelerator& accelerator) {
    return std::string(accelerator.shift ? "Ctrl+Shift+" : "Ctrl+") + accelerator.key;
}

// The status-bar hint for a command id. The numbered ranges (recent files, Set Texture, Remove
// Texture) are tested before the table search, because their per-slot ids have no entries in
// kTips. Separators and popups pass id 0, which matches nothing and yields an empty view.
std::string_view StatusTip(int id) {
    // A local pair type, so the table can be a constexpr array with no header declaration.
    struct Tip {
        int id;
        std::string_view text;
    };
    // The texts are string literals with static storage, so the returned string_view never
    // dangles. The four views of each render mode share one text, because the hint does not depend
    // on which view the entry belongs to.
    static constexpr Tip kTips[] = {
        {ID_FILE_NEW, "Start an empty model"},
        {ID_FILE_OPEN, "Open a model file (.dat)"},
        {ID_FILE_SAVE, "Save the model to its file"},
        {ID_FILE_SAVE_AS, "Save the model under a new name"},
        {ID_FILE_IMPORT, "Read a model from OBJ, glTF, STL, PLY or another format"},
        {ID_FILE_EXPORT, "Write the model as OBJ, glTF, GLB, STL or PLY"},
        {ID_EXIT, "Quit the editor"},
        {ID_INFO, "Show how many points and triangles the model has"},
        {ID_CHECK_MESHES, "Show one triangle group at a time; the digit keys choose it"},
        {ID_REMOVE_DUPLICATES, "Merge points that lie at the same place"},
        {ID_REVERSE_TRIANGLES, "Turn the selected triangles to face the other way"},
        {ID_EDIT_POINT, "Type the coordinates of the selected point"},
        {ID_EXTRUDE_POINTS, "Copy the selected points and join them to the originals"},
        {ID_SCALE_POINTS, "Scale the selected points about the origin"},
        {ID_ADD_POINTS, "Mode: a left click in a side view adds a point"},
        {ID_ADD_TRIANGLES, "Mode: pick three points in the 3D view to make a triangle"},
        {ID_HIDE, "Hide the selected points and triangles"},
        {ID_UNHIDE_ALL, "Show every hidden point and triangle again"},
        {ID_UNDO, "Take back the last change"},
        {ID_REDO, "Do again what Undo took back"},
        {ID_SELECT_ALL, "Select every visible point and triangle"},
        {ID_SELECT_NONE, "Clear the selection"},
        {ID_INVERT_SELECTION, "Select what is not selected, and the other way round"},
        {ID_DELETE, "Delete the selected points (with their triangles) and triangles"},
        {ID_EDIT_TEXTURE, "Mode: the top-left view shows the texture to place the selection on"},
        {ID_LOAD_TEXTURE, "Load an image as a texture"},
        {ID_REMAP_XY, "Project the texture onto the selected triangles along Z"},
        {ID_REMAP_XZ, "Project the texture onto the selected triangles along X"},
        {ID_REMAP_YZ, "Project the texture onto the selected triangles along Y"},
        {ID_REMAP_SIDE, "Wrap the texture around the selected triangles"},
        {ID_TL_WIREFRAME, "Draw this view as edges only"},
        {ID_TR_WIREFRAME, "Draw this view as edges only"},
        {ID_BL_WIREFRAME, "Draw this view as edges only"},
        {ID_BR_WIREFRAME, "Draw this view as edges only"},
        {ID_TL_FLAT, "Draw this view with plain faces"},
        {ID_TR_FLAT, "Draw this view with plain faces"},
        {ID_BL_FLAT, "Draw this view with plain faces"},
        {ID_BR_FLAT, "Draw this view with plain faces"},
        {ID_TL_TEXTURE, "Draw this view with textures"},
        {ID_TR_TEXTURE, "Draw this view with textures"},
        {ID_BL_TEXTURE, "Draw this view with textures"},
        {ID_BR_TEXTURE, "Draw this view with textures"},
        {ID_BR_SHOW_POINTS, "Show or hide the point markers in the 3D view"},
        {ID_BR_SHOW_TRIANGLES, "Show or hide the triangle markers in the 3D view"},
        {ID_FRAME_ALL, "Fit the whole model in every view"},
        {ID_FRAME_SELECTED, "Fit the selection in every view"},
        {ID_TRANSFORM, "Move, turn and scale the selection by typed values"},
        {ID_TOOL_SELECT, "Tool: click or drag a rectangle in any view to select"},
        {ID_TOOL_MOVE, "Tool: drag in a side view to move the selection"},
        {ID_TOOL_ROTATE, "Tool: drag in any view to turn the selection about the view's axis"},
        {ID_TOOL_SCALE, "Tool: drag in any view to scale the selection about its centre"},
        {ID_ELEMENTS_POINTS, "The Select tool takes points"},
        {ID_ELEMENTS_TRIANGLES, "The Select tool takes triangles"},
        {ID_PIVOT_CENTRE, "Rotate and Scale turn and scale about the selection's centre"},
        {ID_PIVOT_ORIGIN, "Rotate and Scale turn and scale about the model's origin"},
        {ID_HELP_KEYS, "List every key and mouse action"},
        {ID_ABOUT, "Version, libraries and licences"},
        {ID_WELD_SELECTED, "Merge the selected points into one at their centre"},
        {ID_WELD_BY_DISTANCE, "Merge points that lie within a distance of each other (the selected ones, or all)"},
        {ID_MIRROR_X, "Mirror the selection across X about its centre (nothing selected: the model about the origin)"},
        {ID_MIRROR_Y, "Mirror the selection across Y about its centre (nothing selected: the model about the origin)"},
        {ID_MIRROR_Z, "Mirror the selection across Z about its centre (nothing selected: the model about the origin)"},
        {ID_DUPLICATE, "Copy the selected points and triangles; the copy is selected"},
        {ID_EXTRUDE_FACES, "Move the selected triangles out along their normal and build walls to them"},
        {ID_SUBDIVIDE, "Split each selected triangle into four"},
        {ID_MAKE_TRIANGLE, "Make a triangle from the three selected points"},
        {ID_FLIP_NORMALS, "Turn the selected triangles (or all) to face the other way"},
        {ID_MAKE_NORMALS_CONSISTENT, "Turn the selected triangles (or all) to face one way, closed parts outward"},
        {ID_DELETE_LOOSE_POINTS, "Delete the points no triangle uses (the selected ones, or all)"},
    };
    // The range is ID_RECENT_FILE_1 to ID_RECENT_FILE_1 + kRecentFileCount - 1, that is 170 to
    // 177. For example, id 173 (the fourth recent file) returns this text.
    if (id >= ID_RECENT_FILE_1 && id < ID_RECENT_FILE_1 + kRecentFileCount)
        return "Open this recently used file";
    // The five Set Texture slots are 136 to 140. They are the same numbers the Texture menu writes
    // as literals for its "Not Loaded" entries.
    if (id >= ID_SET_TEXTURE_1 && id < ID_SET_TEXTURE_1 + 5)
        return "Put this texture on the selected triangles";
    // The five Remove Texture slots are 141 to 145, following directly after the Set Texture
    // slots.
    if (id >= ID_REMOVE_TEXTURE_1 && id < ID_REMOVE_TEXTURE_1 + 5) return "Unload this texture";
    // A linear scan over about seventy entries that returns the first match. An id listed twice
    // would show only its first text.
    for (const Tip& tip : kTips)
        if (tip.id == id) return tip.text;
    // An empty view means no hint, not an error.
    return {};
}

// Ids outside 1 to 3 return an empty view.
std::string_view String(int id) {
    switch (id) {
        case 1: return "Coordinates";
        case 2: return "Information goes here";
        // kCreditLine is joined at compile time from the product name, version and organisation
        // macros.
        case 3: return kCreditLine;
        default: return {};
    }
}

// The fields are resource name, title, font, point size, width and height, then the controls as
// {kind, id, x, y, w, h, text}, all in dialog units. OK uses id 1 and Cancel id 2 in every
// template here.
const DialogTemplate& EditPointDialog() {
    // There are three coordinate edits (ids 5, 6, 7) at x 14, 68 and 122, each 50 units wide. That
    // leaves a 4-unit gap between them: 14 + 50 = 64, and the next starts at 68. The buttons sit
    // at x 33 and 101 on the row below, at y 33.
    static const DialogTemplate t = {
        "EDIT_POINT", "Edit Point", "MS Sans Serif", 8, 186, 62,
        {{DialogControl::Edit, 5, 14, 14, 50, 14, ""},
         {DialogControl::Edit, 6, 68, 14, 50, 14, ""},
         {DialogControl::Edit, 7, 122, 14, 50, 14, ""},
         {DialogControl::DefaultButton, 1, 33, 33, 50, 14, "OK"},
         {DialogControl::Button, 2, 101, 33, 50, 14, "Cancel"}}};
    return t;
}

// This dialog uses the same 186 by 62 frame and button row as Edit Point, with one scale field.
const DialogTemplate& ScalePointsDialog() {
    // The single edit (id 8) is centred: x 68 plus half of 50 gives 93, which is half the width of
    // 186.
    static const DialogTemplate t = {
        "SCALE_POINTS", "Scale Points", "MS Sans Serif", 8, 186, 62,
        {{DialogControl::Edit, 8, 68, 14, 50, 14, ""},
         {DialogControl::DefaultButton, 1, 33, 33, 50, 14, "OK"},
         {DialogControl::Button, 2, 101, 33, 50, 14, "Cancel"}}};
    return t;
}

// The columns for X, Y and Z start at x 52, 104 and 156, 52 units apart. The last column ends at
// 156 + 48 = 204, inside the 212-unit width. The rows sit at y 18, 36, 54 and 72. Each row label
// is placed 2 units lower than its field. Labels have id 0. Choice 19 offers two pivots, and its
// field text is the chosen item's number.
const DialogTemplate& TransformDialog() {
    using C = DialogControl;
    // Tab order is template order: Move, Rotate and Scale X/Y/Z, then the pivot.
    static const DialogTemplate t = {
        "TRANSFORM", "Transform", "MS Sans Serif", 8, 212, 112,
        {{C::Label, 0, 52, 6, 46, 10, "X"},
         {C::Label, 0, 104, 6, 46, 10, "Y"},
         {C::Label, 0, 156, 6, 46, 10, "Z"},
         {C::Label, 0, 7, 20, 44, 10, "Move"},
         {C::Edit, 10, 52, 18, 48, 14, ""},
         {C::Edit, 11, 104, 18, 48, 14, ""},
         {C::Edit, 12, 156, 18, 48, 14, ""},
         {C::Label, 0, 7, 38, 44, 10, "Rotate (\u00b0)"},
         {C::Edit, 13, 52, 36, 48, 14, ""},
         {C::Edit, 14, 104, 36, 48, 14, ""},
         {C::Edit, 15, 156, 36, 48, 14, ""},
         {C::Label, 0, 7, 56, 44, 10, "Scale"},
         {C::Edit, 16, 52, 54, 48, 14, ""},
         {C::Edit, 17, 104, 54, 48, 14, ""},
         {C::Edit, 18, 156, 54, 48, 14, ""},
         {C::Label, 0, 7, 74, 44, 10, "Pivot"},
         {C::Choice, 19, 52, 72, 100, 14, "Selection centre|Model origin"},
         {C::DefaultButton, 1, 104, 92, 48, 14, "OK"},
         {C::Button, 2, 156, 92, 48, 14, "Cancel"}}};
    return t;
}

// This dialog has the same layout as Scale Points, but its one field uses kDistanceField. Code
// reading it can then use the same id as for Extrude Faces.
const DialogTemplate& WeldDistanceDialog() {
    static const DialogTemplate t = {
        "WELD_DISTANCE", "Weld by Distance", "MS Sans Serif", 8, 186, 62,
        {{DialogControl::Edit, kDistanceField, 68, 14, 50, 14, ""},
         {DialogControl::DefaultButton, 1, 33, 33, 50, 14, "OK"},
         {DialogControl::Button, 2, 101, 33, 50, 14, "Cancel"}}};
    return t;
}

// This layout is identical to Weld by Distance apart from the resource name and title. Each
// function keeps its own static template.
const DialogTemplate& ExtrudeFacesDialog() {
    static const DialogTemplate t = {
        "EXTRUDE_FACES", "Extrude Faces", "MS Sans Serif", 8, 186, 62,
        {{DialogControl::Edit, kDistanceField, 68, 14, 50, 14, ""},
         {DialogControl::DefaultButton, 1, 33, 33, 50, 14, "OK"},
         {DialogControl::Button, 2, 101, 33, 50, 14, "Cancel"}}};
    return t;
}

// The returned texts keep their "{n}", "{m}", "{d}" and "{axis}" placeholders. Replacing them is
// left to the calling command. The switch covers every MeshText enumerator, so a new enumerator
// needs a case here.
std::string_view MeshString(MeshText text) {
    switch (text) {
        case MeshText::Welded: return "Welded {n} points into one";
        case MeshText::WeldNeedsTwo: return "Select two or more points to weld";
        case MeshText::WeldedByDistance: return "Welded {n} points within {d}";
        case MeshText::NoneWithinDistance: return "No points lie within {d} of each other";
        case MeshText::NotADistance: return "The distance must be a number of 0 or more";
        case MeshText::MirroredSelection: return "Mirrored {n} points across {axis}";
        case MeshText::MirroredModel: return "Mirrored the model across {axis}";
        case MeshText::Duplicated: return "Duplicated {n} points and {m} triangles";
        case MeshText::DuplicateNeedsSelection: return "Select points or triangles to duplicate";
        case MeshText::Extruded: return "Extruded {n} triangles by {d}";
        case MeshText::ExtrudeNeedsTriangles: return "Select triangles to extrude";
        case MeshText::ExtrudeNoDirection: return "The selected triangles face no common direction";
        case MeshText::Subdivided: return "Subdivided {n} triangles";
        case MeshText::SubdivideNeedsTriangles: return "Select triangles to subdivide";
        case MeshText::MadeTriangle: return "Made triangle #{n}";
        case MeshText::MakeTriangleNeedsThree: return "Select exactly three points to make a triangle";
        case MeshText::MakeTriangleOnOneLine: return "The three points lie on one line";
        case MeshText::MakeTriangleExists: return "These three points already make a triangle";
        case MeshText::Flipped: return "Flipped {n} triangles";
        case MeshText::NothingToFlip: return "No triangles to flip";
        case MeshText::MadeConsistent: return "Turned {n} triangles to face like their neighbours";
        case MeshText::AlreadyConsistent: return "The triangles already face consistently";
        case MeshText::DeletedLoose: return "Deleted {n} loose points";
        case MeshText::NoLoosePoints: return "No loose points";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to MeshText. It
    // yields an empty view.
    return {};
}

}  // namespace res
