#include "formats/weld.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace formats {

namespace {

struct Bits {
    uint32_t x, y, z;
    bool operator<(const Bits& o) const {
        return x != o.x ? x < o.x : y != o.y ? y < o.y : z < o.z;
    }
    bool operator==(const Bits& o) const { return x == o.x && y == o.y && z == o.z; }
};

Bits BitsOf(const Vec3& p) {
    Bits b;
    std::memcpy(&b.x, &p.x, sizeof b.x);
    std::memcpy(&b.y, &p.y, sizeof b.y);
    std::memcpy(&b.z, &p.z, sizeof b.z);
    return b;
}

}  // namespace

size_t WeldIdenticalPoints(CKestruneModel& model) {
    const size_t n = model.points.size();
    std::vector<Bits> keys(n);
    for (size_t i = 0; i < n; ++i) keys[i] = BitsOf(model.points[i].position);
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Stable, so the first point of each position leads its run and is the one kept.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    std::vector<uint32_t> keptAs(n);
    size_t joined = 0;
    for (size_t r = 0; r < n; ++r) {
        const bool same = r > 0 && keys[order[r]] == keys[order[r - 1]];
        keptAs[order[r]] = same ? keptAs[order[r - 1]] : order[r];
        joined += same;
    }
    if (joined == 0) return 0;
    keys = {};

    // The kept point of a run always comes before the others, so its new number is known first.
    std::vector<int32_t> renumber(n);
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (keptAs[i] == i) {
            model.points[kept] = model.points[i];
            renumber[i] = static_cast<int32_t>(kept++);
        } else {
            renumber[i] = renumber[keptAs[i]];
        }
    }
    model.points.resize(kept);
    for (MeshTriangle& t : model.triangles)
        for (int32_t& index : t.point_index)
            if (index >= 0 && static_cast<size_t>(index) < n) index = renumber[static_cast<size_t>(index)];
    return joined;
}

}  // namespace formats
