/*
 * Keeps a model's geometry in GL buffer objects so views can be drawn from the GPU instead of
 * resent each frame. Sync is the per-frame entry: the first call, or a changed topology digest or
 * count, runs Build to send everything; later calls compare the model with the CPU copies kept of
 * what was last sent (positions, centres, marker classes) and upload only the changed span,
 * recording in `moves` whether this sync changed nothing but positions. BuildIndices, Restrict and
 * the per-view visible-marker lists make index buffers over that data, and the Draw methods bind
 * whichever list applies, the restricted one once Restrict has run. Release frees GL names; Forget
 * drops only the CPU copies and forces the next Sync to rebuild.
 */
#include "render/kept_buffers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <unordered_map>

#include "engine/kestrune_window.h"
#include "engine/texture_binding.h"
#include "model/corners.h"
#include "render/marker_cull.h"
#include "render/mesh_lists.h"
#include "render/marker_style.h"

// From libGL; declared here so the X11 headers stay out of this layer.
extern "C" void (*glXGetProcAddressARB(const GLubyte* name))();

// Looks the entry point up through libGL and returns it untyped, for a GlProcResolver to hand to
// Supported.
void* DefaultGlProc(const char* name) {
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// Buffer-object entry points, all null until Supported loads them; each holds the core name or,
// failing that, the ARB one.
struct KeptBuffers::Functions {
    PFNGLGENBUFFERSPROC GenBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC BindBuffer = nullptr;
    PFNGLBUFFERDATAPROC BufferData = nullptr;
    PFNGLBUFFERSUBDATAPROC BufferSubData = nullptr;
};

namespace {

// States shorter than the element list count as Normal for the missing entries: with 3 states,
// element 5 gets MarkerClass(Normal).
inline uint8_t ClassOf(const std::vector<int32_t>& states, size_t k) {
    return MarkerClass(k < states.size() ? states[k] : Normal);
}

// Swapping with an empty vector gives the capacity back, which clear would keep; Bytes counts
// capacity, so this lowers its figure.
template <typename T>
void Free(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

}  // namespace

// Makes no GL call, so it can be built before a context exists; the entry points are loaded later,
// by Supported.
KeptBuffers::KeptBuffers(GlProcResolver r) : resolve(r), gl(new Functions) {}

KeptBuffers::~KeptBuffers() {
    // Without a current context the deletes do nothing; the context's end frees the buffers.
    Release();
    delete gl;
}

// One triangle with any non-zero transparency rejects the whole model, and Sync then releases
// every buffer; a model with no triangles passes.
bool KeptBuffers::CanKeep(const CKestruneModel& model) {
    for (const MeshTriangle& t : model.triangles)
        if (t.transparency != 0.0f) return false;
    return true;
}

// Needs a current context for glGetString; the answer is cached after the first call, so a context
// without buffer objects met first stays refused. "2.1" parses as major 2, minor 1 and counts as
// core; "1.4" needs the ARB extension and then loads only the ARB names.
bool KeptBuffers::Supported() {
    if (checked) return supported;
    checked = true;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    bool core = version && std::sscanf(version, "%d.%d", &major, &minor) == 2 &&
                (major > 1 || (major == 1 && minor >= 5));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const bool arb =
        extensions && std::strstr(extensions, "GL_ARB_vertex_buffer_object") != nullptr;
    // Neither the version nor the extension offers buffer objects: nothing is loaded and every
    // later call returns false here.
    if (!core && !arb) return supported = false;
    auto load = [&](auto& fn, const char* name, const char* arbName) {
        void* p = core ? resolve(name) : nullptr;
        if (!p) p = resolve(arbName);
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(p);
        return p != nullptr;
    };
    // The && stops at the first name that fails to load, leaving the later pointers null, but
    // supported is then false, so nothing calls them.
    supported = load(gl->GenBuffers, "glGenBuffers", "glGenBuffersARB") &&
                load(gl->DeleteBuffers, "glDeleteBuffers", "glDeleteBuffersARB") &&
                load(gl->BindBuffer, "glBindBuffer", "glBindBufferARB") &&
                load(gl->BufferData, "glBufferData", "glBufferDataARB") &&
                load(gl->BufferSubData, "glBufferSubData", "glBufferSubDataARB");
    return supported;
}

// The deletes run only when the entry points were loaded; the names are zeroed either way, so the
// next Replace generates fresh ones.
void KeptBuffers::Release() {
    if (supported) {
        for (unsigned* b : {&positions, &uvs, &corners, &edges, &selected, &centres, &pointColours,
                            &centreColours, &displayPoints, &subCorners, &subEdges, &subSelected,
                            &subPoints, &subCentres})
            if (*b) gl->DeleteBuffers(1, b);
        for (VisibleMarkers& v : visible)
            if (v.buffer) gl->DeleteBuffers(1, &v.buffer);
    }
    for (VisibleMarkers& v : visible) v = VisibleMarkers{};
    positions = uvs = corners = edges = selected = centres = pointColours = centreColours = 0;
    displayPoints = subCorners = subEdges = subSelected = subPoints = subCentres = 0;
    displayCount = 0;
    built = false;
    Forget();
}

// Keeps the GL buffer names, so the Build that the next Sync runs refills the same buffers. The
// markerLayout bump changes every visible-list key, so no view reuses a list made from the dropped
// data.
void KeptBuffers::Forget() {
    built = false;
    displayValid = false;
    Free(sentPositions);
    Free(extraPoint);
    Free(cornerVertex);
    Free(sentCentres);
    Free(pointClass);
    Free(triangleClass);
    Free(runs);
    cornerCount = edgeCount = selectedCount = 0;
    moves = Moves{};
    restricted = false;
    Free(subRuns);
    Free(subCentreList);
    ++markerLayout;
}

// An estimate in bytes: per vertex a position and two uv floats, 4-byte indices, per triangle a
// centre and an RGBA colour, 4 colour bytes per point, plus the CPU copies by capacity. With a
// 12-byte Vec3, 100 points, 50 triangles, 150 corners, 150 edges: 2000 + 1800 + 800 + 400 = 5000.
size_t KeptBuffers::Bytes() const {
    const size_t vertices = pointCount + extraCount;
    const size_t gpuBytes = built ? vertices * (sizeof(Vec3) + 2 * sizeof(float)) +
                                        (cornerCount + 2 * size_t{edgeCount} + selectedCount) *
                                            sizeof(uint32_t) +
                                        triangleCount * (sizeof(Vec3) + 4) + pointCount * 4
                                  : 0;
    const size_t displayBytes = displayPoints ? displayCount * sizeof(MeshPoint) : 0;
    return gpuBytes + displayBytes + sentPositions.capacity() * sizeof(Vec3) +
           extraPoint.capacity() * sizeof(uint32_t) + cornerVertex.capacity() * sizeof(uint32_t) +
           sentCentres.capacity() * sizeof(Vec3) + pointClass.capacity() +
           triangleClass.capacity() + runs.capacity() * sizeof(Run) +
           (moves.was.capacity() + moves.centresWere.capacity()) * sizeof(Vec3) +
           VisibleListBytes();
}

// Reallocates the whole store, so it suits data whose size may change; restricted and per-view
// lists pass counted false, keeping sentLastSync to the model data sent this sync.
void KeptBuffers::Replace(unsigned& buffer, unsigned target, size_t bytes, const void* data,
                          bool counted) {
    if (!buffer) gl->GenBuffers(1, &buffer);
    gl->BindBuffer(target, buffer);
    gl->BufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    gl->BindBuffer(target, 0);
    if (counted) sentLastSync += bytes;
}

// Writes into an existing store, which must already span offset + bytes; it binds GL_ARRAY_BUFFER,
// so it serves vertex and colour data only.
void KeptBuffers::Upload(unsigned buffer, size_t offset, size_t bytes, const void* data) {
    if (bytes == 0) return;
    gl->BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl->BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset),
                      static_cast<GLsizeiptr>(bytes), data);
    gl->BindBuffer(GL_ARRAY_BUFFER, 0);
    sentLastSync += bytes;
}

