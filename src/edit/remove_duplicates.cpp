#include "edit/remove_duplicates.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "edit/compact.h"
#include "model/log.h"

// The merge rule is a scan: for each surviving element p in index order, the later elements are
// visited in order; one that matches p is removed, and the element right after it (as the list
// stood when p's turn began) is passed over, since it slid into the index just compared. Removed
// elements never come back and the survivors never move, so the scan is replayed on a linked list
// of the live elements; matches come from a grid (points) or from equality classes (triangles).

namespace {

constexpr float kMergeDistance = 0.05f;

// Tells the caller how far the work has come, once every few thousand elements so the loops
// stay as fast as without: each stage is a share of the whole.
class Steps {
  public:
    explicit Steps(const DuplicatesProgress& report) : report_(report) {}
    // The next `count` elements take the whole from `from` to `to`.
    void Stage(double from, double to, size_t count) {
        from_ = from;
        share_ = count > 0 ? (to - from) / static_cast<double>(count) : 0.0;
    }
    // False once the caller wants the work stopped.
    bool At(size_t i) {
        if (!report_ || (i & kEvery) != 0) return true;
        return report_(from_ + share_ * static_cast<double>(i));
    }
    bool Done() { return !report_ || report_(1.0); }

  private:
    static constexpr size_t kEvery = (size_t{1} << 15) - 1;
    const DuplicatesProgress& report_;
    double from_ = 0.0, share_ = 0.0;
};

// Live elements in index order, and who removed whom.
class ScanList {
  public:
    explicit ScanList(size_t n) : prev_(n), next_(n), removedBy_(n, -1) {
        for (size_t i = 0; i < n; ++i) {
            prev_[i] = static_cast<int32_t>(i) - 1;
            next_[i] = i + 1 < n ? static_cast<int32_t>(i + 1) : -1;
        }
        head_ = n > 0 ? 0 : -1;
    }
    int32_t Head() const { return head_; }
    int32_t Next(int32_t i) const { return next_[static_cast<size_t>(i)]; }
    bool Alive(int32_t i) const { return removedBy_[static_cast<size_t>(i)] < 0; }
    int32_t RemovedBy(int32_t i) const { return removedBy_[static_cast<size_t>(i)]; }

    // One turn of pivot p: `matches` are the live elements after p that match it, ascending.
    // Fills `removed` with those the scan removes, in order, and takes them off the list.
    void Turn(int32_t p, const std::vector<int32_t>& matches, std::vector<int32_t>& removed) {
        removed.clear();
        for (int32_t q : matches) {
            const int32_t before = prev_[static_cast<size_t>(q)];
            if (before != p && removedBy_[static_cast<size_t>(before)] == p)
                continue;  // passed over
            removedBy_[static_cast<size_t>(q)] = p;
            removed.push_back(q);
        }
        for (int32_t q : removed) Unlink(q);
    }

  private:
    void Unlink(int32_t q) {
        const int32_t a = prev_[static_cast<size_t>(q)];
        const int32_t b = next_[static_cast<size_t>(q)];
        if (a >= 0)
            next_[static_cast<size_t>(a)] = b;
        else
            head_ = b;
        if (b >= 0) prev_[static_cast<size_t>(b)] = a;
    }

    std::vector<int32_t> prev_, next_, removedBy_;
    int32_t head_ = -1;
};

// Members of each bucket (grid cell or equality class) in ascending index order; dead members
// are dropped as they are met.
class Buckets {
  public:
    void Build(const std::vector<int32_t>& bucketOf, size_t bucketCount) {
        start_.assign(bucketCount + 1, 0);
        for (int32_t b : bucketOf)
            if (b >= 0) ++start_[static_cast<size_t>(b) + 1];
        for (size_t b = 0; b < bucketCount; ++b) start_[b + 1] += start_[b];
        live_.assign(bucketCount, 0);
        members_.resize(start_[bucketCount]);
        for (size_t i = 0; i < bucketOf.size(); ++i) {
            const int32_t b = bucketOf[i];
            if (b < 0) continue;
            members_[start_[static_cast<size_t>(b)] + live_[static_cast<size_t>(b)]++] =
                static_cast<int32_t>(i);
        }
    }
    // Calls f(m) for each live member of bucket b above p, in ascending order.
    template <class Alive, class F>
    void ForEachAfter(int32_t b, int32_t p, const Alive& alive, const F& f) {
        int32_t* first = members_.data() + start_[static_cast<size_t>(b)];
        int32_t* last = first + live_[static_cast<size_t>(b)];
        int32_t* from = std::upper_bound(first, last, p);
        int32_t* out = from;
        for (int32_t* it = from; it != last; ++it) {
            if (!alive(*it)) continue;
            *out++ = *it;
            f(*it);
        }
        live_[static_cast<size_t>(b)] = static_cast<uint32_t>(out - first);
    }

