#include "render/renderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <memory>

#include "render/frame_digest.h"
#include "render/frame_layers.h"
#include "render/frame_plan.h"
#include "render/kept_buffers.h"
#include "render/partial_redraw.h"
#include "render/view_drawing.h"
#include "render/viewports.h"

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
