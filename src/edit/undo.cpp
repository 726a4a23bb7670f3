#include "edit/undo.h"

#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstring>
#include <type_traits>

// Each step stores the working model's arrays and both state arrays cut into 64 KiB chunks at
// fixed byte offsets. At a push every chunk is compared with the same chunk of the neighbouring
// step: an identical chunk is shared (reference counted) instead of copied. A chunk that differs
// in only a few places is kept as a patch: the 64-byte blocks that differ from a full chunk it
// refers to. So twenty drags of a small region of a big model cost one model copy plus the
// blocks they touched, and a whole-model change costs about one model copy.
//
// Undo and Redo store what is current (for the way back) and restore the step in one pass that
// writes only the chunks that differ and rebuilds the display copy on the way. The model's arrays
// stay plain arrays.

namespace {

constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kBlockBytes = 64;
constexpr size_t kBlocksPerChunk = kChunkBytes / kBlockBytes;
// A patch is kept only while it is at most this share of its chunk; beyond it a full copy is as
// cheap and keeps restores simple.
constexpr size_t kPatchMaxPercent = 50;

static_assert(std::is_trivially_copyable_v<MeshPoint> && sizeof(MeshPoint) == 6 * sizeof(float),
              "points are stored and compared as bytes");
static_assert(std::is_trivially_copyable_v<MeshTriangle> && sizeof(MeshTriangle) == 84,
              "triangles are stored and compared as bytes: no padding");

size_t BlockCount(size_t length) { return (length + kBlockBytes - 1) / kBlockBytes; }

}  // namespace

struct UndoChunk {
    // A full chunk holds all its bytes in `data`. A patch refers to a full chunk of the same
    // length (`base`) and holds, packed in `data`, only the blocks marked in `changed`.
    size_t length = 0;
    std::shared_ptr<const UndoChunk> base;
    std::bitset<kBlocksPerChunk> changed;
    std::vector<std::byte> data;
    std::shared_ptr<size_t> meter;
    size_t footprint = 0;

    UndoChunk(size_t length_, std::shared_ptr<size_t> meter_)
        : length(length_), meter(std::move(meter_)) {}
    UndoChunk(const UndoChunk&) = delete;
    UndoChunk& operator=(const UndoChunk&) = delete;
    ~UndoChunk() {
        if (meter) *meter -= footprint;
    }

    void Account() {
        // The chunk, its bytes and about what the allocator and the shared count add.
        footprint = sizeof(UndoChunk) + data.capacity() + 48;
        *meter += footprint;
    }

    // Calls f(offset, length, source) for each run of bytes, in order, until f returns false.
    template <class F>
    bool ForEachRun(F&& f) const {
        if (!base) return f(size_t{0}, length, data.data());
        const size_t blocks = BlockCount(length);
        size_t packed = 0;
        for (size_t b = 0; b < blocks;) {
            const bool own = changed[b];
            size_t e = b + 1;
            while (e < blocks && changed[e] == own) ++e;
            const size_t from = b * kBlockBytes;
            const size_t to = std::min(e * kBlockBytes, length);
            const std::byte* source = own ? data.data() + packed : base->data.data() + from;
            if (own) packed += to - from;
            if (!f(from, to - from, source)) return false;
            b = e;
        }
        return true;
    }

    bool Equals(const std::byte* bytes) const {
        return ForEachRun([bytes](size_t offset, size_t n, const std::byte* source) {
            return std::memcmp(bytes + offset, source, n) == 0;
        });
    }

    void WriteTo(std::byte* bytes) const {
        ForEachRun([bytes](size_t offset, size_t n, const std::byte* source) {
            std::memcpy(bytes + offset, source, n);
            return true;
        });
    }
};

