#include "edit/texture_remap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "edit/undo.h"
#include "resources/resources.h"

namespace {

// Selected triangles below the model's count, ascending.
std::vector<size_t> SelectedTriangles(EditorState& s) {
    s.GrowStates();
    std::vector<size_t> out;
    const size_t n = std::min(s.workingModel.triangles.size(), s.triangleState.size());
    for (size_t t = 0; t < n; ++t)
        if (IsSelected(s.triangleState[t])) out.push_back(t);
    return out;
}

// Mean of every corner of every listed triangle, a shared point counted once per triangle.
void Centre(const CKestruneModel& m, const std::vector<size_t>& tris, double c[3]) {
    double sum[3] = {0, 0, 0};
    for (size_t t : tris)
        for (int k = 0; k < 3; ++k) {
            const Vec3 p = m.Triangle_Get_Corner(static_cast<int>(t), k);
            sum[0] += p.x;
            sum[1] += p.y;
            sum[2] += p.z;
        }
    const double count = 3.0 * static_cast<double>(tris.size());
    for (int a = 0; a < 3; ++a) c[a] = sum[a] / count;
}

double Axis(const Vec3& p, int a) { return a == 0 ? p.x : a == 1 ? p.y : p.z; }

// An extent of 0 (every corner on one value) maps that coordinate to the middle.
float Project(double offset, double extent) {
    return extent == 0.0 ? 0.5f : static_cast<float>(offset / extent + 0.5);
}

void WriteUV(EditorState& s, size_t t, int k, float u, float v) {
    s.workingModel.triangles[t].uv[k] = Vec3(u, v, 0.0f);
    if (t < s.displayModel.triangles.size()) s.displayModel.triangles[t].uv[k] = Vec3(u, v, 0.0f);
}

}  // namespace

void RemapTexturePlanar(EditorState& state, int mode) {
    static constexpr int kAxes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    if (mode < 0 || mode > 2) return;
    const std::vector<size_t> tris = SelectedTriangles(state);
    if (tris.empty()) return;
    const CKestruneModel& m = state.workingModel;
    double c[3];
    Centre(m, tris, c);

    double extent[3] = {0, 0, 0};
    for (size_t t : tris)
        for (int k = 0; k < 3; ++k) {
            const Vec3 p = m.Triangle_Get_Corner(static_cast<int>(t), k);
            for (int a = 0; a < 3; ++a)
                extent[a] = std::max(extent[a], 2.0 * std::fabs(Axis(p, a) - c[a]));
        }

    const int ua = kAxes[mode][0], va = kAxes[mode][1];
    for (size_t t : tris)
        for (int k = 0; k < 3; ++k) {
            const Vec3 p = m.Triangle_Get_Corner(static_cast<int>(t), k);
            WriteUV(state, t, k, Project(Axis(p, ua) - c[ua], extent[ua]),
                    Project(Axis(p, va) - c[va], extent[va]));
        }
    state.MarkChanged();
}

// Wraps the selection around the Z axis through its centre.
void RemapTextureSide(EditorState& state) {
    const std::vector<size_t> tris = SelectedTriangles(state);
    if (tris.empty()) return;
    const CKestruneModel& m = state.workingModel;
    double c[3];
    Centre(m, tris, c);

    auto radius = [&](const Vec3& p) { return std::hypot(p.x - c[0], p.y - c[1]); };
    double rMax = 0.0, zMax = 0.0;
    for (size_t t : tris)
        for (int k = 0; k < 3; ++k) {
            const Vec3 p = m.Triangle_Get_Corner(static_cast<int>(t), k);
            rMax = std::max(rMax, radius(p));
            zMax = std::max(zMax, std::fabs(static_cast<double>(p.z)));
        }
    const double R = 2.0 * rMax;

    for (size_t t : tris)
        for (int k = 0; k < 3; ++k) {
            const Vec3 p = m.Triangle_Get_Corner(static_cast<int>(t), k);
            const double r = radius(p);
            const bool front = (p.x - c[0]) + (p.y - c[1]) >= 0.0;
            const float u = Project(front ? r : -r, R);
            // Zmax is measured from 0 and not doubled, so v spans half the unit square per side.
            const float v = zMax == 0.0 ? 0.5f : static_cast<float>((p.z - c[2]) / zMax + 0.5);
            WriteUV(state, t, k, u, v);
        }
    state.MarkChanged();
}

void OnRemapTexture(EditorContext& ctx, int commandId) {
    int mode;
    switch (commandId) {
        case res::ID_REMAP_XY:
            mode = 0;
            break;
        case res::ID_REMAP_YZ:
            mode = 1;
            break;  // "(Y Z)" maps u from X, v from Z
        case res::ID_REMAP_XZ:
            mode = 2;
            break;  // "(X Z)" maps u from Y, v from Z
        case res::ID_REMAP_SIDE:
            mode = 3;
            break;
        default:
            return;
    }
    PushUndoSnapshot(ctx.state);
    if (mode == 3)
        RemapTextureSide(ctx.state);
    else
        RemapTexturePlanar(ctx.state, mode);
}

void ToggleEditTexture(EditorContext& ctx) {
    EditorState& s = ctx.state;
    ViewportState& view = s.viewports[TopLeft];
    // Only turning the mode on needs a texture: once the last one is removed while the mode is
    // on, the toggle must still be able to leave it.
    if (s.editTextureMode == 0 && ctx.engine.Texture_Count() == 0) return;
    if (s.editTextureMode == 0) {
        s.savedZoom = view.zoom;
        s.editTextureMode = 1;
        s.viewports[BottomRight].showTriangles = 1;
        // The unit square spans 400/405 of the shorter side. An empty drawing area (minimised
        // window) keeps the zoom rather than making it infinite.
        const float w = s.viewports[Window].right;
        const float h = s.viewports[Window].bottom;
        const float side = w > h ? h : w;
        if (side > 0.0f) view.zoom = 405.0f / side;
    } else {
        s.editTextureMode = 0;
        view.zoom = s.savedZoom;
    }
}

bool DragTextureCorners(EditorState& state, const FrameCursor& cursor) {
    const std::vector<size_t> tris = SelectedTriangles(state);
    CKestruneModel& m = state.workingModel;
    const Vec3& at = state.viewports[TopLeft].cursorModel;
    const float tu = at.x + 0.5f;
    const float tv = at.y + 0.5f;
    const float du = cursor.cursorDelta.x * 0.005f;
    const float dv = cursor.cursorDelta.y * 0.005f;

    // Every corner within the grab box moves; each corner is tested on its own value before the
    // move.
    bool moved = false;
    for (size_t t : tris)
        for (Vec3& uv : m.triangles[t].uv) {
            if (tu - 0.015f <= uv.x && uv.x <= tu + 0.015f && tv - 0.015f <= uv.y &&
                uv.y <= tv + 0.015f) {
                uv.x += du;
                uv.y += dv;
                moved = true;
            }
        }
    if (moved) return du != 0.0f || dv != 0.0f;
    // Grabbed beside every corner: the whole selected layout moves.
    for (size_t t : tris)
        for (Vec3& uv : m.triangles[t].uv) {
            uv.x += du;
            uv.y += dv;
        }
    return !tris.empty() && (du != 0.0f || dv != 0.0f);
}
