/*
 * Draws a model's faces and markers with fixed-function GL client vertex arrays. Vertices are
 * copied into process-wide scratch buffers, and each draw call covers a chunk of at most
 * kChunkVertices vertices. BatchDrawTriangles groups consecutive triangles that share a texture
 * state into runs and flushes the buffer when the run changes or the buffer fills. The marker
 * functions feed points through MarkerSink, coloured by MarkerColour for each state, while
 * BatchDrawSelected and BatchDrawUVMarkers send positions only, from a shared float buffer. A
 * state vector shorter than the model reads as 0 for the missing entries.
 */
#include "render/batched_draw.h"

#include <GL/gl.h>

#include "engine/kestrune_window.h"
#include "engine/texture_binding.h"
#include "model/corners.h"
#include "render/marker_style.h"

namespace {

// Small enough to stay in cache, large enough that the per-call overhead vanishes.
constexpr size_t kChunkTriangles = 2048;
// 6144 vertices, three per triangle, so a full buffer always ends on a triangle boundary.
constexpr size_t kChunkVertices = kChunkTriangles * 3;

// Interleaved, so one buffer feeds the vertex, colour and texture pointers with a stride of
// sizeof(FaceVertex).
struct FaceVertex {
    float pos[3];
    float col[4];
    float uv[2];
};

struct MarkerVertex {
    float pos[3];
    float col[3];
};

// Scratch buffers kept for the life of the process so a frame allocates nothing.
std::vector<FaceVertex>& FaceBuffer() {
    static std::vector<FaceVertex> buffer(kChunkVertices);
    return buffer;
}
std::vector<MarkerVertex>& MarkerBuffer() {
    static std::vector<MarkerVertex> buffer(kChunkVertices);
    return buffer;
}
std::vector<float>& PositionBuffer() {
    static std::vector<float> buffer(kChunkVertices * 3);
    return buffer;
}

// Entries past the end of the state vector count as state 0.
inline int32_t StateAt(const std::vector<int32_t>& states, size_t i) {
    return i < states.size() ? states[i] : 0;
}

void DrawFaceChunk(const FaceVertex* v, size_t count, bool textured) {
    if (count == 0) return;
    // The pointers are set to the start of the buffer on every draw, because the buffer is
    // refilled from its start after each flush.
    glVertexPointer(3, GL_FLOAT, sizeof(FaceVertex), v->pos);
    glColorPointer(4, GL_FLOAT, sizeof(FaceVertex), v->col);
    // Texture coordinates are pointed at only for a textured run; an untextured run has the
    // coordinate array disabled by beginRun.
    if (textured) glTexCoordPointer(2, GL_FLOAT, sizeof(FaceVertex), v->uv);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
}

}  // namespace