// Returns false only when buffers are unsupported or the model cannot be kept; `moves` is reset
// first, so it describes this sync alone. A rebuild returns true with moves.known false, so no
// view treats it as moved points only.
bool KeptBuffers::Sync(const CKestruneModel& model, const std::vector<int32_t>& pointStates,
                       const std::vector<int32_t>& triangleStates, int32_t checkMeshesMode,
                       int32_t checkedGroup) {
    sentLastSync = 0;
    ++syncs;
    moves.known = false;
    moves.lo = moves.hi = moves.centresLo = moves.centresHi = 0;
    moves.was.clear();
    moves.centresWere.clear();
    if (!Supported()) return false;
    if (!CanKeep(model)) {
        Release();
        return false;
    }
    const uint64_t digest = TopologyDigest(model);
    // Same topology digest and counts: the index lists still fit, and only positions, centres and
    // classes are compared below.
    if (!built || digest != topology || model.points.size() != pointCount ||
        model.triangles.size() != triangleCount) {
        Release();
        topology = digest;
        filterMode = checkMeshesMode;
        filterGroup = checkedGroup;
        // Classes are taken before Build because Build reads them for the colour buffers and
        // Passes reads them for the index lists.
        pointClass.resize(model.points.size());
        triangleClass.resize(model.triangles.size());
        for (size_t k = 0; k < pointClass.size(); ++k) pointClass[k] = ClassOf(pointStates, k);
        for (size_t k = 0; k < triangleClass.size(); ++k)
            triangleClass[k] = ClassOf(triangleStates, k);
        Build(model);
        return true;
    }
    // Positions and centres are synced in separate statements so both always run; joined by && a
    // failed fit would skip the centres.
    const bool movesFit = SyncPositions(model);
    const bool centresFit = SyncCentres(model);
    bool hiddenChanged = false, selectionChanged = false;
    {
        // Marker colours, and whether a triangle was hidden or shown (the index lists change)
        // or selected or let go (the tinted ones change).
        auto sync = [&](std::vector<uint8_t>& kept, const std::vector<int32_t>& states,
                        unsigned buffer, bool triangles) {
            // lo starts past the end so an unchanged list leaves lo >= hi and uploads nothing.
            // Changes at 3 and 7 give lo 3, hi 8: five colours, 20 bytes at offset 12, the
            // unchanged 4 to 6 resent alike.
            size_t lo = kept.size(), hi = 0;
            for (size_t k = 0; k < kept.size(); ++k) {
                const uint8_t now = ClassOf(states, k);
                if (now == kept[k]) continue;
                // A point shown or hidden changes which markers a visible list may hold, so its
                // key is bumped; a triangle shown or hidden changes the index lists instead.
                if (now == kMarkerHidden || kept[k] == kMarkerHidden) {
                    if (triangles)
                        hiddenChanged = true;
                    else
                        ++markerLayout;
                }
                if (triangles && MarkerClassSelected(now) != MarkerClassSelected(kept[k]))
                    selectionChanged = true;
                kept[k] = now;
                lo = std::min(lo, k);
                hi = k + 1;
            }
            if (lo >= hi) return;
            std::vector<uint8_t> colours((hi - lo) * 4);
            for (size_t k = lo; k < hi; ++k)
                std::memcpy(&colours[(k - lo) * 4], kMarkerRGBA[kept[k]], 4);
            Upload(buffer, lo * 4, colours.size(), colours.data());
        };
        sync(pointClass, pointStates, pointColours, false);
        sync(triangleClass, triangleStates, centreColours, true);
    }
    const bool filterChanged = checkMeshesMode != filterMode || checkedGroup != filterGroup;
    // Moves are known only when the changed positions and centres fit and no index list or filter
    // changed, so the frame differs from the last by moved points alone.
    moves.known = movesFit && centresFit && !hiddenChanged && !selectionChanged && !filterChanged;
    // BuildIndices also rebuilds the selected list, so the selection-only branch is needed only
    // when nothing else changed.
    if (hiddenChanged || filterChanged) {
        filterMode = checkMeshesMode;
        filterGroup = checkedGroup;
        BuildIndices(model);
    } else if (selectionChanged) {
        BuildSelected(model);
    }
    return true;
}

