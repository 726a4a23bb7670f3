#include "render/partial_redraw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/corners.h"
#include "render/batched_draw.h"
#include "render/marker_style.h"
#include "render/view_drawing.h"

namespace {

// More changed markers than this in one frame: drawing the views in full is about as cheap. The
// box merge and the search for markers reaching into each box grow faster than linearly with
// the count, so the bound stays low.
constexpr size_t kMaxRecoloured = 1024;
// A 6-pixel marker covers the pixels whose centres lie within 3 of its own: the box a changed
// marker is redrawn in, and how far outside a box another marker may lie and still reach into
// it, each with a pixel to spare for rounding.
constexpr int kBoxHalf = 4;
constexpr int kReach = 4;

// Window position of a model-space vertex under the current matrices and view rectangle.
struct Projector {
    double m[16];
    double x0, y0, w, h;
    Projector(const ViewRect& r) : x0(r.x0), y0(r.y0), w(r.x1 - r.x0), h(r.y1 - r.y0) {
        double mv[16], pr[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        for (int c = 0; c < 4; ++c)
            for (int r2 = 0; r2 < 4; ++r2) {
                double sum = 0;
                for (int k = 0; k < 4; ++k) sum += pr[k * 4 + r2] * mv[c * 4 + k];
                m[c * 4 + r2] = sum;
            }
    }
    void operator()(float px, float py, float pz, double& wx, double& wy) const {
        // The views' projections are orthographic: no division by w.
        const double cx = m[0] * px + m[4] * py + m[8] * pz + m[12];
        const double cy = m[1] * px + m[5] * py + m[9] * pz + m[13];
        wx = x0 + (cx + 1.0) * 0.5 * w;
        wy = y0 + (cy + 1.0) * 0.5 * h;
    }
};

struct Box {
    int x0, y0, x1, y1;  // inclusive pixels
};

}  // namespace

// Marker classes now against those the kept pictures show: the changed ones are listed; a
// marker that appears or disappears (hidden) needs the model under it, so all views redraw.
// Kinds of marker no view shows are only brought up to date (the hover marks triangle centres
// whether or not they are shown).
void CompareMarkers(FrameLayers& layers, const EditorState& s, LayeredFrame& f) {
    const size_t np = s.workingModel.points.size(), nt = s.workingModel.triangles.size();
    auto classOf = [](const std::vector<int32_t>& states, size_t k) {
        return MarkerClass(k < states.size() ? states[k] : Normal);
    };
    bool pointsShown = false, trianglesShown = false;
    for (int i = TopLeft; i <= BottomRight; ++i) {
        if (i == TopLeft && s.editTextureMode != 0) continue;
        pointsShown |= s.viewports[i].showPoints == 1 && s.checkMeshesMode == 0;
        trianglesShown |= s.viewports[i].showTriangles == 1 && s.checkMeshesMode == 0;
    }
    const bool comparable = layers.classesValid && layers.pointClasses.size() == np &&
                            layers.triangleClasses.size() == nt;
    if (!comparable) f.redrawAll = true;
    layers.pointClasses.resize(np);
    layers.triangleClasses.resize(nt);
    auto compare = [&](std::vector<uint8_t>& kept, const std::vector<int32_t>& states, size_t n,
                       bool shown, std::vector<uint32_t>& changed) {
        for (size_t k = 0; k < n; ++k) {
            const uint8_t now = classOf(states, k);
            const uint8_t was = kept[k];
            if (now == was) continue;
            kept[k] = now;
            if (!shown || f.redrawAll) continue;
            if (now == kMarkerHidden || was == kMarkerHidden) f.redrawAll = true;
            if (changed.size() <= kMaxRecoloured) changed.push_back(static_cast<uint32_t>(k));
        }
    };
    compare(layers.pointClasses, s.pointState, np, pointsShown, f.points);
    compare(layers.triangleClasses, s.triangleState, nt, trianglesShown, f.triangles);
    if (f.points.size() + f.triangles.size() > kMaxRecoloured) f.redrawAll = true;
    layers.classesValid = true;
}

// Redraws, on the kept picture just copied back, the markers whose colour changed. Each changed
// marker's box is redrawn with the scissor on it: every marker that reaches into the box, in
// the order the full drawing uses, with the depth test against the kept depth. Exactly the
// fragments that won there before win again, now in their new colours. False when nothing in
// this view changed.
bool RecolourMarkers(const FrameDescription& ctx, const CKestruneModel& model, int index, bool mirrorY,
                     const LayeredFrame& f, const ViewRect& rect, std::vector<ViewRect>& redrawn) {
    const EditorState& s = ctx.state;
    const ViewportState& v = s.viewports[index];
    const bool points = v.showPoints == 1 && s.checkMeshesMode == 0;
    const bool triangles = v.showTriangles == 1 && s.checkMeshesMode == 0;
    if ((!points || f.points.empty()) && (!triangles || f.triangles.empty())) return false;

    const Projector project(rect);
    const float ySign = mirrorY ? -1.0f : 1.0f;
    auto pointAt = [&](uint32_t k, double& x, double& y) {
        const Vec3& p = model.points[k].position;
        project(p.x, ySign * p.y, p.z, x, y);
    };
    auto centreAt = [&](uint32_t k, double& x, double& y) {
        const Vec3& c = model.triangles[k].center;
        project(c.x, c.y, c.z, x, y);
    };

    std::vector<Box> boxes;
    auto addBox = [&](double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        const double fx = std::floor(x), fy = std::floor(y);
        if (fx < rect.x0 - kReach || fx > rect.x1 + kReach || fy < rect.y0 - kReach ||
            fy > rect.y1 + kReach)
            return;
        Box b{static_cast<int>(fx) - kBoxHalf, static_cast<int>(fy) - kBoxHalf,
              static_cast<int>(fx) + kBoxHalf, static_cast<int>(fy) + kBoxHalf};
        b.x0 = std::max(b.x0, rect.x0);
        b.y0 = std::max(b.y0, rect.y0);
        b.x1 = std::min(b.x1, rect.x1 - 1);
        b.y1 = std::min(b.y1, rect.y1 - 1);
        if (b.x0 <= b.x1 && b.y0 <= b.y1) boxes.push_back(b);
    };
    double x, y;
    if (points)
        for (uint32_t k : f.points)
            if (k < model.points.size()) {
                pointAt(k, x, y);
                addBox(x, y);
            }
    if (triangles)
        for (uint32_t k : f.triangles)
            if (k < model.triangles.size()) {
                centreAt(k, x, y);
                addBox(x, y);
            }
    if (boxes.empty()) return false;
    // Boxes that overlap or touch are redrawn as one: each pixel then sees its markers once.
    // A hover over a dense mesh changes hundreds of neighbouring markers; they become a few boxes.
    {
        auto touch = [](const Box& a, const Box& b) {
            return a.x0 <= b.x1 + 1 && b.x0 <= a.x1 + 1 && a.y0 <= b.y1 + 1 && b.y0 <= a.y1 + 1;
        };
        std::vector<Box> merged;
        for (Box b : boxes) {
            for (size_t i = 0; i < merged.size();) {
                if (!touch(merged[i], b)) {
                    ++i;
                    continue;
                }
                const Box& m = merged[i];
                b = {std::min(b.x0, m.x0), std::min(b.y0, m.y0), std::max(b.x1, m.x1),
                     std::max(b.y1, m.y1)};
                merged[i] = merged.back();
                merged.pop_back();
                i = 0;  // the grown box may now touch one passed over
            }
            merged.push_back(b);
        }
        boxes.swap(merged);
    }
    // Cells of 16 pixels over the rectangle and the reach around it, marked where some box
    // could be touched: one pass over the markers finds the few that matter.
    constexpr int kCell = 16;
    const int gx0 = rect.x0 - kReach, gy0 = rect.y0 - kReach;
    const int cols = (rect.x1 - rect.x0 + 2 * kReach) / kCell + 1;
    const int rows = (rect.y1 - rect.y0 + 2 * kReach) / kCell + 1;
    std::vector<uint8_t> marked(static_cast<size_t>(cols) * rows, 0);
    for (const Box& b : boxes) {
        const int c0 = std::max(0, (b.x0 - kReach - gx0) / kCell);
        const int c1 = std::min(cols - 1, (b.x1 + 1 + kReach - gx0) / kCell);
        const int r0 = std::max(0, (b.y0 - kReach - gy0) / kCell);
        const int r1 = std::min(rows - 1, (b.y1 + 1 + kReach - gy0) / kCell);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) marked[static_cast<size_t>(r) * cols + c] = 1;
    }
    // Markers outside the boxes' common bounds and reach are passed over at once.
    double bx0 = rect.x1, by0 = rect.y1, bx1 = rect.x0, by1 = rect.y0;
    for (const Box& b : boxes) {
        bx0 = std::min<double>(bx0, b.x0 - kReach);
        by0 = std::min<double>(by0, b.y0 - kReach);
        bx1 = std::max<double>(bx1, b.x1 + 1 + kReach);
        by1 = std::max<double>(by1, b.y1 + 1 + kReach);
    }
    struct Candidate {
        uint32_t index;
        float x, y;
    };
    std::vector<Candidate> nearPoints, nearCentres;
    auto consider = [&](uint32_t k, double cx, double cy, std::vector<Candidate>& out) {
        if (!(cx >= bx0 && cx <= bx1 && cy >= by0 && cy <= by1)) return;
        const double c = std::floor((cx - gx0) / kCell), r = std::floor((cy - gy0) / kCell);
        if (c >= cols || r >= rows) return;
        if (marked[static_cast<size_t>(r) * cols + static_cast<size_t>(c)])
            out.push_back({k, static_cast<float>(cx), static_cast<float>(cy)});
    };
    const std::vector<int32_t>& ps = s.pointState;
    const std::vector<int32_t>& ts = s.triangleState;
    if (points)
        for (uint32_t k = 0, n = static_cast<uint32_t>(model.points.size()); k < n; ++k) {
            if (k < ps.size() && ps[k] == Hidden) continue;
            pointAt(k, x, y);
            consider(k, x, y, nearPoints);
        }
    if (triangles)
        for (uint32_t k = 0, n = static_cast<uint32_t>(model.triangles.size()); k < n; ++k) {
            if (k < ts.size() && ts[k] == Hidden) continue;
            centreAt(k, x, y);
            consider(k, x, y, nearCentres);
        }

