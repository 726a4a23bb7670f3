#include "render/frame_plan.h"

#include <GL/gl.h>

#include "render/partial_redraw.h"
#include "render/view_drawing.h"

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