// Sends every buffer in full and bumps builds and markerLayout; the caller must have set topology,
// the filter and both class lists first.
void KeptBuffers::Build(const CKestruneModel& model) {
    const size_t np = model.points.size(), nt = model.triangles.size();
    pointCount = np;
    triangleCount = nt;
    ++builds;
    ++markerLayout;

    // The vertices split by texture coordinate: extra ones go after the np model points,
    // extraPoint[e] names the model point that vertex np + e copies, and cornerVertex gives each
    // triangle corner its vertex.
    UvVertices textured = SplitByUv(model);
    std::vector<float> uv = std::move(textured.uv);
    extraPoint = std::move(textured.extraPoint);
    cornerVertex = std::move(textured.cornerVertex);
    extraCount = extraPoint.size();

    sentPositions.resize(np);
    // One position buffer holds the np model points followed by the extra vertices, in the same
    // order as the uv buffer.
    std::vector<Vec3> all(np + extraPoint.size());
    for (size_t k = 0; k < np; ++k) all[k] = sentPositions[k] = model.points[k].position;
    for (size_t e = 0; e < extraPoint.size(); ++e) all[np + e] = sentPositions[extraPoint[e]];
    Replace(positions, GL_ARRAY_BUFFER, all.size() * sizeof(Vec3), all.data());
    Free(all);
    Replace(uvs, GL_ARRAY_BUFFER, uv.size() * sizeof(float), uv.data());
    Free(uv);

    sentCentres.resize(nt);
    for (size_t i = 0; i < nt; ++i) sentCentres[i] = model.triangles[i].center;
    Replace(centres, GL_ARRAY_BUFFER, nt * sizeof(Vec3), sentCentres.data());

    // One scratch array, sized for the larger of the point and triangle counts, serves both colour
    // buffers at 4 RGBA bytes per element.
    std::vector<uint8_t> colours(std::max(np, nt) * 4);
    for (size_t k = 0; k < np; ++k) std::memcpy(&colours[k * 4], kMarkerRGBA[pointClass[k]], 4);
    Replace(pointColours, GL_ARRAY_BUFFER, np * 4, colours.data());
    for (size_t k = 0; k < nt; ++k)
        std::memcpy(&colours[k * 4], kMarkerRGBA[triangleClass[k]], 4);
    Replace(centreColours, GL_ARRAY_BUFFER, nt * 4, colours.data());
    Free(colours);

    BuildIndices(model);
    built = true;
}

