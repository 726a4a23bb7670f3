#pragma once

// Redrawing parts of a kept picture: the markers whose colour changed, and the box around points
// a drag moved. Exactly the pixels a full drawing of the view would give.

#include <cstdint>
#include <vector>

#include "render/frame_description.h"
#include "render/frame_digest.h"
#include "render/frame_layers.h"
#include "render/kept_buffers.h"
#include "render/viewports.h"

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

// Marker classes now against those the kept pictures show: the changed ones are listed in `f`; a
// marker that appears or disappears (hidden) needs the model under it, so all views redraw.
void CompareMarkers(FrameLayers& layers, const EditorState& s, LayeredFrame& f);
// Redraws, on the kept picture of view `index` just copied back, the markers whose colour
// changed, each in a box of its own. False when nothing in this view changed.
bool RecolourMarkers(const FrameDescription& ctx, const CKestruneModel& model, int index,
                     bool mirrorY, const LayeredFrame& f, const ViewRect& rect,
                     std::vector<ViewRect>& redrawn);
// Redraws, on the picture of a view just copied back, the box where the last sync's moved
// points and their triangles were and are. False, with nothing drawn, when the box would cover
// more than half the view.
bool PatchView(const FrameDescription& ctx, const CKestruneModel& model, int index, bool mirrorY,
               bool moved, const ViewRect& rect, KeptBuffers& kept,
               std::vector<ViewRect>& redrawn);