    glPointSize(6.0f);
    glPolygonMode(GL_FRONT, GL_POINT);
    glPolygonMode(GL_BACK, GL_POINT);
    glDisable(GL_TEXTURE_2D);
    std::vector<uint32_t> boxPoints, boxCentres;
    auto reaches = [](const Candidate& c, const Box& b) {
        return c.x >= b.x0 - kReach && c.x <= b.x1 + 1 + kReach && c.y >= b.y0 - kReach &&
               c.y <= b.y1 + 1 + kReach;
    };
    for (const Box& b : boxes) {
        boxPoints.clear();
        boxCentres.clear();
        for (const Candidate& c : nearPoints)
            if (reaches(c, b)) boxPoints.push_back(c.index);
        for (const Candidate& c : nearCentres)
            if (reaches(c, b)) boxCentres.push_back(c.index);
        glScissor(b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1);
        BatchDrawMarkerSubset(model, ps, ts, boxPoints, boxCentres, mirrorY);
    }
    glScissor(rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0);
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for (const Box& b : boxes) redrawn.push_back({b.x0, b.y0, b.x1 + 1, b.y1 + 1});
    return true;
}

// Redraws, on the picture of a view just copied back, the box where the moved points and their
// triangles were when it was drawn and are now: cleared, then every triangle, edge and marker
// that reaches into it drawn from the kept buffers in the order of the full drawing, with the
// scissor on the box, so its pixels are those a full drawing would give. `moved` is false when
// the picture already shows the points where they are. False, with nothing drawn, when the box
// would cover more than half the view: the full drawing is then about as cheap.
bool PatchView(const FrameDescription& ctx, const CKestruneModel& model, int index, bool mirrorY, bool moved,
               const ViewRect& rect, KeptBuffers& kept, std::vector<ViewRect>& redrawn) {
    const EditorState& s = ctx.state;
    if (!moved) return true;
    const ViewportState& v = s.viewports[index];
    const KeptBuffers::Moves& moves = kept.LastMoves();
    const size_t np = model.points.size(), nt = model.triangles.size();
    const bool turned = &model == &s.displayModel;
    const Projector project(rect);
    const float ySign = mirrorY ? -1.0f : 1.0f;
    // Lines, faces and markers reach a marker's half-size past their points, with a pixel to
    // spare for rounding.
    constexpr int kMargin = kReach + 1;

    auto before = [&](size_t k) {
        if (k < moves.lo || k >= moves.hi) return model.points[k].position;
        const Vec3& was = moves.was[k - moves.lo];
        return turned ? CKestruneModel::Turned_Z_Then_X(was, s.workingModel.pivot,
                                                        s.displayRotation.y, s.displayRotation.x)
                      : was;
    };
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    bool finite = true;
    auto add = [&](const Vec3& p, float sign) {
        double x, y;
        project(p.x, sign * p.y, p.z, x, y);
        if (!std::isfinite(x) || !std::isfinite(y)) {
            finite = false;
            return;
        }
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    };
    for (size_t k = moves.lo; k < moves.hi && k < np; ++k) {
        add(before(k), ySign);
        add(model.points[k].position, ySign);
    }
    auto inRange = [np](int32_t c) { return c >= 0 && static_cast<size_t>(c) < np; };
    for (size_t i = 0; i < nt; ++i) {
        const int32_t* c = model.triangles[i].point_index;
        bool touched = false;
        for (int k = 0; k < 3; ++k)
            touched |= inRange(c[k]) && static_cast<size_t>(c[k]) >= moves.lo &&
                       static_cast<size_t>(c[k]) < moves.hi;
        if (!touched) continue;
        for (int k = 0; k < 3; ++k)
            if (inRange(c[k])) {
                add(before(static_cast<size_t>(c[k])), ySign);
                add(model.points[static_cast<size_t>(c[k])].position, ySign);
            }
    }
    // The working model's centres as the buffers hold them (never mirrored); the turned copy's
    // are made from its points, inside the triangles above.
    if (!turned)
        for (size_t i = moves.centresLo; i < moves.centresHi && i < nt; ++i) {
            add(moves.centresWere[i - moves.centresLo], 1.0f);
            add(model.triangles[i].center, 1.0f);
        }
    if (!finite) return false;
    if (x0 > x1) return true;  // nothing moved in this model
    ViewRect box{std::max(rect.x0, static_cast<int>(std::floor(x0)) - kMargin),
                 std::max(rect.y0, static_cast<int>(std::floor(y0)) - kMargin),
                 std::min(rect.x1, static_cast<int>(std::ceil(x1)) + kMargin + 1),
                 std::min(rect.y1, static_cast<int>(std::ceil(y1)) + kMargin + 1)};
    if (box.x0 >= box.x1 || box.y0 >= box.y1) return true;  // moved outside the view
    const double area = double(box.x1 - box.x0) * double(box.y1 - box.y0);
    if (area * 2.0 > double(rect.x1 - rect.x0) * double(rect.y1 - rect.y0)) return false;

    // What reaches into the box now: triangles by the bounds of their corners, markers by
    // their centres.
    const double rx0 = box.x0 - kMargin, ry0 = box.y0 - kMargin, rx1 = box.x1 + kMargin,
                 ry1 = box.y1 + kMargin;
    std::vector<float> xy(np * 2);
    for (size_t k = 0; k < np; ++k) {
        const Vec3& p = model.points[k].position;
        double x, y;
        project(p.x, ySign * p.y, p.z, x, y);
        xy[k * 2] = static_cast<float>(x);
        xy[k * 2 + 1] = static_cast<float>(y);
    }
    std::vector<uint32_t> triangles, points, centres;
    for (size_t i = 0; i < nt; ++i) {
        const int32_t* c = model.triangles[i].point_index;
        if (!CornersInRange(model.triangles[i], np)) continue;
        float tx0 = HUGE_VALF, ty0 = HUGE_VALF, tx1 = -HUGE_VALF, ty1 = -HUGE_VALF;
        bool nan = false;
        for (int k = 0; k < 3; ++k) {
            const float x = xy[static_cast<size_t>(c[k]) * 2],
                        y = xy[static_cast<size_t>(c[k]) * 2 + 1];
            nan |= !std::isfinite(x) || !std::isfinite(y);
            tx0 = std::min(tx0, x);
            ty0 = std::min(ty0, y);
            tx1 = std::max(tx1, x);
            ty1 = std::max(ty1, y);
        }
        if (nan || (tx1 >= rx0 && tx0 <= rx1 && ty1 >= ry0 && ty0 <= ry1))
            triangles.push_back(static_cast<uint32_t>(i));
    }
    const bool pointsShown = v.showPoints == 1 && s.checkMeshesMode == 0;
    const bool centresShown = v.showTriangles == 1 && s.checkMeshesMode == 0;
    if (pointsShown)
        for (size_t k = 0; k < np; ++k) {
            const float x = xy[k * 2], y = xy[k * 2 + 1];
            if (!std::isfinite(x) || !std::isfinite(y) ||
                (x >= rx0 && x <= rx1 && y >= ry0 && y <= ry1))
                points.push_back(static_cast<uint32_t>(k));
        }
    if (centresShown)
        for (size_t i = 0; i < nt; ++i) {
            const Vec3& c = model.triangles[i].center;
            double x, y;
            project(c.x, c.y, c.z, x, y);
            if (!std::isfinite(x) || !std::isfinite(y) ||
                (x >= rx0 && x <= rx1 && y >= ry0 && y <= ry1))
                centres.push_back(static_cast<uint32_t>(i));
        }

    glScissor(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    glClearColor(0.0f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    kept.Restrict(s.workingModel, triangles, points, centres);
    ModelByMode(ctx, model, index, DrawPath::Kept, mirrorY, &kept);
    PointMarkers(ctx, model, index, DrawPath::Kept, mirrorY, &kept);
    kept.Unrestrict();
    ScissorToView(s, index);
    redrawn.push_back(box);
    return true;
}