// Hidden triangles and ones with a corner index out of range never pass; filter mode 0 passes the
// rest, mode 1 only the checked group, and any other mode none.
bool KeptBuffers::Passes(const CKestruneModel& model, size_t i) const {
    const MeshTriangle& t = model.triangles[i];
    if (triangleClass[i] == kMarkerHidden || !CornersInRange(t, model.points.size())) return false;
    if (filterMode == 0) return true;
    return filterMode == 1 && t.group == filterGroup;
}

// Uses model point indices, not cornerVertex, so the tint draws over the first np vertices of the
// position buffer without uvs.
void KeptBuffers::BuildSelected(const CKestruneModel& model) {
    std::vector<uint32_t> list;
    for (size_t i = 0, nt = model.triangles.size(); i < nt; ++i) {
        if (!MarkerClassSelected(triangleClass[i]) || !Passes(model, i)) continue;
        for (int k = 0; k < 3; ++k)
            list.push_back(static_cast<uint32_t>(model.triangles[i].point_index[k]));
    }
    selectedCount = static_cast<uint32_t>(list.size());
    Replace(selected, GL_ELEMENT_ARRAY_BUFFER, list.size() * sizeof(uint32_t), list.data());
}

// Takes the run order from the member runs even when filling subRuns, so restricted lists bind
// textures in the same order. Counts are built in a copy first, so `into` may be runs itself, as
// BuildIndices passes. Runs for textures 5 and -1 with triangles A(5), B(-1), C(5): counts 6 and
// 3, firsts 0 and 6, list A, C, B.
void KeptBuffers::FillRuns(const CKestruneModel& model, const std::vector<uint32_t>& triangles,
                           std::vector<Run>& into, std::vector<uint32_t>& list) const {
    std::unordered_map<int32_t, size_t> runOf;
    std::vector<Run> counted(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) {
        runOf.emplace(runs[r].texture, r);
        counted[r] = {runs[r].texture, 0, 0};
    }
    // A triangle whose texture has no run is in no full list either: left out alike.
    std::vector<uint32_t> inRuns;
    inRuns.reserve(triangles.size());
    for (uint32_t i : triangles) {
        auto it = runOf.find(model.triangles[i].texture);
        if (it == runOf.end()) continue;
        counted[it->second].count += 3;
        inRuns.push_back(i);
    }
    uint32_t first = 0;
    for (Run& r : counted) {
        r.first = first;
        first += r.count;
    }
    list.assign(first, 0);
    std::vector<uint32_t> fill(counted.size());
    for (size_t r = 0; r < counted.size(); ++r) fill[r] = counted[r].first;
    for (uint32_t i : inRuns) {
        uint32_t& at = fill[runOf.at(model.triangles[i].texture)];
        for (int k = 0; k < 3; ++k) list[at++] = cornerVertex[i * 3 + static_cast<size_t>(k)];
    }
    into = std::move(counted);
}