namespace {

using ChunkRef = std::shared_ptr<const UndoChunk>;

// The chunk for `bytes`, which differ from `near` (if any). A patch against near's full chunk
// when few blocks differ, else a full copy.
ChunkRef MakeChunk(const std::byte* bytes, size_t length, const ChunkRef& near,
                   const std::shared_ptr<size_t>& meter) {
    const ChunkRef base = near ? (near->base ? near->base : near) : nullptr;
    if (base && base->length == length) {
        std::bitset<kBlocksPerChunk> changed;
        size_t changedBytes = 0;
        const size_t blocks = BlockCount(length);
        for (size_t b = 0; b < blocks; ++b) {
            const size_t from = b * kBlockBytes;
            const size_t n = std::min(kBlockBytes, length - from);
            if (std::memcmp(bytes + from, base->data.data() + from, n) != 0) {
                changed.set(b);
                changedBytes += n;
            }
        }
        if (changedBytes == 0) return base;
        if (changedBytes * 100 <= length * kPatchMaxPercent) {
            auto patch = std::make_shared<UndoChunk>(length, meter);
            patch->base = base;
            patch->changed = changed;
            patch->data.resize(changedBytes);
            size_t packed = 0;
            for (size_t b = 0; b < blocks; ++b) {
                if (!changed[b]) continue;
                const size_t from = b * kBlockBytes;
                const size_t n = std::min(kBlockBytes, length - from);
                std::memcpy(patch->data.data() + packed, bytes + from, n);
                packed += n;
            }
            patch->Account();
            return patch;
        }
    }
    auto full = std::make_shared<UndoChunk>(length, meter);
    full->data.assign(bytes, bytes + length);
    full->Account();
    return full;
}

// Chunk i of `a` when it covers the same bytes as a chunk of `length` bytes would.
const ChunkRef* ChunkAt(const UndoArray* a, size_t i, size_t length) {
    if (!a || i >= a->chunks.size()) return nullptr;
    const ChunkRef& c = a->chunks[i];
    return c && c->length == length ? &c : nullptr;
}

// Stores `count` elements of `size` bytes, sharing every chunk equal to the same chunk of
// `near` or, failing that, of `old`.
UndoArray StoreArray(const void* data, size_t count, size_t size, const UndoArray* near,
                     const UndoArray* old, const std::shared_ptr<size_t>& meter) {
    const auto* bytes = static_cast<const std::byte*>(data);
    const size_t total = count * size;
    UndoArray out;
    out.count = count;
    out.chunks.reserve((total + kChunkBytes - 1) / kChunkBytes);
    for (size_t offset = 0, i = 0; offset < total; offset += kChunkBytes, ++i) {
        const size_t length = std::min(kChunkBytes, total - offset);
        const ChunkRef* n = ChunkAt(near, i, length);
        if (n && (*n)->Equals(bytes + offset)) {
            out.chunks.push_back(*n);
            continue;
        }
        const ChunkRef* o = ChunkAt(old, i, length);
        if (o && (*o)->Equals(bytes + offset)) {
            out.chunks.push_back(*o);
            continue;
        }
        out.chunks.push_back(MakeChunk(bytes + offset, length, n ? *n : (o ? *o : nullptr), meter));
    }
    return out;
}

// Makes `v` hold what `stored` holds. `current`, when given, is what v holds now, stored: a
// chunk it shares with `stored` is already in place.
template <class T>
void RestoreArray(std::vector<T>& v, const UndoArray& stored, const UndoArray* current) {
    if (v.size() != stored.count) {
        if (stored.count == 0)
            std::vector<T>().swap(v);  // an empty array holds no storage
        else
            v.resize(stored.count);
    }
    auto* bytes = reinterpret_cast<std::byte*>(v.data());
    for (size_t i = 0; i < stored.chunks.size(); ++i) {
        const ChunkRef& c = stored.chunks[i];
        if (current && i < current->chunks.size() && current->chunks[i] == c) continue;
        c->WriteTo(bytes + i * kChunkBytes);
    }
}

UndoSnapshot Store(const EditorState& s, const UndoSnapshot* near, const UndoSnapshot* old,
                   const std::shared_ptr<size_t>& meter) {
    const CKestruneModel& m = s.workingModel;
    UndoSnapshot snap;
    snap.points = StoreArray(m.points.data(), m.points.size(), sizeof(MeshPoint),
                             near ? &near->points : nullptr, old ? &old->points : nullptr, meter);
    snap.triangles =
        StoreArray(m.triangles.data(), m.triangles.size(), sizeof(MeshTriangle),
                   near ? &near->triangles : nullptr, old ? &old->triangles : nullptr, meter);
    snap.pointState =
        StoreArray(s.pointState.data(), s.pointState.size(), sizeof(int32_t),
                   near ? &near->pointState : nullptr, old ? &old->pointState : nullptr, meter);
    snap.triangleState = StoreArray(s.triangleState.data(), s.triangleState.size(), sizeof(int32_t),
                                    near ? &near->triangleState : nullptr,
                                    old ? &old->triangleState : nullptr, meter);
    snap.pivot = m.pivot;
    snap.revision = s.documentRevision;
    return snap;
}

// Stores what `v` holds (sharing every chunk equal to `target`'s or `old`'s), makes it hold what
// `target` holds and, when `shown` is given, makes `shown` a copy of it. When the size stays, as
// after most edits, this is one pass: each chunk is compared, written only where it differs, and
// copied on while it is still in the cache.
template <class T>
UndoArray ExchangeArray(std::vector<T>& v, const UndoArray& target, const UndoArray* old,
                        std::vector<T>* shown, const std::shared_ptr<size_t>& meter) {
    if (v.size() != target.count) {
        UndoArray current = StoreArray(v.data(), v.size(), sizeof(T), &target, old, meter);
        RestoreArray(v, target, &current);
        if (shown) shown->assign(v.begin(), v.end());
        return current;
    }
    if (shown && shown->size() != v.size()) shown->resize(v.size());
    auto* bytes = reinterpret_cast<std::byte*>(v.data());
    auto* copy = shown ? reinterpret_cast<std::byte*>(shown->data()) : nullptr;
    const size_t total = v.size() * sizeof(T);
    UndoArray current;
    current.count = v.size();
    current.chunks.reserve(target.chunks.size());
    for (size_t offset = 0, i = 0; offset < total; offset += kChunkBytes, ++i) {
        const size_t length = std::min(kChunkBytes, total - offset);
        const ChunkRef& want = target.chunks[i];
        if (want->Equals(bytes + offset)) {
            current.chunks.push_back(want);
        } else {
            const ChunkRef* o = ChunkAt(old, i, length);
            if (o && (*o)->Equals(bytes + offset))
                current.chunks.push_back(*o);
            else
                current.chunks.push_back(MakeChunk(bytes + offset, length, want, meter));
            want->WriteTo(bytes + offset);
        }
        if (copy) std::memcpy(copy + offset, bytes + offset, length);
    }
    return current;
}

// Brings back `target`: the working model with its display copy, both state arrays and the
// document revision. Returns what was current, stored, sharing with `target` and `old`.
UndoSnapshot Exchange(EditorState& s, const UndoSnapshot& target, const UndoSnapshot* old,
                      const std::shared_ptr<size_t>& meter) {
    CKestruneModel& m = s.workingModel;
    CKestruneModel& shown = s.displayModel;
    UndoSnapshot current;
    current.points =
        ExchangeArray(m.points, target.points, old ? &old->points : nullptr, &shown.points, meter);
    current.triangles = ExchangeArray(m.triangles, target.triangles,
                                      old ? &old->triangles : nullptr, &shown.triangles, meter);
    current.pointState = ExchangeArray<int32_t>(s.pointState, target.pointState,
                                                old ? &old->pointState : nullptr, nullptr, meter);
    current.triangleState = ExchangeArray<int32_t>(
        s.triangleState, target.triangleState, old ? &old->triangleState : nullptr, nullptr, meter);
    current.pivot = m.pivot;
    current.revision = s.documentRevision;
    m.pivot = target.pivot;
    shown.pivot = target.pivot;
    s.documentRevision = target.revision;
    // A step never holds fewer entries than its model, but the arrays keep their first size.
    if (s.pointState.size() < kPointStateCapacity) s.pointState.resize(kPointStateCapacity, Normal);
    if (s.triangleState.size() < kTriangleStateCapacity)
        s.triangleState.resize(kTriangleStateCapacity, Normal);
    s.GrowStates();
    return current;
}

size_t MemoryLimit(const UndoHistory& h) {
    if (h.memoryLimit != 0) return h.memoryLimit;
    static const size_t quarter = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long page = sysconf(_SC_PAGE_SIZE);
        if (pages <= 0 || page <= 0) return static_cast<size_t>(-1);
        return static_cast<size_t>(pages) / 4 * static_cast<size_t>(page);
    }();
    return quarter;
}

