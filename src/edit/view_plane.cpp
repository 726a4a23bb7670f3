#include "edit/view_plane.h"

namespace {

Vec3 Turned(const EditorState& s, const Vec3& p, const Vec3& pivot) {
    return CKestruneModel::Turned_Z_Then_X(p, pivot, s.displayRotation.y, s.displayRotation.x);
}

// Row `r` of the 3D view's turn: the model direction that turns onto the screen axis r.
Vec3 TurnRow(const EditorState& s, int r) {
    const Vec3 origin;
    const Vec3 cols[3] = {Turned(s, Vec3(1, 0, 0), origin), Turned(s, Vec3(0, 1, 0), origin),
                          Turned(s, Vec3(0, 0, 1), origin)};
    auto pick = [r](const Vec3& v) { return r == 0 ? v.x : r == 1 ? v.y : v.z; };
    return Vec3(pick(cols[0]), pick(cols[1]), pick(cols[2]));
}

}  // namespace

Vec3 ViewPlanePoint(const EditorState& s, int view, const Vec3& p) {
    // The fixed views' camera turns (see the default view rotations); the bottom-left view
    // mirrors y first.
    switch (view) {
        case TopLeft: return Vec3(p.x, p.z, -p.y);
        case TopRight: return p;
        case BottomLeft: return Vec3(p.y, p.z, -p.x);
        default: return Turned(s, p, s.workingModel.pivot);
    }
}

Vec3 ViewAxis(const EditorState& s, int view) {
    switch (view) {
        case TopLeft: return Vec3(0, -1, 0);
        case TopRight: return Vec3(0, 0, 1);
        case BottomLeft: return Vec3(1, 0, 0);
        default: return TurnRow(s, 2);
    }
}

Vec3 ViewPlaneStep(const EditorState& s, int view, float dx, float dy) {
    switch (view) {
        case TopLeft: return Vec3(dx, 0, dy);
        case TopRight: return Vec3(dx, dy, 0);
        case BottomLeft: return Vec3(0, dx, dy);
        default: return TurnRow(s, 0).Times(dx).Plus(TurnRow(s, 1).Times(dy));
    }
}