// Every triangle that passes goes into the corner, edge and selected lists; a hidden or filtered
// one is in none of them.
void KeptBuffers::BuildIndices(const CKestruneModel& model) {
    const size_t nt = model.triangles.size();
    std::vector<uint32_t> passing;
    for (size_t i = 0; i < nt; ++i)
        if (Passes(model, i)) passing.push_back(static_cast<uint32_t>(i));

    // One run per texture, in the order the textures first appear; in each, the triangles in
    // their own order.
    runs.clear();
    {
        std::unordered_map<int32_t, size_t> runOf;
        for (uint32_t i : passing)
            if (runOf.try_emplace(model.triangles[i].texture, runs.size()).second)
                runs.push_back({model.triangles[i].texture, 0, 0});
    }
    std::vector<uint32_t> list;
    FillRuns(model, passing, runs, list);
    cornerCount = static_cast<uint32_t>(list.size());
    Replace(corners, GL_ELEMENT_ARRAY_BUFFER, list.size() * sizeof(uint32_t), list.data());

    // UniqueEdges gives pairs of indices, so edgeCount counts lines and DrawEdges draws twice as
    // many indices.
    list = UniqueEdges(model, passing);
    edgeCount = static_cast<uint32_t>(list.size() / 2);
    Replace(edges, GL_ELEMENT_ARRAY_BUFFER, list.size() * sizeof(uint32_t), list.data());
    BuildSelected(model);
}

// Limits drawing to the given triangles, points and centres until Sync rebuilds or Forget runs;
// triangles are checked against the count and Passes, points and centres are taken as given.
// Without a built model restricted stays false and the full lists are drawn.
void KeptBuffers::Restrict(const CKestruneModel& model, const std::vector<uint32_t>& triangles,
                           const std::vector<uint32_t>& points,
                           const std::vector<uint32_t>& centresShown) {
    restricted = false;
    if (!built) return;
    std::vector<uint32_t> passing;
    for (uint32_t i : triangles)
        if (i < triangleCount && Passes(model, i)) passing.push_back(i);
    std::vector<uint32_t> list;
    FillRuns(model, passing, subRuns, list);
    subCornerCount = static_cast<uint32_t>(list.size());
    Replace(subCorners, GL_ELEMENT_ARRAY_BUFFER, list.size() * sizeof(uint32_t), list.data(),
            false);
    list = UniqueEdges(model, passing);
    subEdgeCount = static_cast<uint32_t>(list.size() / 2);
    Replace(subEdges, GL_ELEMENT_ARRAY_BUFFER, list.size() * sizeof(uint32_t), list.data(), false);
    list.clear();
    for (uint32_t i : passing)
        if (MarkerClassSelected(triangleClass[i]))
            for (int k = 0; k < 3; ++k)
                list.push_back(static_cast<uint32_t>(model.triangles[i].point_index[k]));
    subSelectedCount = static_cast<uint32_t>(list.size());
    Replace(subSelected, GL_ELEMENT_ARRAY_BUFFER, list.size() * sizeof(uint32_t), list.data(),
            false);
    subPointCount = static_cast<uint32_t>(points.size());
    Replace(subPoints, GL_ELEMENT_ARRAY_BUFFER, points.size() * sizeof(uint32_t), points.data(),
            false);
    subCentreCount = static_cast<uint32_t>(centresShown.size());
    Replace(subCentres, GL_ELEMENT_ARRAY_BUFFER, centresShown.size() * sizeof(uint32_t),
            centresShown.data(), false);
    subCentreList = centresShown;
    restricted = true;
}

