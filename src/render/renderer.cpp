#include "render/renderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "render/batched_draw.h"
#include "render/frame_digest.h"
#include "render/frame_layers.h"
#include "render/kept_buffers.h"
#include "render/marker_style.h"
#include "render/viewports.h"
#include "engine/model_draw.h"
#include "model/corners.h"

namespace {

void SetPointColours(CKestruneModel& model, const Vec3& colour) {
    for (MeshPoint& p : model.points) p.color = colour;
}

void NegatePointY(CKestruneModel& model) {
    for (MeshPoint& p : model.points) p.position.y = -p.position.y;
}

inline int32_t StateAt(const std::vector<int32_t>& states, size_t i) {
    return i < states.size() ? states[i] : Normal;
}

void ApplyCamera(const ViewportState& v) {
    glTranslatef(v.pan.x, v.pan.y, 0.0f);
    glRotatef(v.rotation.y, 0.0f, 1.0f, 0.0f);
    glRotatef(v.rotation.x, 1.0f, 0.0f, 0.0f);
}

// Edges over filled faces are drawn a little nearer than the faces: two pixels' worth of model
// units, by a shift of the projection's depth. At equal depth the line's rounding and the face's
// would share the edge's pixels and the edge would come out dashed; a hidden edge stays hidden
// unless it lies within that distance behind a face. A shift of the projection moves every
// vertex alike whichever way it is sent, so every drawing path puts the same pixels.
void BeginEdges(const ViewportState& v) {
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The views' depth range is 2000 model units (near -1000, far 1000) over 2 in clip space.
    const double units = 2.0 * v.zoom / 200.0;
    glTranslated(0.0, 0.0, -units / 1000.0);
    glMultMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
}
void EndEdges() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// The selection tint: selected triangles filled once more, blended over what is drawn at the
// faces' own depth and writing none, so edges and markers drawn later are not hidden by it.
void BeginTint() {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDepthMask(GL_FALSE);
    glColor4fv(kSelectionTint);
}
void EndTint() {
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
}

bool AnySelectedPasses(const CKestruneModel& model, const TriangleFilter& filter) {
    for (size_t i = 0, n = std::min(model.triangles.size(), filter.states.size()); i < n; ++i)
        if (IsSelected(filter.states[i]) && filter.Passes(model.triangles[i], i)) return true;
    return false;
}

void DrawSelectionTint(const CKestruneModel& model, const TriangleFilter& filter, DrawPath path,
                       bool mirrorY) {
    if (!AnySelectedPasses(model, filter)) return;
    BeginTint();
    if (path != DrawPath::PerTriangle) {
        BatchDrawSelected(model, filter, filter.states, mirrorY);
    } else {
        glBegin(GL_TRIANGLES);
        const size_t np = model.points.size();
        for (size_t i = 0, n = model.triangles.size(); i < n; ++i) {
            const MeshTriangle& t = model.triangles[i];
            if (!IsSelected(StateAt(filter.states, i)) || !filter.Passes(t, i)) continue;
            if (!CornersInRange(t, np)) continue;
            for (int k = 0; k < 3; ++k) {
                const Vec3& p = model.points[static_cast<size_t>(t.point_index[k])].position;
                glVertex3f(p.x, p.y, p.z);
            }
        }
        glEnd();
    }
    EndTint();
}

// Each passing triangle on its own, as one Draw call.
void DrawEachTriangle(const FrameDescription& ctx, const CKestruneModel& model, const TriangleFilter& filter,
                      bool perTriangleTexture) {
    for (size_t i = 0, n = model.triangles.size(); i < n; ++i) {
        const MeshTriangle& t = model.triangles[i];
        if (!filter.Passes(t, i)) continue;
        Draw(model, static_cast<int>(i), -1, perTriangleTexture && t.texture != -1, ctx.engine);
    }
}

// The kept buffers this frame may draw `model` from: the working model's, which show the turned
// copy through the modelview; null when the frame has none or the model is another.
KeptBuffers* KeptFor(KeptBuffers* frameKept, const EditorState& s, const CKestruneModel& model,
                     DrawPath path) {
    if (path != DrawPath::Kept || !frameKept) return nullptr;
    return &model == &s.workingModel || &model == &s.displayModel ? frameKept : nullptr;
}

// The turned copy drawn from the working model: its turns about the pivot, as the copy makes
// them (Rotate_Z, then Rotate_X), in the modelview. The picking still uses the copy itself.
void KeptTransform(const EditorState& s, const CKestruneModel& model, bool mirrorY) {
    if (&model == &s.displayModel) {
        const Vec3& p = s.workingModel.pivot;
        glTranslatef(p.x, p.y, p.z);
        glRotatef(s.displayRotation.x, 1.0f, 0.0f, 0.0f);
        glRotatef(s.displayRotation.y, 0.0f, 0.0f, 1.0f);
        glTranslatef(-p.x, -p.y, -p.z);
    }
    if (mirrorY) glScalef(1.0f, -1.0f, 1.0f);
}

void KeptModelByMode(const FrameDescription& ctx, KeptBuffers& kept, const CKestruneModel& model,
                     int index, bool mirrorY) {
    const EditorState& s = ctx.state;
    const ViewportState& v = s.viewports[index];
    glPushMatrix();
    KeptTransform(s, model, mirrorY);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    auto colour = [](const Vec3& c) { glColor4f(c.x, c.y, c.z, 1.0f); };
    auto tint = [&kept] {
        if (!kept.AnySelected()) return;
        BeginTint();
        kept.DrawSelected();
        EndTint();
        glEnable(GL_BLEND);
    };
    if (v.renderMode == Flat || ctx.engine.Texture_Count() == 0) {
        // White front faces, grey back faces, the tint, then each edge once in black over all.
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        colour(s.colourWhite);
        kept.DrawFaces();
        glCullFace(GL_FRONT);
        colour(s.colourGrey);
        kept.DrawFaces();
        glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        tint();
        glDisable(GL_TEXTURE_2D);
        colour(s.colourBlack);
        BeginEdges(v);
        kept.DrawEdges();
        EndEdges();
    } else if (v.renderMode == Texture) {
        colour(s.colourWhite);
        kept.DrawTextured(ctx.engine);
        tint();
    } else {
        tint();
        glDisable(GL_TEXTURE_2D);
        colour(s.colourWhite);
        kept.DrawEdges();
    }
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glPopMatrix();
}

void ModelByMode(const FrameDescription& ctx, const CKestruneModel& model, int index, DrawPath path,
                 bool mirrorY, KeptBuffers* frameKept = nullptr) {
    const EditorState& s = ctx.state;
    if (KeptBuffers* kept = KeptFor(frameKept, s, model, path)) {
        KeptModelByMode(ctx, *kept, model, index, mirrorY);
        return;
    }
    const ViewportState& v = s.viewports[index];
    const TriangleFilter filter{s.triangleState, s.checkMeshesMode, s.checkedGroup};
    const bool batched = path != DrawPath::PerTriangle;

    if (v.renderMode == Flat || ctx.engine.Texture_Count() == 0) {
        // White front faces, grey back faces, black edges.
        struct Pass {
            GLenum front, back;
            const Vec3* colour;
        };
        const Pass passes[3] = {{GL_FILL, GL_LINE, &s.colourWhite},
                                {GL_LINE, GL_FILL, &s.colourGrey},
                                {GL_LINE, GL_LINE, &s.colourBlack}};
        // The per-triangle reference takes each pass's colour from the points: a copy of its own.
        CKestruneModel coloured;
        if (!batched) coloured = model;
        for (const Pass& pass : passes) {
            // The tint goes over the faces and under the edges.
            const bool edges = &pass == &passes[2];
            if (edges) {
                DrawSelectionTint(model, filter, path, mirrorY);
                BeginEdges(v);
            }
            glPolygonMode(GL_FRONT, pass.front);
            glPolygonMode(GL_BACK, pass.back);
            if (batched) {
                BatchDrawTriangles(model, filter, FaceTexturing::Off, pass.colour, mirrorY,
                                   ctx.engine);
            } else {
                SetPointColours(coloured, *pass.colour);
                DrawEachTriangle(ctx, coloured, filter, false);
            }
            if (edges) EndEdges();
        }
    } else if (v.renderMode == Texture) {
        if (batched)
            BatchDrawTriangles(model, filter, FaceTexturing::PerTriangle, nullptr, mirrorY,
                               ctx.engine);
        else
            DrawEachTriangle(ctx, model, filter, true);
        DrawSelectionTint(model, filter, path, mirrorY);
    } else {
        DrawSelectionTint(model, filter, path, mirrorY);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        if (batched)
            BatchDrawTriangles(model, filter, FaceTexturing::Off, nullptr, mirrorY, ctx.engine);
        else
            DrawEachTriangle(ctx, model, filter, false);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void PointMarkers(const FrameDescription& ctx, const CKestruneModel& model, int index, DrawPath path,
                  bool mirrorY, KeptBuffers* frameKept = nullptr) {
    const EditorState& s = ctx.state;
    const ViewportState& v = s.viewports[index];
    const bool points = v.showPoints == 1 && s.checkMeshesMode == 0;
    const bool triangles = v.showTriangles == 1 && s.checkMeshesMode == 0;

    glPointSize(6.0f);
    glPolygonMode(GL_FRONT, GL_POINT);
    glPolygonMode(GL_BACK, GL_POINT);
    glDisable(GL_TEXTURE_2D);
    // The turned copy's markers are sent from the copy itself: they stay exactly where the
    // picking finds them, which the turn in the modelview would miss by a rounding.
    const bool turned = &model == &s.displayModel;
    KeptBuffers* kept = KeptFor(frameKept, s, model, path);
    if (kept && turned && kept->HasDisplay()) {
        if (points) kept->DrawVisibleDisplayPointMarkers(index, model);
        if (triangles && kept->Restricted())
            BatchDrawMarkerSubset(model, s.pointState, s.triangleState, {},
                                  kept->RestrictedCentres(), mirrorY);
        else if (triangles)
            BatchDrawMarkers(model, s.pointState, s.triangleState, false, true, mirrorY);
    } else if (kept && !turned) {
        // Triangle centres are never mirrored.
        glPushMatrix();
        KeptTransform(s, model, mirrorY);
        if (points) kept->DrawVisiblePointMarkers(index);
        glPopMatrix();
        if (triangles) kept->DrawCentreMarkers();
    } else if (path != DrawPath::PerTriangle) {
        BatchDrawMarkers(model, s.pointState, s.triangleState, points, triangles, mirrorY);
    } else {
        glBegin(GL_POINTS);
        float rgb[3];
        if (points) {
            for (size_t k = 0; k < model.points.size(); ++k) {
                const int32_t state = StateAt(s.pointState, k);
                MarkerColour(state, rgb);
                glColor3fv(rgb);
                const Vec3& p = model.points[k].position;
                if (state != Hidden) glVertex3f(p.x, p.y, p.z);
            }
        }
        if (triangles) {
            for (size_t k = 0; k < model.triangles.size(); ++k) {
                const int32_t state = StateAt(s.triangleState, k);
                MarkerColour(state, rgb);
                glColor3fv(rgb);
                const Vec3& c = model.triangles[k].center;
                if (state != Hidden) glVertex3f(c.x, c.y, c.z);
            }
        }
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// The texture shown in the Edit Texture view: the one most used by the selected textured
// triangles; ties go to the lower index; texture 0 when none is used.
int EditTextureChoice(const FrameDescription& ctx) {
    const EditorState& s = ctx.state;
    const int textureCount = ctx.engine.Texture_Count();
    static std::vector<size_t> uses;  // kept between frames: no allocation per frame
    uses.assign(static_cast<size_t>(textureCount > 0 ? textureCount : 0), 0);
    const auto& triangles = s.workingModel.triangles;
    for (size_t i = 0; i < triangles.size(); ++i) {
        const int32_t t = triangles[i].texture;
        if (t < 0 || t >= textureCount || !IsSelected(StateAt(s.triangleState, i))) continue;
        ++uses[static_cast<size_t>(t)];
    }
    int choice = 0;
    size_t best = 0;
    for (int t = 0; t < textureCount; ++t) {
        if (uses[static_cast<size_t>(t)] > best) {
            best = uses[static_cast<size_t>(t)];
            choice = t;
        }
    }
    return choice;
}

void TextureUVs(const FrameDescription& ctx, DrawPath path) {
    const EditorState& s = ctx.state;
    glPointSize(6.0f);
    glPolygonMode(GL_FRONT, GL_POINT);
    glPolygonMode(GL_BACK, GL_POINT);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1.0f, 0.0f, 0.0f);
    if (path != DrawPath::PerTriangle) {
        BatchDrawUVMarkers(s.workingModel, s.triangleState);
    } else {
        glBegin(GL_POINTS);
        const auto& triangles = s.workingModel.triangles;
        for (size_t i = 0; i < triangles.size(); ++i) {
            if (StateAt(s.triangleState, i) != Selected) continue;
            for (int k = 0; k < 3; ++k)
                glVertex3f(triangles[i].uv[k].x, triangles[i].uv[k].y, 0.0f);
        }
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// The edges of each selected triangle in texture space, under the corner markers, so the
// shape being placed on the texture can be seen. Drawn alike on every path.
void DrawUVEdges(const EditorState& s) {
    glDisable(GL_TEXTURE_2D);
    glColor3f(1.0f, 0.6f, 0.0f);
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    const auto& triangles = s.workingModel.triangles;
    for (size_t i = 0; i < triangles.size(); ++i) {
        if (StateAt(s.triangleState, i) != Selected) continue;
        for (int k = 0; k < 3; ++k) {
            const Vec3& a = triangles[i].uv[k];
            const Vec3& b = triangles[i].uv[(k + 1) % 3];
            glVertex3f(a.x, a.y, 0.0f);
            glVertex3f(b.x, b.y, 0.0f);
        }
    }
    glEnd();
    glLineWidth(1.0f);
    glEnable(GL_TEXTURE_2D);
}

void DrawEditTextureView(const FrameDescription& ctx, DrawPath path) {
    glTranslatef(-0.5f, -0.5f, 0.0f);
    // With no texture loaded there is nothing to show on the quad: background and markers only.
    if (ctx.engine.Texture_Count() > 0) {
        ctx.engine.Draw_Quad(EditTextureChoice(ctx), 1.0f, 1.0f, 1.0f, 0.0f,  //
                             0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                             0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
    }
    DrawUVEdges(ctx.state);
    TextureUVs(ctx, path);
}

void DrawSelectionRectangle(const EditorState& s) {
    const Vec3& a = s.rectCornerA;
    const Vec3& b = s.rectCornerB;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.5f, 0.5f, 0.5f, 0.45f);
    glBegin(GL_QUADS);
    glVertex3f(a.x, a.y, 0.0f);
    glVertex3f(b.x, a.y, 0.0f);
    glVertex3f(b.x, b.y, 0.0f);
    glVertex3f(a.x, b.y, 0.0f);
    glEnd();
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    glVertex3f(a.x, a.y, 0.0f);
    glVertex3f(b.x, a.y, 0.0f);
    glVertex3f(b.x, a.y, 0.0f);
    glVertex3f(b.x, b.y, 0.0f);
    glVertex3f(b.x, b.y, 0.0f);
    glVertex3f(a.x, b.y, 0.0f);
    glVertex3f(a.x, b.y, 0.0f);
    glVertex3f(a.x, a.y, 0.0f);
    glEnd();
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}

// Axis strokes and letters: offsets from the view's corner in the label projection, where the
// corner is (L or R, T or B) of (-W/800, W/800, -H/800, H/800).
struct AxisSegment {
    float x0, y0, x1, y1;
};
struct AxisLabel {
    bool fromRight, fromTop;
    std::vector<AxisSegment> segments;
};

const AxisLabel& AxisLabelOf(int index) {
    static const AxisLabel kLabels[3] = {
        {false,
         true,
         {
             {0.05f, -0.08f, 0.26f, -0.08f},
             {0.08f, -0.05f, 0.08f, -0.26f},  // strokes
             {0.29f, -0.05f, 0.33f, -0.11f},
             {0.33f, -0.05f, 0.29f, -0.11f},  // X
             {0.06f, -0.29f, 0.10f, -0.29f},
             {0.10f, -0.29f, 0.06f, -0.35f},  // Z
             {0.06f, -0.35f, 0.10f, -0.35f},
         }},
        {true,
         true,
         {
             {-0.05f, -0.08f, -0.26f, -0.08f},
             {-0.08f, -0.05f, -0.08f, -0.26f},  // strokes
             {-0.33f, -0.05f, -0.29f, -0.11f},
             {-0.29f, -0.05f, -0.33f, -0.11f},  // X
             {-0.10f, -0.29f, -0.08f, -0.32f},
             {-0.06f, -0.29f, -0.08f, -0.32f},  // Y
             {-0.08f, -0.32f, -0.08f, -0.35f},
         }},
        {false,
         false,
         {
             {0.05f, 0.08f, 0.26f, 0.08f},
             {0.08f, 0.05f, 0.08f, 0.26f},  // strokes
             {0.29f, 0.11f, 0.31f, 0.08f},
             {0.33f, 0.11f, 0.31f, 0.08f},  // Y
             {0.31f, 0.08f, 0.31f, 0.05f},
             {0.06f, 0.35f, 0.10f, 0.35f},
             {0.10f, 0.35f, 0.06f, 0.29f},  // Z
             {0.06f, 0.29f, 0.10f, 0.29f},
         }},
    };
    return kLabels[index];
}

void DrawAxisLabels(const EditorState& s, int index) {
    const float W = s.viewports[Window].right;
    const float H = s.viewports[Window].bottom;
    const float L = -W / 800, R = W / 800, B = -H / 800, T = H / 800;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(L, R, B, T, -1000.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glColor3f(0.0f, 0.0f, 0.0f);
    if (index >= TopLeft && index <= BottomLeft) {
        const AxisLabel& label = AxisLabelOf(index);
        const float ex = label.fromRight ? R : L;
        const float ey = label.fromTop ? T : B;
        glBegin(GL_LINES);
        for (const AxisSegment& seg : label.segments) {
            glVertex2f(ex + seg.x0, ey + seg.y0);
            glVertex2f(ex + seg.x1, ey + seg.y1);
        }
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace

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

// What the layered frame found out before drawing the views.
struct LayeredFrame {
    LayerInputs inputs;
    // The same with the working model's points left out (when drawn from kept buffers): equal
    // shape keys differ by moved points only. The buffers' sync count, and whether the last
    // sync's moves are known.
    LayerInputs shapeInputs;
    bool shapes = false;
    uint64_t syncs = 0;
    bool movesKnown = false;
    bool redrawAll = false;                   // no kept picture may be used this frame
    std::vector<uint32_t> points, triangles;  // markers whose colour changed since the last frame
    bool cleared = false;  // ClearViews cleared every view at the start of the frame
};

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

void ScissorToView(const EditorState& s, int index);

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

// What layoutViewport does but the clear: the kept picture about to be copied back covers
// every pixel of the view's rectangle, colour, depth and stencil.
void LayoutKeptViewport(const EditorState& s, int index) {
    const ViewportState& v = s.viewports[index];
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    const ViewRect r = CanvasRectangle(s, index);
    glViewport(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(v.left, v.right, v.bottom, v.top, -1000.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// What a layered frame does with one view. Pictures are copied back before any view is drawn
// and kept after all are drawn: a copy waits for the rasteriser to finish what it touches, and
// in between the views it would stop the rasteriser filling one view while the next is set up.
struct ViewPlan {
    ViewRect rect{};
    uint64_t key = 0, shape = 0;
    bool editTexture = false;
    bool kept = false, patchable = false, restored = false;
    bool changing = false, dragging = false;
    enum class Keep { Nothing, Rekey, Update, Capture, Forget } keep = Keep::Nothing;
    std::vector<ViewRect> redrawn;
};

// Decides how view `index` is drawn this frame.
void PlanView(const FrameDescription& ctx, int index, FrameLayers& layers, LayeredFrame& f,
              KeptBuffers* frameKept, ViewPlan& p) {
    const EditorState& s = ctx.state;
    p.rect = CanvasRectangle(s, index);
    if (index == TopLeft && s.editTextureMode != 0) {
        p.editTexture = true;
        return;
    }
    p.key = ViewLayerKey(ctx, f.inputs, index);
    p.shape = f.shapes ? ViewLayerKey(ctx, f.shapeInputs, index) : 0;
    const bool changed = p.key != layers.lastKey[index];
    p.changing = changed && layers.changedLastFrame[index];
    // A drag: frame after frame the view changes by moved points only.
    p.dragging = p.shape != 0 && p.shape == layers.lastShape[index];
    layers.lastKey[index] = p.key;
    layers.changedLastFrame[index] = changed;
    layers.lastShape[index] = p.shape;
    if (!p.dragging) layers.patchFailed[index] = false;
    p.kept = !f.redrawAll && layers.Has(index, p.rect, p.key);
    p.patchable = !p.kept && !f.redrawAll && frameKept &&
                  layers.Patchable(index, p.rect, p.shape, f.syncs, f.movesKnown);
}

// Draws view `index` as planned: markers recoloured on the picture copied back, the picture
// patched where points moved, or the view drawn in full.
void DrawPlannedView(const FrameDescription& ctx, int index, FrameLayers& layers, LayeredFrame& f,
                     KeptBuffers* frameKept, ViewPlan& p) {
    const EditorState& s = ctx.state;
    const ViewportState& v = s.viewports[index];
    if (p.editTexture) {
        // A quad and the selected triangles' texture coordinates: cheap, drawn every time.
        layoutViewport(s, index, !f.cleared);
        ScissorToView(s, index);
        layers.Forget(index);
        DrawEditTextureView(ctx, DrawPath::Batched);
        DrawAxisLabels(s, index);
        ++layers.viewsRedrawn;
        return;
    }
    if (p.kept || p.patchable) {
        LayoutKeptViewport(s, index);
    } else {
        layoutViewport(s, index, !f.cleared);
    }
    ScissorToView(s, index);
    if (index == BottomRight) glLoadIdentity();
    ApplyCamera(v);
    const CKestruneModel& model = index == BottomRight ? s.displayModel : s.workingModel;
    const bool mirror = index == BottomLeft;
    if (p.kept && p.restored) {
        // Same key, same points: the picture stands for this frame's sync count too.
        p.keep = RecolourMarkers(ctx, model, index, mirror, f, p.rect, p.redrawn)
                     ? ViewPlan::Keep::Update
                     : ViewPlan::Keep::Rekey;
        return;
    }
    if (p.patchable && p.restored) {
        layers.patchFailed[index] =
            !PatchView(ctx, model, index, mirror, !layers.DrawnAt(index, f.syncs), p.rect,
                       *frameKept, p.redrawn);
        if (!layers.patchFailed[index]) {
            RecolourMarkers(ctx, model, index, mirror, f, p.rect, p.redrawn);
            p.keep = ViewPlan::Keep::Update;
            ++layers.viewsPatched;
            return;
        }
    }
    if (p.kept || p.patchable) {
        // No picture after all: the clear layoutViewport would have made, then the full drawing.
        glClearColor(0.0f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    }
    ModelByMode(ctx, model, index, DrawPath::Kept, mirror, frameKept);
    PointMarkers(ctx, model, index, DrawPath::Kept, mirror, frameKept);
    // Copying the picture costs about a third of drawing it. In the middle of a zoom or a turn
    // it would never be used: the view is kept again once its key holds still for a frame. In a
    // drag the next frame patches it, unless its moves are not known or were too wide to patch.
    p.keep = p.changing && !(p.dragging && f.movesKnown && !layers.patchFailed[index])
                 ? ViewPlan::Keep::Forget
                 : ViewPlan::Keep::Capture;
    ++layers.viewsRedrawn;
}

// Keeps what the view shows now, as planned, once every view is drawn.
void KeepView(int index, FrameLayers& layers, const LayeredFrame& f, const ViewPlan& p) {
    switch (p.keep) {
        case ViewPlan::Keep::Nothing:
            return;
        case ViewPlan::Keep::Forget:
            layers.Forget(index);
            return;
        case ViewPlan::Keep::Capture:
            layers.Capture(index, p.rect, p.key, p.shape, f.syncs);
            return;
        case ViewPlan::Keep::Update:
            layers.Update(index, p.rect, p.redrawn);
            break;
        case ViewPlan::Keep::Rekey:
            break;
    }
    layers.Rekey(index, p.key, p.shape, f.syncs);
}

// What is drawn over a view's picture and never kept in it: the selection rectangle and the
// axis letters.
void DrawOverlays(const EditorState& s, int index) {
    LayoutKeptViewport(s, index);
    ScissorToView(s, index);
    ApplyCamera(s.viewports[index]);
    if (index == BottomRight && s.rectSelecting == 1) DrawSelectionRectangle(s);
    DrawAxisLabels(s, index);
}

// Each view draws only inside its own rectangle: a 6-pixel marker or an edge line at a view's
// border would otherwise reach into the neighbouring view or the separator lines.
void ScissorToView(const EditorState& s, int index) {
    const ViewRect r = CanvasRectangle(s, index);
    if (r.x1 < r.x0 || r.y1 < r.y0) return;
    glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    glEnable(GL_SCISSOR_TEST);
}

void DrawViewport(const FrameDescription& ctx, int index, DrawPath path,
                  KeptBuffers* frameKept = nullptr) {
    const EditorState& s = ctx.state;
    const ViewportState& v = s.viewports[index];
    if (index == TopLeft && s.editTextureMode != 0) {
        DrawEditTextureView(ctx, path);
    } else if (index == BottomRight) {
        glLoadIdentity();
        ApplyCamera(v);
        ModelByMode(ctx, s.displayModel, index, path, false, frameKept);
        PointMarkers(ctx, s.displayModel, index, path, false, frameKept);
        if (s.rectSelecting == 1) DrawSelectionRectangle(s);
    } else {
        ApplyCamera(v);
        // The bottom-left view shows the model with y mirrored. The batches negate y as they
        // send it; the per-triangle reference draws a mirrored copy.
        const bool mirror = index == BottomLeft;
        if (mirror && path == DrawPath::PerTriangle) {
            CKestruneModel mirrored = s.workingModel;
            NegatePointY(mirrored);
            ModelByMode(ctx, mirrored, index, path, false, frameKept);
            PointMarkers(ctx, mirrored, index, path, false, frameKept);
        } else {
            ModelByMode(ctx, s.workingModel, index, path, mirror, frameKept);
            PointMarkers(ctx, s.workingModel, index, path, mirror, frameKept);
        }
    }
    DrawAxisLabels(s, index);
}

}  // namespace

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

void Renderer::Paint(const FrameDescription& ctx, DrawPath path) {
    const EditorState& s = ctx.state;
    if (DrawingAreaEmpty(s)) return;
    if (path == DrawPath::Layered) {
        PaintLayered(ctx);
        return;
    }
    if (path == DrawPath::Kept) {
        PaintKept(ctx);
        return;
    }
    lastDigest = FrameDigestFrom(ctx, s.prepared.workingDigest);
    for (int index = TopLeft; index <= BottomRight; ++index) {
        layoutViewport(s, index);
        ScissorToView(s, index);
        DrawViewport(ctx, index, path);
        glDisable(GL_SCISSOR_TEST);
    }
    // The platform shows the finished image (Qt swaps the buffers after the paint).
}

void Renderer::PaintKept(const FrameDescription& ctx) {
    const EditorState& s = ctx.state;
    lastDigest = FrameDigestFrom(ctx, s.prepared.workingDigest);
    KeptBuffers* frameKept = SyncBuffers(s);
    const bool cleared = ClearViews(s);
    for (int index = TopLeft; index <= BottomRight; ++index) {
        layoutViewport(s, index, !cleared);
        ScissorToView(s, index);
        DrawViewport(ctx, index, DrawPath::Kept, frameKept);
        glDisable(GL_SCISSOR_TEST);
        glFlush();  // as in the layered frame
    }
}

void Renderer::PaintLayered(const FrameDescription& ctx) {
    const EditorState& s = ctx.state;
    const uint64_t working = s.prepared.workingDigest;
    lastDigest = FrameDigestFrom(ctx, working);
    if (!layers) layers = std::make_unique<FrameLayers>();
    FrameLayers& kept = *layers;
    LayeredFrame f;
    // The pictures' keys read the selection the rectangle has made (selected triangles are
    // tinted).
    f.inputs = ComputeLayerInputs(ctx, working);
    KeptBuffers* frameKept = SyncBuffers(s);
    if (frameKept) {
        f.shapeInputs = ComputeLayerInputs(ctx, ShapeDigest(frameKept->Topology(), s.workingModel));
        f.shapes = true;
        f.syncs = frameKept->Syncs();
        f.movesKnown = frameKept->LastMoves().known;
    }

    const bool usable = kept.Begin();
    if (usable) {
        CompareMarkers(kept, s, f);
    } else {
        kept.ForgetAll();
        f.redrawAll = true;
    }
    kept.viewsRedrawn = usable ? 0 : 4;
    kept.viewsPatched = 0;
    ViewPlan plans[4];
    if (usable)
        for (int index = TopLeft; index <= BottomRight; ++index)
            PlanView(ctx, index, kept, f, frameKept, plans[index]);
    // When no view is copied back, all four are cleared at once; otherwise the pictures are
    // copied back before any view is drawn.
    f.cleared =
        std::none_of(plans, plans + 4, [](const ViewPlan& p) { return p.kept || p.patchable; });
    if (f.cleared) f.cleared = ClearViews(s);
    for (int index = TopLeft; index <= BottomRight; ++index) {
        ViewPlan& p = plans[index];
        if (p.kept) p.restored = kept.Restore(index, p.rect, p.key);
        if (p.patchable) p.restored = kept.RestorePicture(index, p.rect);
    }
    for (int index = TopLeft; index <= BottomRight; ++index) {
        if (usable) {
            DrawPlannedView(ctx, index, kept, f, frameKept, plans[index]);
        } else {
            layoutViewport(s, index, !f.cleared);
            ScissorToView(s, index);
            DrawViewport(ctx, index, DrawPath::Kept, frameKept);
        }
        glDisable(GL_SCISSOR_TEST);
        // Each view goes to GL as soon as it is drawn: a software rasteriser then fills it on
        // its own threads while this one sets up the next view.
        glFlush();
    }
    if (usable) {
        for (int index = TopLeft; index <= BottomRight; ++index)
            KeepView(index, kept, f, plans[index]);
        for (int index = TopLeft; index <= BottomRight; ++index) {
            if (!plans[index].editTexture) DrawOverlays(s, index);
            glDisable(GL_SCISSOR_TEST);
        }
    }
    if (usable) kept.End();
}

KeptBuffers* Renderer::SyncBuffers(const EditorState& s) {
    if (!buffers) buffers = std::make_unique<KeptBuffers>(resolveGl);
    // A replaced document's buffers go before the next model's are built.
    if (s.documentGeneration != buffersGeneration) {
        buffers->Release();
        buffersGeneration = s.documentGeneration;
        buffersInputs = 0;
    }
    // A turn, pan or zoom leaves the model and its states as they were: nothing to compare.
    const uint64_t inputs = KeptInputsDigest(s, s.prepared.workingDigest);
    if (inputs != buffersInputs) {
        buffersReady = buffers->Sync(s.workingModel, s.pointState, s.triangleState,
                                     s.checkMeshesMode, s.checkedGroup);
        buffersInputs = inputs;
    }
    if (!buffersReady) return nullptr;
    // The turned copy's points, when PrepareFrame made the copy again since they were sent.
    if (displaySynced != s.prepared.displayMade || !buffers->HasDisplay()) {
        buffers->SyncDisplay(s.displayModel);
        displaySynced = s.prepared.displayMade;
    }
    return buffers.get();
}

void Renderer::ResolveGlWith(GlProcResolver resolve) {
    resolveGl = resolve;
    buffers.reset();
    buffersInputs = 0;
}

size_t Renderer::KeptBufferBytes(const EditorState& s) const {
    if (!buffers || s.documentGeneration != buffersGeneration) return 0;
    return buffers->Bytes();
}

uint64_t Renderer::KeptBufferBuilds() const { return buffers ? buffers->Builds() : 0; }

int64_t Renderer::VisiblePointMarkers(int view) const {
    return buffers ? buffers->VisiblePointMarkers(view) : -1;
}

bool Renderer::FrameWouldChange(const FrameDescription& ctx) const {
    return lastDigest == 0 || FrameDigest(ctx) != lastDigest;
}

int Renderer::ViewsRedrawnLastFrame() const { return layers ? layers->viewsRedrawn : 4; }

int Renderer::ViewsPatchedLastFrame() const { return layers ? layers->viewsPatched : 0; }

size_t Renderer::KeptLayerBytes() const {
    return layers ? layers->PictureBytes() + layers->ClassBytes() : 0;
}
