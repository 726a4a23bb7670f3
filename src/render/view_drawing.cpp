#include "render/view_drawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/model_draw.h"
#include "model/corners.h"
#include "render/batched_draw.h"
#include "render/marker_style.h"
#include "render/viewports.h"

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

}  // namespace

void ApplyCamera(const ViewportState& v) {
    glTranslatef(v.pan.x, v.pan.y, 0.0f);
    glRotatef(v.rotation.y, 0.0f, 1.0f, 0.0f);
    glRotatef(v.rotation.x, 1.0f, 0.0f, 0.0f);
}

void ModelByMode(const FrameDescription& ctx, const CKestruneModel& model, int index, DrawPath path,
                 bool mirrorY, KeptBuffers* frameKept) {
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
                  bool mirrorY, KeptBuffers* frameKept) {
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

// Each view draws only inside its own rectangle: a 6-pixel marker or an edge line at a view's
// border would otherwise reach into the neighbouring view or the separator lines.
void ScissorToView(const EditorState& s, int index) {
    const ViewRect r = CanvasRectangle(s, index);
    if (r.x1 < r.x0 || r.y1 < r.y0) return;
    glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    glEnable(GL_SCISSOR_TEST);
}

void DrawViewport(const FrameDescription& ctx, int index, DrawPath path,
                  KeptBuffers* frameKept) {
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
    DrawToolRectangle(s, index);
    DrawAxisLabels(s, index);
}