void BatchDrawTriangles(const CKestruneModel& model, const TriangleFilter& filter,
                        FaceTexturing texturing, const Vec3* colour, bool mirrorY,
                        CKestruneWindow& engine) {
    std::vector<FaceVertex>& buffer = FaceBuffer();
    FaceVertex* out = buffer.data();
    size_t count = 0;
    // Only positions are mirrored; colours and texture coordinates stay as they are.
    const float ySign = mirrorY ? -1.0f : 1.0f;

    // Blending by source alpha lets each triangle's transparency show.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);

    // A run is a stretch of triangles drawn with one texture state: -1 untextured, else a slot.
    bool inRun = false;
    int32_t runTexture = -1;
    TextureBinding binding(engine);
    // A texture of -1 turns texturing and the coordinate array off; any other value enables
    // texturing and binds that slot through `binding`.
    auto beginRun = [&](int32_t texture) {
        if (texture == -1) {
            glDisable(GL_TEXTURE_2D);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            glEnable(GL_TEXTURE_2D);
            binding.BindIfNeeded(texture);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        inRun = true;
        runTexture = texture;
    };

    const std::vector<MeshPoint>& points = model.points;
    const std::vector<MeshTriangle>& triangles = model.triangles;
    for (size_t i = 0, n = triangles.size(); i < n; ++i) {
        const MeshTriangle& t = triangles[i];
        // Triangles that fail the filter or have a corner outside the point list are skipped
        // before any point is read.
        if (!filter.Passes(t, i) || !CornersInRange(t, points.size())) continue;
        const int32_t texture = texturing == FaceTexturing::PerTriangle ? t.texture : -1;
        // The held chunk is drawn with the state of the run it was filled under, before beginRun
        // changes GL state; at the first visible triangle count is 0 and nothing is drawn.
        if (!inRun || texture != runTexture) {
            DrawFaceChunk(out, count, inRun && runTexture != -1);
            count = 0;
            beginRun(texture);
        } else if (count == kChunkVertices) {
            DrawFaceChunk(out, count, runTexture != -1);
            count = 0;
        }
        // For example, a transparency of 0.25 gives all three corners an alpha of 0.75.
        const float alpha = 1.0f - t.transparency;
        for (int k = 0; k < 3; ++k) {
            const MeshPoint& p = points[static_cast<size_t>(t.point_index[k])];
            // A given colour overrides every point's own colour.
            const Vec3& c = colour ? *colour : p.color;
            FaceVertex& v = out[count++];
            v.pos[0] = p.position.x;
            v.pos[1] = ySign * p.position.y;
            v.pos[2] = p.position.z;
            v.col[0] = c.x;
            v.col[1] = c.y;
            v.col[2] = c.z;
            v.col[3] = alpha;
            v.uv[0] = t.uv[k].x;
            v.uv[1] = t.uv[k].y;
        }
    }
    DrawFaceChunk(out, count, inRun && runTexture != -1);
    binding.Restore();

    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // Texturing is left enabled on return, whatever the last run used.
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

namespace {

// Fills and draws marker vertices in pieces, each in its state's colour.
class MarkerSink {
  public:
    // The pointers are set once, at the start of the buffer, since Put always refills from there.
    // Only one MarkerSink may be alive at a time, as each one writes into the same buffer.
    MarkerSink() : out(MarkerBuffer().data()) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(MarkerVertex), out->pos);
        glColorPointer(3, GL_FLOAT, sizeof(MarkerVertex), out->col);
    }
    ~MarkerSink() {
        // The last, partly filled piece is drawn here, so markers are drawn in full only once the
        // sink goes out of scope.
        if (count) glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    void Put(int32_t state, float x, float y, float z) {
        // Flushing before each write keeps count at most kChunkVertices, the buffer's size.
        if (count == kChunkVertices) {
            glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
            count = 0;
        }
        MarkerVertex& v = out[count++];
        v.pos[0] = x;
        v.pos[1] = y;
        v.pos[2] = z;
        MarkerColour(state, v.col);
    }

  private:
    MarkerVertex* out;
    size_t count = 0;
};

}  // namespace

void BatchDrawMarkers(const CKestruneModel& model, const std::vector<int32_t>& pointStates,
                      const std::vector<int32_t>& triangleStates, bool points, bool triangles,
                      bool mirrorY) {
    if (!points && !triangles) return;
    MarkerSink sink;
    if (points) {
        const float ySign = mirrorY ? -1.0f : 1.0f;
        for (size_t k = 0, n = model.points.size(); k < n; ++k) {
            const int32_t state = StateAt(pointStates, k);
            // State 4 is never drawn.
            if (state == 4) continue;
            const Vec3& p = model.points[k].position;
            sink.Put(state, p.x, ySign * p.y, p.z);
        }
    }
    if (triangles) {
        for (size_t k = 0, n = model.triangles.size(); k < n; ++k) {
            const int32_t state = StateAt(triangleStates, k);
            if (state == 4) continue;
            // Triangle markers sit at each triangle's stored centre.
            const Vec3& c = model.triangles[k].center;
            sink.Put(state, c.x, c.y, c.z);
        }
    }
}

void BatchDrawMarkerSubset(const CKestruneModel& model, const std::vector<int32_t>& pointStates,
                           const std::vector<int32_t>& triangleStates,
                           const std::vector<uint32_t>& points,
                           const std::vector<uint32_t>& triangles, bool mirrorY) {
    // Only the listed indices are drawn; an index past the model's points or triangles is skipped,
    // and a repeated index is drawn again.
    if (points.empty() && triangles.empty()) return;
    MarkerSink sink;
    const float ySign = mirrorY ? -1.0f : 1.0f;
    for (uint32_t k : points) {
        const int32_t state = StateAt(pointStates, k);
        if (state == 4 || k >= model.points.size()) continue;
        const Vec3& p = model.points[k].position;
        sink.Put(state, p.x, ySign * p.y, p.z);
    }
    for (uint32_t k : triangles) {
        const int32_t state = StateAt(triangleStates, k);
        if (state == 4 || k >= model.triangles.size()) continue;
        const Vec3& c = model.triangles[k].center;
        sink.Put(state, c.x, c.y, c.z);
    }
}

void BatchDrawSelected(const CKestruneModel& model, const TriangleFilter& filter,
                       const std::vector<int32_t>& triangleStates, bool mirrorY) {
    std::vector<float>& buffer = PositionBuffer();
    float* out = buffer.data();
    size_t count = 0;
    const float ySign = mirrorY ? -1.0f : 1.0f;
    // No colour array is sent, so the triangles take the colour current in GL.
    glEnableClientState(GL_VERTEX_ARRAY);
    // Stride 0 means tightly packed xyz triples, as they are written below.
    glVertexPointer(3, GL_FLOAT, 0, out);
    for (size_t i = 0, n = model.triangles.size(); i < n; ++i) {
        const MeshTriangle& t = model.triangles[i];
        // Only triangles whose state IsSelected accepts, that pass the filter and whose corners
        // are in range are drawn.
        if (!IsSelected(StateAt(triangleStates, i)) || !filter.Passes(t, i) ||
            !CornersInRange(t, model.points.size()))
            continue;
        // Flushes before a triangle whose three vertices would overrun the buffer.
        if (count + 3 > kChunkVertices) {
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
            count = 0;
        }
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = model.points[static_cast<size_t>(t.point_index[k])].position;
            float* v = out + 3 * count++;
            v[0] = p.x;
            v[1] = ySign * p.y;
            v[2] = p.z;
        }
    }
    if (count) glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
    glDisableClientState(GL_VERTEX_ARRAY);
}

void BatchDrawUVMarkers(const CKestruneModel& model, const std::vector<int32_t>& triangleStates) {
    std::vector<float>& buffer = PositionBuffer();
    float* out = buffer.data();
    size_t count = 0;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, out);
    for (size_t i = 0, n = model.triangles.size(); i < n; ++i) {
        // Only triangles whose state is exactly 2 show their corners here.
        if (StateAt(triangleStates, i) != 2) continue;
        if (count + 3 > kChunkVertices) {
            glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
            count = 0;
        }
        for (int k = 0; k < 3; ++k) {
            float* v = out + 3 * count++;
            // Each corner is drawn at its texture coordinate in the plane z = 0, three points per
            // triangle.
            v[0] = model.triangles[i].uv[k].x;
            v[1] = model.triangles[i].uv[k].y;
            v[2] = 0.0f;
        }
    }
    if (count) glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
    glDisableClientState(GL_VERTEX_ARRAY);
}