// TakeChanges brings sentPositions up to the model and reports the changed span [lo, hi); only
// when it fits is the span recorded in moves, but the span is uploaded either way.
bool KeptBuffers::SyncPositions(const CKestruneModel& model) {
    const size_t np = model.points.size();
    size_t lo = 0, hi = 0;
    const bool fit = TakeChanges(
        sentPositions, [&](size_t k) { return model.points[k].position; }, lo, hi, moves.was);
    if (lo >= hi) return true;
    // Moved points change where markers land, so every visible list made from the old positions
    // must be remade.
    ++markerLayout;
    if (fit) {
        moves.lo = lo;
        moves.hi = hi;
    }
    Upload(positions, lo * sizeof(Vec3), (hi - lo) * sizeof(Vec3), &sentPositions[lo]);

    // The extra textured vertices of the moved points.
    size_t elo = extraPoint.size(), ehi = 0;
    for (size_t e = 0; e < extraPoint.size(); ++e)
        if (extraPoint[e] >= lo && extraPoint[e] < hi) {
            elo = std::min(elo, e);
            ehi = e + 1;
        }
    if (elo < ehi) {
        std::vector<Vec3> moved(ehi - elo);
        for (size_t e = elo; e < ehi; ++e) moved[e - elo] = sentPositions[extraPoint[e]];
        Upload(positions, (np + elo) * sizeof(Vec3), moved.size() * sizeof(Vec3), moved.data());
    }
    return fit;
}

// Like SyncPositions for triangle centres, but bumps no marker layout, since centre markers are
// drawn without visible lists.
bool KeptBuffers::SyncCentres(const CKestruneModel& model) {
    size_t lo = 0, hi = 0;
    const bool fit = TakeChanges(
        sentCentres, [&](size_t i) { return model.triangles[i].center; }, lo, hi,
        moves.centresWere);
    if (lo >= hi) return true;
    if (fit) {
        moves.centresLo = lo;
        moves.centresHi = hi;
    }
    Upload(centres, lo * sizeof(Vec3), (hi - lo) * sizeof(Vec3), &sentCentres[lo]);
    return fit;
}

// Positions are read from the bound buffer at offset 0, tightly packed Vec3s.
void KeptBuffers::BindArrays(unsigned buffer) const {
    glEnableClientState(GL_VERTEX_ARRAY);
    gl->BindBuffer(GL_ARRAY_BUFFER, buffer);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
}

void KeptBuffers::UnbindArrays() const {
    // Client arrays drawn after this read from memory again, not from a buffer.
    gl->BindBuffer(GL_ARRAY_BUFFER, 0);
    gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Uses the restricted list while Restrict holds, else the full one; an empty list draws nothing.
void KeptBuffers::DrawEdges() const {
    const uint32_t count = restricted ? subEdgeCount : edgeCount;
    if (!built || count == 0) return;
    BindArrays(positions);
    gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, restricted ? subEdges : edges);
    glDrawElements(GL_LINES, static_cast<GLsizei>(count * 2), GL_UNSIGNED_INT, nullptr);
    UnbindArrays();
}

void KeptBuffers::DrawFaces() const {
    const uint32_t count = restricted ? subCornerCount : cornerCount;
    if (!built || count == 0) return;
    BindArrays(positions);
    gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, restricted ? subCorners : corners);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, nullptr);
    UnbindArrays();
}

void KeptBuffers::DrawSelected() const {
    const uint32_t count = restricted ? subSelectedCount : selectedCount;
    if (!built || count == 0) return;
    BindArrays(positions);
    gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, restricted ? subSelected : selected);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, nullptr);
    UnbindArrays();
}

// Each run draws its own span of the corner list, starting r.first indices in, that is r.first * 4
// bytes; texture -1 draws untextured. GL_TEXTURE_2D is left enabled at the end whatever it was
// before.
void KeptBuffers::DrawTextured(CKestruneWindow& engine) const {
    if (!built || (restricted ? subCornerCount : cornerCount) == 0) return;
    BindArrays(positions);
    gl->BindBuffer(GL_ARRAY_BUFFER, uvs);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, restricted ? subCorners : corners);
    TextureBinding binding(engine);
    for (const Run& r : restricted ? subRuns : runs) {
        if (r.count == 0) continue;
        if (r.texture == -1) {
            glDisable(GL_TEXTURE_2D);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            glEnable(GL_TEXTURE_2D);
            binding.BindIfNeeded(r.texture);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<uintptr_t>(r.first) * 4));
    }
    binding.Restore();
    UnbindArrays();
    glEnable(GL_TEXTURE_2D);
}