  private:
    std::vector<uint32_t> start_;
    std::vector<uint32_t> live_;
    std::vector<int32_t> members_;
};

// Open-addressing table of dense ids (0, 1, 2, ... in order of insertion). The caller keeps
// what each id stands for, and supplies its hash and a test for "same as id".
class IdTable {
  public:
    explicit IdTable(size_t expected) {
        size_t cap = 16;
        while (cap < expected * 2) cap <<= 1;
        slots_.assign(cap, -1);
        mask_ = cap - 1;
    }
    // The id `same` accepts, or a new one.
    template <class Same>
    int32_t Insert(uint64_t hash, const Same& same) {
        for (size_t s = static_cast<size_t>(hash) & mask_;; s = (s + 1) & mask_) {
            const int32_t id = slots_[s];
            if (id < 0) {
                slots_[s] = count_;
                return count_++;
            }
            if (same(id)) return id;
        }
    }
    size_t Size() const { return static_cast<size_t>(count_); }

  private:
    std::vector<int32_t> slots_;
    size_t mask_ = 0;
    int32_t count_ = 0;
};

inline uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 33);
}

struct CellKey {
    int64_t x, y, z;
    bool operator==(const CellKey&) const = default;
    auto operator<=>(const CellKey&) const = default;
    CellKey Plus(int64_t dx, int64_t dy, int64_t dz) const { return {x + dx, y + dy, z + dz}; }
    uint64_t Hash() const {
        return Mix(Mix(Mix(0, static_cast<uint64_t>(x)), static_cast<uint64_t>(y)),
                   static_cast<uint64_t>(z));
    }
};

// Slightly wider than the merge distance: a pair the float Distance puts under 0.05 is never
// more than one cell apart on any axis, whatever the rounding of the subtraction and the root.
constexpr double kCellSize = 0.05 * (1.0 + 1e-5);

int64_t CellOf(float v) {
    if (std::fabs(v) < 1048576.0f) return static_cast<int64_t>(std::floor(v / kCellSize));
    // From 2^20 on, neighbouring floats are at least 0.0625 apart (so are the last float below
    // 2^20 and 2^20): only equal values can merge there. Each value is a cell of its own, ordered
    // like the values and clear of the grid cells, so spread-out huge coordinates never crowd
    // into one cell.
    const int64_t ordered = (int64_t{1} << 40) + std::bit_cast<uint32_t>(std::fabs(v));
    return v > 0 ? ordered : -ordered;
}

// Renumbers the occupied cells in key order (x, then y, then z), and lists for each the occupied
// cells among its 27 neighbours, itself included. In key order the neighbours sharing x + dx and
// y + dy are consecutive, and where they start only moves forward as the cell does: one sweep
// with nine cursors finds them all.
void NeighbourCells(std::vector<CellKey>& keys, std::vector<int32_t>& rankOf,
                    std::vector<uint32_t>& start, std::vector<int32_t>& list) {
    const size_t c = keys.size();
    struct Entry {
        CellKey key;
        int32_t id;
    };
    std::vector<Entry> sorted(c);
    for (size_t i = 0; i < c; ++i) sorted[i] = {keys[i], static_cast<int32_t>(i)};
    std::sort(sorted.begin(), sorted.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    rankOf.resize(c);
    for (size_t i = 0; i < c; ++i) {
        rankOf[static_cast<size_t>(sorted[i].id)] = static_cast<int32_t>(i);
        keys[i] = sorted[i].key;
    }
    std::vector<Entry>().swap(sorted);

    start.assign(c + 1, 0);
    list.clear();
    list.reserve(c * 2);
    size_t cursor[9] = {};
    for (size_t i = 0; i < c; ++i) {
        start[i] = static_cast<uint32_t>(list.size());
        const CellKey& k = keys[i];
        int d = 0;
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy, ++d) {
                const CellKey from = k.Plus(dx, dy, -1);
                size_t j = cursor[d];
                while (j < c && keys[j] < from) ++j;
                cursor[d] = j;
                for (; j < c && keys[j].x == from.x && keys[j].y == from.y && keys[j].z <= k.z + 1;
                     ++j)
                    list.push_back(static_cast<int32_t>(j));
            }
    }
    start[c] = static_cast<uint32_t>(list.size());
}