// Drops the oldest steps while the history is over its memory limit; the newest undo step stays.
// Only a new step does this: Undo and Redo never take away the steps the user is walking through.
void KeepWithinMemory(UndoHistory& h) {
    const size_t limit = MemoryLimit(h);
    while (h.undoTop >= 1 && UndoMemoryBytes(h) > limit) {
        h.snapshots.erase(h.snapshots.begin());
        h.undoTop -= 1;
        h.droppedForMemory += 1;
    }
}

// A history whose top was set from outside (or never filled) is read as far as it holds steps.
void Clamp(UndoHistory& h) {
    h.undoTop = std::min<int32_t>(h.undoTop, static_cast<int32_t>(h.snapshots.size()) - 1);
    h.undoTop = std::max(h.undoTop, -1);
}

}  // namespace

bool CanUndo(const UndoHistory& h) {
    return h.undoTop >= 0 && static_cast<size_t>(h.undoTop) < h.snapshots.size();
}

bool CanRedo(const UndoHistory& h) {
    return h.undoTop >= -1 && static_cast<size_t>(h.undoTop + 2) < h.snapshots.size();
}

size_t UndoMemoryBytes(const UndoHistory& h) {
    size_t bytes = *h.chunkBytes;
    for (const UndoSnapshot& s : h.snapshots)
        bytes += sizeof(UndoSnapshot) +
                 (s.points.chunks.capacity() + s.triangles.chunks.capacity() +
                  s.pointState.chunks.capacity() + s.triangleState.chunks.capacity()) *
                     sizeof(ChunkRef);
    return bytes;
}