void KeptBuffers::DrawPointMarkers() const {
    if (built)
        DrawMarkers(positions, sizeof(Vec3), 0, pointColours, pointCount, restricted, subPoints,
                    subPointCount);
}

// The display model must have exactly the working model's point count; its points are sent whole,
// positions and colours interleaved, and DrawMarkers reads positions at the MeshPoint stride. The
// same size reuses the store through Upload, a new size reallocates it.
bool KeptBuffers::SyncDisplay(const CKestruneModel& display) {
    displayValid = false;
    if (!built || pointCount == 0 || display.points.size() != pointCount) return false;
    // Sent as the model holds them, colour and position: no copy to make first.
    ++displayLayout;
    const size_t bytes = pointCount * sizeof(MeshPoint);
    if (!displayPoints || displayCount != pointCount) {
        Replace(displayPoints, GL_ARRAY_BUFFER, bytes, display.points.data());
        displayCount = pointCount;
    } else {
        Upload(displayPoints, 0, bytes, display.points.data());
    }
    displayValid = true;
    return true;
}

// Falls back to drawing every marker when restricted, when the point count differs, or when no
// visible list is worth using; markers take the working model's point colours.
void KeptBuffers::DrawVisibleDisplayPointMarkers(int view, const CKestruneModel& display) {
    if (!HasDisplay()) return;
    if (restricted || display.points.size() != pointCount ||
        !VisibleMarkersReady(view, &display.points.data()->position, sizeof(MeshPoint),
                             displayLayout)) {
        DrawDisplayPointMarkers();
        return;
    }
    const VisibleMarkers& v = visible[view];
    DrawMarkers(displayPoints, sizeof(MeshPoint), offsetof(MeshPoint, position), pointColours,
                pointCount, true, v.buffer, v.count);
}

void KeptBuffers::DrawDisplayPointMarkers() const {
    if (HasDisplay())
        DrawMarkers(displayPoints, sizeof(MeshPoint), offsetof(MeshPoint, position), pointColours,
                    pointCount, restricted, subPoints, subPointCount);
}

// Same fallback as for display points, keyed by markerLayout, which changes whenever points move
// or are shown or hidden.
void KeptBuffers::DrawVisiblePointMarkers(int view) {
    if (!built) return;
    if (restricted ||
        !VisibleMarkersReady(view, sentPositions.data(), sizeof(Vec3), markerLayout)) {
        DrawPointMarkers();
        return;
    }
    const VisibleMarkers& v = visible[view];
    DrawMarkers(positions, sizeof(Vec3), 0, pointColours, pointCount, true, v.buffer, v.count);
}