// Points whose every coordinate is finite, grouped by grid cell. A point with an infinite or
// NaN coordinate is at a NaN or infinite Distance from everything, so it never merges.
bool PointMerges(const std::vector<MeshPoint>& pts, ScanList& scan, Steps& steps) {
    const size_t n = pts.size();
    IdTable table(n);
    std::vector<CellKey> keys;
    std::vector<int32_t> cellOf(n, -1);
    steps.Stage(0.0, 0.25, n);
    for (size_t i = 0; i < n; ++i) {
        if (!steps.At(i)) return false;
        const Vec3& p = pts[i].position;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        const CellKey key{CellOf(p.x), CellOf(p.y), CellOf(p.z)};
        const int32_t id = table.Insert(
            key.Hash(), [&](int32_t c) { return keys[static_cast<size_t>(c)] == key; });
        if (static_cast<size_t>(id) == keys.size()) keys.push_back(key);
        cellOf[i] = id;
    }
    std::vector<int32_t> rankOf;
    std::vector<uint32_t> nearStart;
    std::vector<int32_t> nearCells;
    NeighbourCells(keys, rankOf, nearStart, nearCells);
    for (int32_t& cell : cellOf)
        if (cell >= 0) cell = rankOf[static_cast<size_t>(cell)];
    Buckets buckets;
    buckets.Build(cellOf, keys.size());

    std::vector<int32_t> matches, removed;
    auto alive = [&scan](int32_t m) { return scan.Alive(m); };
    steps.Stage(0.25, 0.5, n);
    for (int32_t p = scan.Head(); p >= 0; p = scan.Next(p)) {
        if (!steps.At(static_cast<size_t>(p))) return false;
        const int32_t c = cellOf[static_cast<size_t>(p)];
        if (c < 0) continue;
        const Vec3& a = pts[static_cast<size_t>(p)].position;
        matches.clear();
        for (uint32_t i = nearStart[static_cast<size_t>(c)];
             i < nearStart[static_cast<size_t>(c) + 1]; ++i)
            buckets.ForEachAfter(nearCells[i], p, alive, [&](int32_t m) {
                if (Distance(a, pts[static_cast<size_t>(m)].position) < kMergeDistance)
                    matches.push_back(m);
            });
        if (matches.empty()) continue;
        std::sort(matches.begin(), matches.end());
        scan.Turn(p, matches, removed);
    }
    return true;
}

// Triangle fields that Equals compares, as a key; -0 and +0 are equal, so they hash alike.
struct TriangleHash {
    uint64_t operator()(const MeshTriangle& t) const {
        uint64_t h = Mix(Mix(0, static_cast<uint32_t>(t.group)), static_cast<uint32_t>(t.texture));
        for (int k = 0; k < 3; ++k) {
            h = Mix(h, static_cast<uint32_t>(t.point_index[k]));
            for (float f : {t.uv[k].x, t.uv[k].y, t.uv[k].z})
                h = Mix(h, std::bit_cast<uint32_t>(f + 0.0f));
        }
        return h;
    }
};
bool HasNaN(const MeshTriangle& t) {
    for (const Vec3& v : t.uv)
        if (std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z)) return true;
    return false;
}

// Counts live elements below an index, for the log's view of the current numbering.
class LiveCounter {
  public:
    explicit LiveCounter(size_t n) : tree_(n + 1, 0) {
        for (size_t i = 1; i <= n; ++i) {
            tree_[i] += 1;
            const size_t up = i + (i & (~i + 1));
            if (up <= n) tree_[up] += tree_[i];
        }
    }
    int32_t Below(size_t i) const {
        int32_t s = 0;
        for (; i > 0; i -= i & (~i + 1)) s += tree_[i];
        return s;
    }
    void Remove(size_t i) {
        for (++i; i < tree_.size(); i += i & (~i + 1)) tree_[i] -= 1;
    }

  private:
    std::vector<int32_t> tree_;
};

bool MergePoints(EditorState& state, bool displayInStep, Steps& steps) {
    CKestruneModel& work = state.workingModel;
    const size_t n = work.points.size();
    if (n < 2) return true;
    ScanList scan(n);
    if (!PointMerges(work.points, scan, steps)) return false;

    std::vector<char> gone(n, 0);
    std::vector<int32_t> newIndex(n, 0);
    int32_t removedCount = 0;
    for (size_t i = 0; i < n; ++i) {
        newIndex[i] = static_cast<int32_t>(i) - removedCount;
        if (!scan.Alive(static_cast<int32_t>(i))) {
            gone[i] = 1;
            ++removedCount;
        }
    }
    if (removedCount == 0) return true;

    // A corner on a merged point moves to the point it merged into; corners past the end (never
    // valid) drop like every index above a removed point; negative ones stay.
    const int32_t count = static_cast<int32_t>(n);
    auto renumber = [&](CKestruneModel& m) {
        for (MeshTriangle& t : m.triangles)
            for (int32_t& c : t.point_index) {
                if (c < 0) continue;
                if (c >= count) {
                    c -= removedCount;
                    continue;
                }
                const int32_t into = scan.RemovedBy(c);
                c = newIndex[static_cast<size_t>(into >= 0 ? into : c)];
            }
        CompactElements(m.points, gone);
    };
    renumber(work);
    if (displayInStep) renumber(state.displayModel);
    CompactStates(state.pointState, gone);
    return true;
}