void PushUndoSnapshot(EditorState& state) {
    state.GrowStates();
    UndoHistory& h = state.undo;
    Clamp(h);
    // A new step ends every redo.
    h.snapshots.resize(static_cast<size_t>(h.undoTop + 1));
    UndoSnapshot snap =
        Store(state, h.snapshots.empty() ? nullptr : &h.snapshots.back(), nullptr, h.chunkBytes);
    h.undoTop += 1;
    if (h.undoTop >= kUndoSlots) {
        // Full: the oldest step goes.
        h.snapshots.erase(h.snapshots.begin());
        h.undoTop = kUndoSlots - 1;
    }
    h.snapshots.push_back(std::move(snap));
    KeepWithinMemory(h);
}

void Undo(EditorState& state) {
    state.repaintTicks = 50;
    UndoHistory& h = state.undo;
    Clamp(h);
    if (h.undoTop < 0) return;
    state.GrowStates();
    const size_t target = static_cast<size_t>(h.undoTop);
    // What is current now, with any change made since the step, is what Redo comes back to.
    const bool hasAbove = target + 1 < h.snapshots.size();
    UndoSnapshot current = Exchange(state, h.snapshots[target],
                                    hasAbove ? &h.snapshots[target + 1] : nullptr, h.chunkBytes);
    if (hasAbove)
        h.snapshots[target + 1] = std::move(current);
    else
        h.snapshots.push_back(std::move(current));
    h.undoTop -= 1;
}

void Redo(EditorState& state) {
    state.repaintTicks = 50;
    UndoHistory& h = state.undo;
    Clamp(h);
    if (!CanRedo(h)) return;
    state.GrowStates();
    const size_t target = static_cast<size_t>(h.undoTop + 2);
    // What is current now is what the next Undo comes back to.
    UndoSnapshot current =
        Exchange(state, h.snapshots[target], &h.snapshots[target - 1], h.chunkBytes);
    h.snapshots[target - 1] = std::move(current);
    h.undoTop += 1;
}

CKestruneModel UndoStepModel(const UndoHistory& h, int slot) {
    CKestruneModel m;
    if (slot < 0 || static_cast<size_t>(slot) >= h.snapshots.size()) return m;
    const UndoSnapshot& snap = h.snapshots[static_cast<size_t>(slot)];
    RestoreArray(m.points, snap.points, nullptr);
    RestoreArray(m.triangles, snap.triangles, nullptr);
    m.pivot = snap.pivot;
    return m;
}

std::string UndoMemoryNotice(uint32_t dropped) {
    return dropped == 1 ? "Undo memory full: oldest step dropped"
                        : "Undo memory full: " + std::to_string(dropped) + " oldest steps dropped";
}
