#pragma once

// Point markers that cannot show in a view, so that its full draws can leave them out.
//
// A view draws its point markers last, opaque, with depth writes and GL_LEQUAL. At a pixel the
// markers leave showing the last one of least depth (or what was there, when all lie behind
// it). Two markers of one size whose centres fall in the same pixel cover the same pixels; of
// such a pair, the earlier is hidden by a later one no farther, and the later by an earlier one
// nearer by more than the depth buffer can tell apart. Leaving out the hidden one changes no
// pixel. Where rounding could decide either way (a centre close to a pixel's edge, depths too
// close to order, a point near the clip planes) both are kept.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/vec3.h"

// A view as GL places its markers: matrices as GL returns them (column-major), the viewport,
// and the depth buffer's and the rasteriser's precision.
struct MarkerView {
    float modelview[16];
    float projection[16];
    int viewport[4];
    int depthBits;
    int subpixelBits;
};

// Fills `kept` with the ascending indices of the markers to draw: every point whose class
// (marker_style.h) is not hidden, less those another marker hides. Point k's position is the
// Vec3 at `positions` plus k times `stride` bytes. False, with `kept` left as
// it was, when the view is not one this can reason about (a projection with perspective, no
// depth buffer, an empty viewport). `bins` is scratch, kept by the caller between calls.
bool KeepVisibleMarkers(const void* positions, size_t stride, const std::vector<uint8_t>& classes,
                        const MarkerView& view, std::vector<uint32_t>& kept,
                        std::vector<int32_t>& bins);