bool RemoveEqualTriangles(EditorState& state, bool displayInStep, std::FILE* log, Steps& steps) {
    CKestruneModel& work = state.workingModel;
    const size_t n = work.triangles.size();
    if (log) Log_Write(log, 0, 1, "Removing duplicate triangles [%i total]", static_cast<int>(n));
    if (n == 0) return true;

    // Equality classes, each named by its first triangle.
    const std::vector<MeshTriangle>& tris = work.triangles;
    IdTable classes(n);
    std::vector<int32_t> first;
    std::vector<int32_t> classOf(n, -1);
    steps.Stage(0.5, 0.75, n);
    for (size_t t = 0; t < n; ++t) {
        if (!steps.At(t)) return false;
        if (HasNaN(tris[t])) continue;
        const int32_t id = classes.Insert(TriangleHash{}(tris[t]), [&](int32_t c) {
            return tris[static_cast<size_t>(first[static_cast<size_t>(c)])].Equals(tris[t]);
        });
        if (static_cast<size_t>(id) == first.size()) first.push_back(static_cast<int32_t>(t));
        classOf[t] = id;
    }
    Buckets buckets;
    buckets.Build(classOf, classes.Size());

    ScanList scan(n);
    std::optional<LiveCounter> counter;
    if (log) counter.emplace(n);
    int32_t liveCount = static_cast<int32_t>(n);
    int32_t x1 = 0;
    std::vector<int32_t> matches, removed;
    auto alive = [&scan](int32_t m) { return scan.Alive(m); };
    steps.Stage(0.75, 1.0, n);
    for (int32_t p = scan.Head(); p >= 0; p = scan.Next(p), ++x1) {
        if (!steps.At(static_cast<size_t>(p))) return false;
        if (log) Log_Write(log, 1, 0, "x1 = %i [going to check %i..%i]", x1, x1 + 1, liveCount);
        const int32_t c = classOf[static_cast<size_t>(p)];
        if (c < 0) continue;
        matches.clear();
        buckets.ForEachAfter(c, p, alive, [&](int32_t m) { matches.push_back(m); });
        if (matches.empty()) continue;
        scan.Turn(p, matches, removed);
        if (log) {
            // Each removal shifts the later triangles down by one before the next is found.
            for (size_t k = 0; k < removed.size(); ++k) {
                const size_t q = static_cast<size_t>(removed[k]);
                Log_Write(log, 1, 0, "Removing duplicate triangle [%i]",
                          counter->Below(q) - static_cast<int32_t>(k));
            }
            for (int32_t q : removed) counter->Remove(static_cast<size_t>(q));
        }
        liveCount -= static_cast<int32_t>(removed.size());
    }
    if (liveCount == static_cast<int32_t>(n)) return true;

    std::vector<char> gone(n, 0);
    for (size_t t = 0; t < n; ++t) gone[t] = !scan.Alive(static_cast<int32_t>(t));
    CompactElements(work.triangles, gone);
    if (displayInStep) CompactElements(state.displayModel.triangles, gone);
    CompactStates(state.triangleState, gone);
    return true;
}

}  // namespace

bool RemoveDuplicates(EditorState& state, std::FILE* log, const DuplicatesProgress& progress) {
    state.GrowStates();
    const CKestruneModel& work = state.workingModel;
    const CKestruneModel& shown = state.displayModel;
    // Commands keep the display copy element for element with the working model; should it be
    // out of step, it is refreshed from the working model instead (the next frame does that
    // anyway).
    const bool displayInStep = shown.points.size() == work.points.size() &&
                               shown.triangles.size() == work.triangles.size();
    Steps steps(progress);
    if (!MergePoints(state, displayInStep, steps)) return false;
    if (!RemoveEqualTriangles(state, displayInStep, log, steps)) return false;
    if (!displayInStep) state.displayModel.Copy_From(state.workingModel);
    return steps.Done();
}
