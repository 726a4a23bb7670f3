/*
 * Draws one frame of the four editor views into the current GL context, either from vertex-array
 * batches or with one immediate-mode call per triangle. repaint stores the frame digest, rebuilds
 * the display model from the working model with the display rotation, then lays out and draws each
 * view in turn. drawViewport picks the texture editor, the rotated display model or the working
 * model (mirrored in y for the bottom-left view), and then draws that view's axis letters. The
 * helpers use GL polygon mode, texturing and point colours as scratch, and each restores filled
 * polygons and texturing before it returns.
 */
#include "app/renderer.h"

#include <GL/gl.h>

#include <vector>

#include "app/batched_draw.h"
#include "app/viewports.h"
#include "edit/selection.h"
#include "engine/model_draw.h"

namespace {

void SetPointColours(CKestruneModel& model, const Vec3& colour) {
    for (MeshPoint& p : model.points) p.color = colour;
}

// Negation is exact for floats, so two calls restore the model bit for bit.
void NegatePointY(CKestruneModel& model) {
    for (MeshPoint& p : model.points) p.position.y = -p.position.y;
}

// Elements beyond the state array count as Normal, so a state array shorter than the model is
// never read past its end.
inline int32_t StateAt(const std::vector<int32_t>& states, size_t i) {
    return i < states.size() ? states[i] : Normal;
}

// Because GL applies the last call first, vertices are turned about x, then about y, then panned.
void ApplyCamera(const ViewportState& v) {
    glTranslatef(v.pan.x, v.pan.y, 0.0f);
    glRotatef(v.rotation.y, 0.0f, 1.0f, 0.0f);
    glRotatef(v.rotation.x, 1.0f, 0.0f, 0.0f);
}

// Each passing triangle on its own, as one Draw call.
void DrawEachTriangle(EditorContext& ctx, const CKestruneModel& model, const TriangleFilter& filter,
                      bool perTriangleTexture) {
    for (size_t i = 0, n = model.triangles.size(); i < n; ++i) {
        const MeshTriangle& t = model.triangles[i];
        if (!filter.Passes(t, i)) continue;
        // In texture mode a triangle whose texture is -1 is still drawn, only without a texture.
        Draw(model, static_cast<int>(i), -1, perTriangleTexture && t.texture != -1, ctx.engine);
    }
}

void ModelByMode(EditorContext& ctx, CKestruneModel& model, int index, DrawPath path, bool mirrorY) {
    EditorState& s = ctx.state;
    const ViewportState& v = s.viewports[index];
    // One filter decides, in every mode, which triangles are drawn.
    const TriangleFilter filter{s.triangleState, s.checkMeshesMode, s.checkedGroup};
    const bool batched = path == DrawPath::Batched;

    // With no texture loaded, texture mode falls back to the flat drawing.
    if (v.renderMode == Flat || ctx.engine.Texture_Count() == 0) {
        // White front faces, grey back faces, black edges.
        struct Pass {
            GLenum front, back;
            const Vec3* colour;
        };
        // The first pass fills front faces white, the second fills back faces grey, and the third
        // strokes every edge black over both.
        const Pass passes[3] = {{GL_FILL, GL_LINE, &s.colourWhite},
                                {GL_LINE, GL_FILL, &s.colourGrey},
                                {GL_LINE, GL_LINE, &s.colourBlack}};
        for (const Pass& pass : passes) {
            glPolygonMode(GL_FRONT, pass.front);
            glPolygonMode(GL_BACK, pass.back);
            if (batched) {
                BatchDrawTriangles(model, filter, FaceTexturing::Off, pass.colour, mirrorY, ctx.engine);
            } else {
                // The per-triangle route takes its colour through the points, so they are
                // recoloured before each pass. Every path other than Batched takes this route.
                SetPointColours(model, *pass.colour);
                DrawEachTriangle(ctx, model, filter, false);
            }
        }
        // The batches read the pass colour directly; leave the points as the passes would.
        if (batched) SetPointColours(model, s.colourBlack);
    } else if (v.renderMode == Texture) {
        // Batches get no colour here (nullptr) and texture each face by its own texture index.
        if (batched)
            BatchDrawTriangles(model, filter, FaceTexturing::PerTriangle, nullptr, mirrorY, ctx.engine);
        else
            DrawEachTriangle(ctx, model, filter, true);
    } else {
        // Wireframe: both faces are drawn as lines, with no colour given.
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        if (batched)
            BatchDrawTriangles(model, filter, FaceTexturing::Off, nullptr, mirrorY, ctx.engine);
        else
            DrawEachTriangle(ctx, model, filter, false);
    }
    // The next view starts from filled polygons whatever mode this one used.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void PointMarkers(EditorContext& ctx, CKestruneModel& model, int index, DrawPath path, bool mirrorY) {
    EditorState& s = ctx.state;
    const ViewportState& v = s.viewports[index];
    // Markers show only when the view's flag is exactly 1 and mesh checking is off. Either list
    // can be shown without the other.
    const bool points = v.showPoints == 1 && s.checkMeshesMode == 0;
    const bool triangles = v.showTriangles == 1 && s.checkMeshesMode == 0;

    glPointSize(6.0f);
    glPolygonMode(GL_FRONT, GL_POINT);
    glPolygonMode(GL_BACK, GL_POINT);
    glDisable(GL_TEXTURE_2D);
    if (path == DrawPath::Batched) {
        BatchDrawMarkers(model, s.pointState, s.triangleState, points, triangles, mirrorY);
    } else {
        glBegin(GL_POINTS);
        if (points) {
            for (size_t k = 0; k < model.points.size(); ++k) {
                const int32_t state = StateAt(s.pointState, k);
                // State 0 draws cyan; any other state draws red.
                if (state == 0) glColor3f(0.0f, 1.0f, 1.0f);
                else glColor3f(1.0f, 0.0f, 0.0f);
                const Vec3& p = model.points[k].position;
                // The colour is still set for a hidden element, but it emits no vertex, so nothing
                // shows.
                if (state != Hidden) glVertex3f(p.x, p.y, p.z);
            }
        }
        if (triangles) {
            for (size_t k = 0; k < model.triangles.size(); ++k) {
                const int32_t state = StateAt(s.triangleState, k);
                if (state == 0) glColor3f(0.0f, 1.0f, 1.0f);
                else glColor3f(1.0f, 0.0f, 0.0f);
                // Triangle markers sit at the stored centres, so they follow the model only as far
                // as those centres are current.
                const Vec3& c = model.triangles[k].center;
                if (state != Hidden) glVertex3f(c.x, c.y, c.z);
            }
        }
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    // Point colours are scratch: every view leaves both models white.
    SetPointColours(s.workingModel, s.colourWhite);
    SetPointColours(s.displayModel, s.colourWhite);
}

// The texture shown in the Edit Texture view: the one most used by the selected textured
// triangles; ties go to the lower index; texture 0 when none is used.
int EditTextureChoice(EditorContext& ctx) {
    const EditorState& s = ctx.state;
    const int textureCount = ctx.engine.Texture_Count();
    // The vector is reset to one zero count per texture on each call.
    static std::vector<size_t> uses;  // kept between frames: no allocation per frame
    uses.assign(static_cast<size_t>(textureCount > 0 ? textureCount : 0), 0);
    const auto& triangles = s.workingModel.triangles;
    for (size_t i = 0; i < triangles.size(); ++i) {
        const int32_t t = triangles[i].texture;
        // Negative or out-of-table indices are skipped, as are triangles whose state IsSelected
        // rejects.
        if (t < 0 || t >= textureCount || !IsSelected(StateAt(s.triangleState, i))) continue;
        ++uses[static_cast<size_t>(t)];
    }
    int choice = 0;
    size_t best = 0;
    for (int t = 0; t < textureCount; ++t) {
        // The strict comparison keeps the first maximum: counts {2, 3, 3} choose texture 1. With
        // every count 0 the result stays texture 0.
        if (uses[static_cast<size_t>(t)] > best) {
            best = uses[static_cast<size_t>(t)];
            choice = t;
        }
    }
    return choice;
}

void TextureUVs(EditorContext& ctx, DrawPath path) {
    const EditorState& s = ctx.state;
    glPointSize(6.0f);
    glPolygonMode(GL_FRONT, GL_POINT);
    glPolygonMode(GL_BACK, GL_POINT);
    glDisable(GL_TEXTURE_2D);
    // Every UV marker is red; unlike the model markers there is no cyan.
    glColor3f(1.0f, 0.0f, 0.0f);
    if (path == DrawPath::Batched) {
        BatchDrawUVMarkers(s.workingModel, s.triangleState);
    } else {
        glBegin(GL_POINTS);
        const auto& triangles = s.workingModel.triangles;
        for (size_t i = 0; i < triangles.size(); ++i) {
            // Only the exact Selected state counts here, while EditTextureChoice accepts any state
            // IsSelected accepts.
            if (StateAt(s.triangleState, i) != Selected) continue;
            for (int k = 0; k < 3; ++k) glVertex3f(triangles[i].uv[k].x, triangles[i].uv[k].y, 0.0f);
        }
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void DrawEditTextureView(EditorContext& ctx, DrawPath path) {
    // The half-unit shift moves UV (0.5, 0.5) to the untranslated origin. It applies to both the
    // quad and the UV markers.
    glTranslatef(-0.5f, -0.5f, 0.0f);
    // With no texture loaded there is nothing to show on the quad: background and markers only.
    if (ctx.engine.Texture_Count() > 0) {
        // The quad shows the texture chosen by EditTextureChoice.
        ctx.engine.Draw_Quad(EditTextureChoice(ctx), 1.0f, 1.0f, 1.0f, 0.0f,  //
                             0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                             0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
    }
    TextureUVs(ctx, path);
}

void DrawSelectionRectangle(const EditorState& s) {
    const Vec3& a = s.rectCornerA;
    const Vec3& b = s.rectCornerB;
    // Depth testing is off, so the rectangle is drawn over the model whatever its depth. Both
    // states are switched back on at the end.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A translucent grey fill, alpha 0.45, blended over the picture.
    glColor4f(0.5f, 0.5f, 0.5f, 0.45f);
    glBegin(GL_QUADS);
    glVertex3f(a.x, a.y, 0.0f);
    glVertex3f(b.x, a.y, 0.0f);
    glVertex3f(b.x, b.y, 0.0f);
    glVertex3f(a.x, b.y, 0.0f);
    glEnd();
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    // The black outline is four separate segments, each given by its two corners, in the order A→B
    // along the first edge.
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
    // Offsets from the view's corner, in label-projection units.
    float x0, y0, x1, y1;
};
struct AxisLabel {
    // Which of the projection's edges the offsets start from.
    bool fromRight, fromTop;
    std::vector<AxisSegment> segments;
};

const AxisLabel& AxisLabelOf(int index) {
    // One entry each for the three views that have labels: X and Z, X and Y, Y and Z. The offsets
    // point inward from the corner named by the two flags.
    static const AxisLabel kLabels[3] = {
        {false, true,
         {
             {0.05f, -0.08f, 0.26f, -0.08f}, {0.08f, -0.05f, 0.08f, -0.26f},  // strokes
             {0.29f, -0.05f, 0.33f, -0.11f}, {0.33f, -0.05f, 0.29f, -0.11f},  // X
             {0.06f, -0.29f, 0.10f, -0.29f}, {0.10f, -0.29f, 0.06f, -0.35f},  // Z
             {0.06f, -0.35f, 0.10f, -0.35f},
         }},
        {true, true,
         {
             {-0.05f, -0.08f, -0.26f, -0.08f}, {-0.08f, -0.05f, -0.08f, -0.26f},  // strokes
             {-0.33f, -0.05f, -0.29f, -0.11f}, {-0.29f, -0.05f, -0.33f, -0.11f},  // X
             {-0.10f, -0.29f, -0.08f, -0.32f}, {-0.06f, -0.29f, -0.08f, -0.32f},  // Y
             {-0.08f, -0.32f, -0.08f, -0.35f},
         }},
        {false, false,
         {
             {0.05f, 0.08f, 0.26f, 0.08f}, {0.08f, 0.05f, 0.08f, 0.26f},  // strokes
             {0.29f, 0.11f, 0.31f, 0.08f}, {0.33f, 0.11f, 0.31f, 0.08f},  // Y
             {0.31f, 0.08f, 0.31f, 0.05f},
             {0.06f, 0.35f, 0.10f, 0.35f}, {0.10f, 0.35f, 0.06f, 0.29f},  // Z
             {0.06f, 0.29f, 0.10f, 0.29f},
         }},
    };
    return kLabels[index];
}

void DrawAxisLabels(const EditorState& s, int index) {
    // The Window record's right and bottom are taken as the canvas width and height.
    const float W = s.viewports[Window].right;
    const float H = s.viewports[Window].bottom;
    // Example: W = 800 and H = 600 give L = -1, R = 1, B = -0.75, T = 0.75. The top-left X stroke
    // then runs from (-0.95, 0.67) to (-0.74, 0.67).
    const float L = -W / 800, R = W / 800, B = -H / 800, T = H / 800;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(L, R, B, T, -1000.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glColor3f(0.0f, 0.0f, 0.0f);
    // The bottom-right view gets no letters, but still passes through the GL state changes.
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

// These path-less overloads draw through the batches.
void repaint(EditorContext& ctx) { repaint(ctx, DrawPath::Batched); }
void drawViewport(EditorContext& ctx, int index) { drawViewport(ctx, index, DrawPath::Batched); }
void drawModelByMode(EditorContext& ctx, CKestruneModel& model, int index) {
    drawModelByMode(ctx, model, index, DrawPath::Batched);
}
void drawPointMarkers(EditorContext& ctx, CKestruneModel& model, int index) {
    drawPointMarkers(ctx, model, index, DrawPath::Batched);
}
void drawTextureUVs(EditorContext& ctx) { drawTextureUVs(ctx, DrawPath::Batched); }

void repaint(EditorContext& ctx, DrawPath path) {
    EditorState& s = ctx.state;
    // With nothing to draw into, the digest is not updated either.
    if (DrawingAreaEmpty(s)) return;
    // The digest is taken before drawing, so FrameWouldChange compares the next state against what
    // this frame drew from.
    s.lastFrameDigest = FrameDigest(ctx);
    // The display model is rebuilt each frame: turned about Z by the rotation's y, then about X by
    // its x. It never carries over from an earlier frame.
    s.displayModel.Copy_From(s.workingModel);
    s.displayModel.Rotate_Z(s.displayRotation.y);
    s.displayModel.Rotate_X(s.displayRotation.x);
    // Centres are recomputed after the rotation, so the bottom-right triangle markers sit on the
    // turned triangles.
    s.displayModel.Update_Centers();
    updateHover(s);
    // Each view is laid out just before it is drawn.
    for (int index = TopLeft; index <= BottomRight; ++index) {
        layoutViewport(s, index);
        drawViewport(ctx, index, path);
    }
    // The platform shows the finished image (Qt swaps the buffers after the paint).
}

void drawViewport(EditorContext& ctx, int index, DrawPath path) {
    EditorState& s = ctx.state;
    const ViewportState& v = s.viewports[index];
    // In texture-edit mode the top-left view shows the texture and its UVs instead of the model.
    if (index == TopLeft && s.editTextureMode != 0) {
        DrawEditTextureView(ctx, path);
    } else if (index == BottomRight) {
        // Only this view resets the modelview matrix before applying its camera. It draws the
        // rotated display model, unmirrored, plus the selection rectangle during a drag.
        glLoadIdentity();
        ApplyCamera(v);
        ModelByMode(ctx, s.displayModel, index, path, false);
        PointMarkers(ctx, s.displayModel, index, path, false);
        if (s.rectSelecting == 1) DrawSelectionRectangle(s);
    } else {
        ApplyCamera(v);
        // The bottom-left view shows the model with y mirrored. The batches negate y as they
        // send it; the per-triangle reference negates the model and puts it back.
        const bool mirror = index == BottomLeft;
        // Example: BottomLeft with PerTriangle negates the model itself. BottomLeft with Batched
        // passes mirrorY = true instead and leaves the model alone.
        const bool mirrorModel = mirror && path == DrawPath::PerTriangle;
        if (mirrorModel) NegatePointY(s.workingModel);
        ModelByMode(ctx, s.workingModel, index, path, mirror && !mirrorModel);
        PointMarkers(ctx, s.workingModel, index, path, mirror && !mirrorModel);
        // The second negation must pair with the first, or the working model would stay mirrored
        // for later views and frames.
        if (mirrorModel) NegatePointY(s.workingModel);
    }
    // Every view, including the texture editor, ends with its label pass.
    DrawAxisLabels(s, index);
}

void drawModelByMode(EditorContext& ctx, CKestruneModel& model, int index, DrawPath path) {
    ModelByMode(ctx, model, index, path, false);
}

void drawPointMarkers(EditorContext& ctx, CKestruneModel& model, int index, DrawPath path) {
    PointMarkers(ctx, model, index, path, false);
}

void drawTextureUVs(EditorContext& ctx, DrawPath path) { TextureUVs(ctx, path); }
