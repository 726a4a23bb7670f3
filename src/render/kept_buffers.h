#pragma once

// GL buffer objects kept per model, so a frame sends nothing the last frame already sent.
//
// Built once per model change: the points' positions, the textured view's vertices (a point
// shared by its corners where they agree on uv, an extra vertex per other uv), their uvs, the
// passing triangles' corners grouped into one run per texture, each unique edge of the passing
// triangles once, the corners of the selected ones, the stored triangle centres, and one colour
// per point and triangle marker. Each frame, Sync compares the model and the element states
// with what was sent and sends only the ranges that changed; hidden triangles and the Check
// Meshes filter rebuild the index lists only, a selection change the selected corners only.
//
// Depends on the model, the element states and GL; functions beyond GL 1.1 come from the
// resolver the caller gives.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/model.h"

class CKestruneWindow;

// Looks up a GL function of the current context by name; null when there is none.
using GlProcResolver = void* (*)(const char* name);
// glXGetProcAddressARB: through the GL dispatch both GLX and EGL contexts answer it.
void* DefaultGlProc(const char* name);

class KeptBuffers {
  public:
    explicit KeptBuffers(GlProcResolver resolve = DefaultGlProc);
    ~KeptBuffers();
    KeptBuffers(const KeptBuffers&) = delete;
    KeptBuffers& operator=(const KeptBuffers&) = delete;

    // Brings the buffers up to date with the model, its states and the Check Meshes filter, in
    // the current context. False when this frame must be drawn without them: a context without
    // buffer objects, or a model they cannot show exactly (see CanKeep).
    bool Sync(const CKestruneModel& model, const std::vector<int32_t>& pointStates,
              const std::vector<int32_t>& triangleStates, int32_t checkMeshesMode,
              int32_t checkedGroup);
    // Frees every buffer; the next Sync builds them again. Call with the context current.
    void Release();
    // Drops what was kept for a model about to be replaced, without needing the context: the
    // copies go now, the GL buffers at the next Sync, before the new model's are built.
    void Forget();

    // Draws in the current colour and GL state (texturing off, polygon mode as the caller set):
    // every unique edge as GL_LINES, every passing triangle filled.
    void DrawEdges() const;
    void DrawFaces() const;
    // The passing selected triangles filled, in the current colour.
    void DrawSelected() const;
    bool AnySelected() const {
        return built && (restricted ? subSelectedCount : selectedCount) > 0;
    }
    // The passing triangles, one run per texture: textured runs bound through the engine's
    // current-texture cache as the vertex-array batches bind them, untextured runs plain.
    void DrawTextured(CKestruneWindow& engine) const;
    // Point markers at the positions, triangle markers at the stored centres, in the colours of
    // their states (marker_style.h). The caller sets point size and texturing.
    void DrawPointMarkers() const;
    void DrawCentreMarkers() const;
    // The point markers of view `view` (0 to 3) as DrawPointMarkers draws them, less those no
    // pixel of the view can show as GL now places them (marker_cull.h). The list is kept per
    // view until a point moves, is hidden or shown, or the view's placement changes, and only
    // when it leaves out at least half the markers. Restricted draws, and GL states the list
    // does not hold for, draw every marker.
    void DrawVisiblePointMarkers(int view);
    // How many markers the view's list holds; -1 when it has none in use.
    int64_t VisiblePointMarkers(int view) const;

    // The turned copy's points, for the bottom-right view's point markers, which must stand
    // exactly where the picking finds them: sent whole each time the copy is made again. False
    // when the copy does not match the kept points (another count, or nothing kept).
    bool SyncDisplay(const CKestruneModel& display);
    bool HasDisplay() const { return built && displayValid; }
    // The point markers at the turned copy's points, as DrawPointMarkers draws them; the
    // visible ones only, as DrawVisiblePointMarkers, when given the view and the copy sent.
    void DrawDisplayPointMarkers() const;
    void DrawVisibleDisplayPointMarkers(int view, const CKestruneModel& display);

    // What the last Sync found when all that changed were point positions (and with them
    // triangle centres) and marker colours: the moved ranges and what they held before, so a
    // frame can redraw only where the moved elements were and are now. Not known after any
    // other change, or when more than an eighth of the points or centres moved: a full frame
    // then costs about as much.
    struct Moves {
        bool known = false;
        size_t lo = 0, hi = 0;  // points
        std::vector<Vec3> was;
        size_t centresLo = 0, centresHi = 0;
        std::vector<Vec3> centresWere;
    };
    const Moves& LastMoves() const { return moves; }
    // How many times Sync compared the model. A picture drawn at one count shows the model of
    // that count; the next count differs from it by LastMoves.
    uint64_t Syncs() const { return syncs; }
    // Digest of what the vertex layout depends on: corners, uvs, textures, groups, transparency
    // and the point count.
    uint64_t Topology() const { return topology; }

