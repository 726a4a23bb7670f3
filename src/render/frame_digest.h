#pragma once

// Change detectors over what a frame is drawn from (not cryptographic).

#include <cstdint>

#include "model/digest.h"
#include "render/frame_description.h"

// A digest of everything the picture of the next frame depends on: the working model (given by
// its digest), the element states, the five view records, the display rotation, the modes, the
// selection rectangle and the texture table.
uint64_t FrameDigestFrom(const FrameDescription& ctx, uint64_t workingDigest);
uint64_t FrameDigest(const FrameDescription& ctx);
// Everything the kept GL buffers are built from: the working model (given by its digest), the
// states of its points and triangles and the Check Meshes filter.
uint64_t KeptInputsDigest(const EditorState& s, uint64_t workingDigest);

// What every view's kept picture depends on, computed once per frame.
struct LayerInputs {
    uint64_t common = 0;   // canvas, modes, hidden and selected triangles, texture table, model
    uint64_t display = 0;  // what the bottom-right view's turned copy is made from
};
LayerInputs ComputeLayerInputs(const FrameDescription& ctx, uint64_t workingDigest);
// What stands for the working model in a picture's shape key: the kept buffers' topology
// digest, the point count and the pivot; everything the model's drawing reads but the
// positions of its points and the triangle centres made from them.
uint64_t ShapeDigest(uint64_t topology, const CKestruneModel& model);
// The key of view `index`'s kept picture: equal keys draw the same model and markers at the
// same places (the marker colours are tracked apart).
uint64_t ViewLayerKey(const FrameDescription& ctx, const LayerInputs& inputs, int index);
