#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"

class CKestruneWindow;

// Which triangles a view draws: not hidden, and through the Check Meshes filter.
struct TriangleFilter {
    const std::vector<int32_t>& states;  // entries past the end count as Normal
    int32_t checkMeshesMode = 0;
    int32_t checkedGroup = 0;

    bool Passes(const MeshTriangle& t, size_t i) const {
        if (i < states.size() && states[i] == 4) return false;
        if (checkMeshesMode == 0) return true;
        return checkMeshesMode == 1 && t.group == checkedGroup;
    }
};

enum class FaceTexturing {
    Off,          // every triangle untextured
    PerTriangle,  // textured when its texture is not -1, untextured otherwise
};

// Vertex-array drawing that puts the same pixels on screen as the immediate-mode reference
// (one Draw(i, -1, textured) per triangle, glBegin(GL_POINTS) for markers): same primitives in
// the same order with the same attribute values, batched through a small reused buffer.
// `mirrorY` negates y of point positions as they are sent, instead of negating the model.

// Every passing triangle in index order. `colour` null: each corner takes its point's colour;
// otherwise every corner takes `colour`. Alpha is 1 - transparency either way. Binds textures
// through the engine's current-texture cache exactly where the reference would.
void BatchDrawTriangles(const CKestruneModel& model, const TriangleFilter& filter,
                        FaceTexturing texturing, const Vec3* colour, bool mirrorY,
                        CKestruneWindow& engine);

// The passing selected triangles, filled and untextured in the current colour, in index order.
void BatchDrawSelected(const CKestruneModel& model, const TriangleFilter& filter,
                       const std::vector<int32_t>& triangleStates, bool mirrorY);

// Point markers (at positions) and triangle-centre markers (at the stored centres, never
// mirrored), in the colours of their states (marker_style.h), none for hidden. Emits vertices
// only; the caller sets point size and texturing.
void BatchDrawMarkers(const CKestruneModel& model, const std::vector<int32_t>& pointStates,
                      const std::vector<int32_t>& triangleStates, bool points, bool triangles,
                      bool mirrorY);

// The markers of the listed points and triangles only (ascending indexes), drawn as
// BatchDrawMarkers draws them, in the same order.
void BatchDrawMarkerSubset(const CKestruneModel& model, const std::vector<int32_t>& pointStates,
                           const std::vector<int32_t>& triangleStates,
                           const std::vector<uint32_t>& points,
                           const std::vector<uint32_t>& triangles, bool mirrorY);

// The texture coordinates (u, v, 0) of the three corners of every triangle whose state is
// exactly 2, as points in the current colour.
void BatchDrawUVMarkers(const CKestruneModel& model, const std::vector<int32_t>& triangleStates);