// Makes the view's list of visible markers if GL's placement or the points changed since it was
// made. False when the markers are not drawn as the list assumes: opaque, one size, square,
// with depth writes and GL_LEQUAL.
bool KeptBuffers::VisibleMarkersReady(int view, const void* at, size_t stride, uint64_t layout) {
    // Views outside 0 to 3 have no slot in `visible`, so they never get a list.
    if (view < 0 || view >= 4) return false;
    VisibleMarkers& v = visible[view];
    auto none = [&v] {
        v.usable = false;
        v.key = 0;
        return false;
    };
    // The list assumes each pixel shows one marker decided by depth, which only holds with these
    // states; otherwise the slot is cleared and every marker is drawn.
    GLint depthFunc = 0;
    GLboolean depthMask = GL_FALSE;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    // Samples within a pixel would let two markers of one pixel cover it differently.
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    if (!glIsEnabled(GL_DEPTH_TEST) || depthFunc != GL_LEQUAL || !depthMask ||
        glIsEnabled(GL_BLEND) || glIsEnabled(GL_POINT_SMOOTH) || glIsEnabled(GL_STENCIL_TEST) ||
        (sampleBuffers > 0 && glIsEnabled(GL_MULTISAMPLE)))
        return none();
    // Everything that sets where a marker lands on screen, all hashed into the key below.
    MarkerView placed{};
    GLfloat pointSize = 0.0f;
    glGetFloatv(GL_MODELVIEW_MATRIX, placed.modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, placed.projection);
    glGetIntegerv(GL_VIEWPORT, placed.viewport);
    glGetIntegerv(GL_DEPTH_BITS, &placed.depthBits);
    glGetIntegerv(GL_SUBPIXEL_BITS, &placed.subpixelBits);
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    GLdouble depthRange[2] = {0.0, 0.0};
    glGetDoublev(GL_DEPTH_RANGE, depthRange);
    // A depth range other than the default would map depths differently from what the list
    // assumes.
    if (depthRange[0] != 0.0 || depthRange[1] != 1.0) return none();

    // FNV-1a over what the list depends on.
    uint64_t key = 0xcbf29ce484222325ull;
    auto mix = [&key](const void* data, size_t size) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) key = (key ^ b[i]) * 0x100000001b3ull;
    };
    mix(&placed, sizeof placed);
    mix(&pointSize, sizeof pointSize);
    mix(&layout, sizeof layout);
    mix(&markerLayout, sizeof markerLayout);
    // A key of 0 marks a cleared slot, so a hash of 0 becomes 1; otherwise it would match a
    // cleared slot and return its false without making a list.
    if (key == 0) key = 1;
    // Same placement, size and layouts: the earlier answer, and its buffer, still hold.
    if (v.key == key) return v.usable;
    v.key = key;
    std::vector<uint32_t> list;
    std::vector<int32_t> bins;
    v.usable = KeepVisibleMarkers(at, stride, pointClass, placed, list, bins);
    // A list that leaves out less than half the markers saves little drawing for the memory it
    // holds: every marker is drawn instead.
    const size_t shown =
        pointClass.size() -
        static_cast<size_t>(std::count(pointClass.begin(), pointClass.end(), kMarkerHidden));
    if (v.usable && list.size() * 2 > shown) v.usable = false;
    // The unusable list's buffer is deleted now so no memory is held for it; v.key stays set, so
    // the same state is not tried again.
    if (!v.usable) {
        if (v.buffer) gl->DeleteBuffers(1, &v.buffer);
        v.buffer = 0;
        v.count = 0;
        return false;
    }
    v.count = static_cast<uint32_t>(list.size());
    Replace(v.buffer, GL_ELEMENT_ARRAY_BUFFER, list.size() * sizeof(uint32_t), list.data(), false);
    return true;
}

// -1 means no usable list for that view, as opposed to 0 markers visible.
int64_t KeptBuffers::VisiblePointMarkers(int view) const {
    if (view < 0 || view >= 4 || !visible[view].usable) return -1;
    return visible[view].count;
}

// Only views holding a buffer count, at 4 bytes per listed index.
size_t KeptBuffers::VisibleListBytes() const {
    size_t bytes = 0;
    for (const VisibleMarkers& v : visible) bytes += v.buffer ? v.count * sizeof(uint32_t) : 0;
    return bytes;
}

void KeptBuffers::DrawCentreMarkers() const {
    if (built)
        DrawMarkers(centres, sizeof(Vec3), 0, centreColours, triangleCount, restricted, subCentres,
                    subCentreCount);
}

// Markers at `count` positions read from `buffer` (or only at the `subset` indices), coloured
// from `colours`; a colour's alpha 0 hides its marker.
void KeptBuffers::DrawMarkers(unsigned buffer, size_t stride, size_t offset, unsigned colours,
                              size_t count, bool useSubset, unsigned subset,
                              uint32_t subsetCount) const {
    // Alpha is sent as a byte and normalised, so the test passes 128 (about 0.502) and rejects 127
    // (about 0.498) and below.
    if ((useSubset ? subsetCount : count) == 0) return;
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glEnableClientState(GL_VERTEX_ARRAY);
    gl->BindBuffer(GL_ARRAY_BUFFER, buffer);
    glVertexPointer(3, GL_FLOAT, static_cast<GLsizei>(stride),
                    reinterpret_cast<const void*>(offset));
    glEnableClientState(GL_COLOR_ARRAY);
    gl->BindBuffer(GL_ARRAY_BUFFER, colours);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
    if (useSubset) {
        gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, subset);
        glDrawElements(GL_POINTS, static_cast<GLsizei>(subsetCount), GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
    }
    UnbindArrays();
    glDisable(GL_ALPHA_TEST);
}
