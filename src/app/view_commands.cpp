/*
 * Maps each View menu identifier to a viewport and one of its fields through a fixed table, then
 * either applies the item or reports its check mark. Both entry points go through Find, so an
 * identifier outside the table is refused the same way by each. The render-mode items of one
 * viewport all write the same field, so at most one of them is ever checked. The two flag items
 * toggle instead.
 */
#include "app/view_commands.h"

#include "resources/resources.h"

namespace {

// Picks which ViewportState member an item reads and writes.
enum class Field { RenderMode, ShowPoints, ShowTriangles };

struct ViewItem {
    int id;
    // Index into state.viewports.
    int view;
    Field field;
    int32_t mode;  // the render mode the item selects; unused for the two flags
};

// The binding map: the identifiers are not in label order.
constexpr ViewItem kItems[] = {
    {res::ID_TL_WIREFRAME, TopLeft, Field::RenderMode, Wireframe},
    {res::ID_TL_FLAT, TopLeft, Field::RenderMode, Flat},
    {res::ID_TL_TEXTURE, TopLeft, Field::RenderMode, Texture},
    {res::ID_TR_WIREFRAME, TopRight, Field::RenderMode, Wireframe},
    {res::ID_TR_FLAT, TopRight, Field::RenderMode, Flat},
    {res::ID_TR_TEXTURE, TopRight, Field::RenderMode, Texture},
    {res::ID_BL_WIREFRAME, BottomLeft, Field::RenderMode, Wireframe},
    {res::ID_BL_FLAT, BottomLeft, Field::RenderMode, Flat},
    {res::ID_BL_TEXTURE, BottomLeft, Field::RenderMode, Texture},
    {res::ID_BR_WIREFRAME, BottomRight, Field::RenderMode, Wireframe},
    {res::ID_BR_FLAT, BottomRight, Field::RenderMode, Flat},
    {res::ID_BR_TEXTURE, BottomRight, Field::RenderMode, Texture},
    {res::ID_BR_SHOW_POINTS, BottomRight, Field::ShowPoints, 0},
    {res::ID_BR_SHOW_TRIANGLES, BottomRight, Field::ShowTriangles, 0},
};

// Linear search over the fourteen entries. The first match wins, so a repeated identifier would
// only ever reach its first entry.
const ViewItem* Find(int id) {
    for (const ViewItem& item : kItems)
        if (item.id == id) return &item;
    return nullptr;
}

}  // namespace

// One write per command: no undo snapshot, no log record, no repaint request.
bool OnViewCommand(EditorState& state, int id) {
    const ViewItem* item = Find(id);
    if (!item) return false;
    ViewportState& v = state.viewports[item->view];
    switch (item->field) {
        case Field::RenderMode: v.renderMode = item->mode; break;
        // Any nonzero value becomes 0 and zero becomes 1, so a flag stored as 2 still toggles off.
        case Field::ShowPoints: v.showPoints = v.showPoints == 0 ? 1 : 0; break;
        case Field::ShowTriangles: v.showTriangles = v.showTriangles == 0 ? 1 : 0; break;
    }
    return true;
}

int ViewCommandCheck(const EditorState& state, int id) {
    const ViewItem* item = Find(id);
    if (!item) return -1;
    const ViewportState& v = state.viewports[item->view];
    switch (item->field) {
        // If TopLeft's renderMode is Flat, ID_TL_FLAT checks 1 and ID_TL_WIREFRAME and
        // ID_TL_TEXTURE check 0, giving radio-style marks.
        case Field::RenderMode: return v.renderMode == item->mode ? 1 : 0;
        case Field::ShowPoints: return v.showPoints != 0 ? 1 : 0;
        case Field::ShowTriangles: return v.showTriangles != 0 ? 1 : 0;
    }
    return -1;
}
