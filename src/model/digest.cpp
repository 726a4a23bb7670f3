#include "model/digest.h"

// Raw bytes are hashed only where the records have no padding.
static_assert(sizeof(Vec3) == 12);  // three floats
static_assert(sizeof(MeshPoint) == 24);
static_assert(sizeof(MeshTriangle) == 4 + 12 + 12 + 3 * 12 + 4 + 4 + 3 * 4);

uint64_t ModelDigest(const CKestruneModel& m) {
    Digest d;
    d.Value(m.points.size());
    d.Bytes(m.points.data(), m.points.size() * sizeof(MeshPoint));
    d.Value(m.triangles.size());
    d.Bytes(m.triangles.data(), m.triangles.size() * sizeof(MeshTriangle));
    d.Vector(m.pivot);
    return d.Result();
}