    // Limits the edge, face, selected and textured draws to the passing triangles among
    // `triangles`, and the point and centre markers to `points` and `centres` (each
    // ascending). What is drawn keeps the order the full lists draw it in, so inside a scissor
    // box that every other element misses, the pixels are those of the full draws.
    void Restrict(const CKestruneModel& model, const std::vector<uint32_t>& triangles,
                  const std::vector<uint32_t>& points, const std::vector<uint32_t>& centres);
    void Unrestrict() { restricted = false; }
    bool Restricted() const { return restricted; }
    const std::vector<uint32_t>& RestrictedCentres() const { return subCentreList; }

    // Bytes held in GL buffers and in the copies kept here to compare against.
    size_t Bytes() const;
    // How many times the vertex data was built, and the bytes the last Sync sent.
    uint64_t Builds() const { return builds; }
    size_t BytesSentLastSync() const { return sentLastSync; }

    // Wireframes over unique edges draw each edge once, with no triangle of its own: a model
    // with any transparent triangle is left to the per-triangle batches, which blend each
    // triangle's edges with its own alpha.
    static bool CanKeep(const CKestruneModel& model);

  private:
    struct Functions;
    struct Run {
        int32_t texture;
        uint32_t first, count;  // in indices
    };

    bool Supported();
    void Build(const CKestruneModel& model);
    bool Passes(const CKestruneModel& model, size_t i) const;
    void BuildIndices(const CKestruneModel& model);
    void BuildSelected(const CKestruneModel& model);
    // Each sends the changed range; false when it is too long to note in the Moves.
    bool SyncPositions(const CKestruneModel& model);
    bool SyncCentres(const CKestruneModel& model);
    void SyncMarkers(const std::vector<int32_t>& pointStates,
                     const std::vector<int32_t>& triangleStates);
    void Upload(unsigned buffer, size_t offset, size_t bytes, const void* data);
    void Replace(unsigned& buffer, unsigned target, size_t bytes, const void* data,
                 bool counted = true);
    void DrawMarkers(unsigned buffer, size_t stride, size_t offset, unsigned colours, size_t count,
                     bool useSubset, unsigned subset, uint32_t subsetCount) const;
    bool VisibleMarkersReady(int view, const void* at, size_t stride, uint64_t layout);
    size_t VisibleListBytes() const;
    void FillRuns(const CKestruneModel& model, const std::vector<uint32_t>& triangles,
                  std::vector<Run>& into, std::vector<uint32_t>& list) const;
    void BindArrays(unsigned positions) const;
    void UnbindArrays() const;

    GlProcResolver resolve;
    Functions* gl = nullptr;
    bool checked = false, supported = false;

    // GL buffers.
    unsigned positions = 0;  // points, then the extra textured vertices
    unsigned uvs = 0;        // per textured vertex
    unsigned corners = 0;    // passing triangles' textured vertices, grouped by texture
    unsigned edges = 0;      // unique edges of the passing triangles, point pairs
    unsigned selected = 0;   // corners (points) of the passing selected triangles
    unsigned centres = 0;
    unsigned pointColours = 0, centreColours = 0;  // RGBA bytes; alpha 0 hides a marker
    unsigned displayPoints = 0;                    // the turned copy's points, as MeshPoints

    // What was sent, to compare against.
    bool built = false;
    uint64_t topology = 0;  // digest of everything the vertex layout depends on
    size_t pointCount = 0, triangleCount = 0;
    std::vector<Vec3> sentPositions;        // the points
    std::vector<uint32_t> extraPoint;       // point of each extra textured vertex
    std::vector<uint32_t> cornerVertex;     // textured vertex of each triangle corner
    std::vector<Vec3> sentCentres;
    std::vector<uint8_t> pointClass, triangleClass;  // MarkerClass of each
    int32_t filterMode = 0, filterGroup = 0;
    std::vector<Run> runs;
    uint32_t cornerCount = 0, edgeCount = 0, selectedCount = 0;
    size_t extraCount = 0;
    size_t displayCount = 0;  // points the display buffer was made for
    bool displayValid = false;
    uint64_t builds = 0;
    size_t sentLastSync = 0;
    Moves moves;
    uint64_t syncs = 0;

    // The point markers each view can show, for its full draws.
    struct VisibleMarkers {
        unsigned buffer = 0;
        uint32_t count = 0;
        uint64_t key = 0;  // what the list was made for; 0 for nothing
        bool usable = false;
    };
    VisibleMarkers visible[4];
    uint64_t markerLayout = 0;   // changes whenever a point moves, is hidden or shown
    uint64_t displayLayout = 0;  // changes whenever the turned copy is sent

    // The restricted lists (element buffers made for one view of one frame).
    bool restricted = false;
    unsigned subCorners = 0, subEdges = 0, subSelected = 0, subPoints = 0, subCentres = 0;
    std::vector<Run> subRuns;
    uint32_t subCornerCount = 0, subEdgeCount = 0, subSelectedCount = 0, subPointCount = 0,
             subCentreCount = 0;
    std::vector<uint32_t> subCentreList;
};
