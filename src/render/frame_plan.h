#pragma once

// How a layered frame draws each view: from its kept picture with the changed markers redrawn,
// patched where points moved, or in full; and what it keeps afterwards.

#include <cstdint>
#include <vector>

#include "render/frame_layers.h"
#include "render/kept_buffers.h"
#include "render/partial_redraw.h"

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
              KeptBuffers* frameKept, ViewPlan& p);
// Draws view `index` as planned.
void DrawPlannedView(const FrameDescription& ctx, int index, FrameLayers& layers,
                     LayeredFrame& f, KeptBuffers* frameKept, ViewPlan& p);
// Keeps what the view shows now, as planned, once every view is drawn.
void KeepView(int index, FrameLayers& layers, const LayeredFrame& f, const ViewPlan& p);
