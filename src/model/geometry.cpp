#include <algorithm>
#include <cmath>

#include "model/model.h"

// Degrees per radian as the rotations use it (the single-precision 57.29578).
static constexpr double kDegreesPerRadian = 57.295780181884766;

namespace {

// Position of point p, or the origin when a stored index points outside the array.
inline Vec3 PointAt(const std::vector<MeshPoint>& points, int p) {
    if (p < 0 || static_cast<size_t>(p) >= points.size()) return {};
    return points[static_cast<size_t>(p)].position;
}

// Turns (u, v) about (pu, pv) through polar form: angle via Planar_Angle, radius via Length.
inline void TurnPlanar(float& u, float& v, float pu, float pv, float degrees) {
    const Vec3 q(u - pu, v - pv, 0.0f);
    const float angle = Planar_Angle(Vec3(), q) + degrees;
    const float radius = q.Length();
    const float radians = static_cast<float>(angle / kDegreesPerRadian);
    u = static_cast<float>(std::cos(static_cast<double>(radians)) * radius + pu);
    v = static_cast<float>(std::sin(static_cast<double>(radians)) * radius + pv);
}

// Cross(p1 - p0, p2 - p0), normalised: the same float operations as Cross and Normalize.
inline Vec3 FaceNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
    const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
    Vec3 n(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length > 0.0f) {
        n.x /= length;
        n.y /= length;
        n.z /= length;
    }
    return n;
}

inline Vec3 Centroid(const Vec3& c0, const Vec3& c1, const Vec3& c2) {
    return Vec3((c0.x + c1.x + c2.x) / 3.0f, (c0.y + c1.y + c2.y) / 3.0f, (c0.z + c1.z + c2.z) / 3.0f);
}

}  // namespace

void CKestruneModel::Update_Centers_And_Normals() {
    Update_Centers_And_Normals(0, triangles.size());
}

void CKestruneModel::Update_Centers_And_Normals(size_t first, size_t last) {
    last = std::min(last, triangles.size());
    for (size_t i = first; i < last; ++i) {
        MeshTriangle& t = triangles[i];
        const Vec3 p0 = PointAt(points, t.point_index[0]);
        const Vec3 p1 = PointAt(points, t.point_index[1]);
        const Vec3 p2 = PointAt(points, t.point_index[2]);
        t.center = Centroid(p0, p1, p2);
        t.normal = FaceNormal(p0, p1, p2);
    }
}

void CKestruneModel::Update_Centers() {
    for (MeshTriangle& t : triangles) {
        const Vec3 c0 = PointAt(points, t.point_index[0]);
        const Vec3 c1 = PointAt(points, t.point_index[1]);
        const Vec3 c2 = PointAt(points, t.point_index[2]);
        t.center = Centroid(c0, c1, c2);
    }
}

void CKestruneModel::Update_Normals() {
    for (MeshTriangle& t : triangles) {
        const Vec3 p0 = PointAt(points, t.point_index[0]);
        const Vec3 p1 = PointAt(points, t.point_index[1]);
        const Vec3 p2 = PointAt(points, t.point_index[2]);
        t.normal = FaceNormal(p0, p1, p2);
    }
}

void CKestruneModel::Rotate_Z(float degrees) {
    for (MeshPoint& p : points) TurnPlanar(p.position.x, p.position.y, pivot.x, pivot.y, degrees);
    Update_Centers_And_Normals();
}

void CKestruneModel::Rotate_X(float degrees) {
    for (MeshPoint& p : points) TurnPlanar(p.position.y, p.position.z, pivot.y, pivot.z, degrees);
    Update_Centers_And_Normals();
}

void CKestruneModel::Rotate_Z_Then_X(float zDegrees, float xDegrees) {
    // Each point turns on its own, and the centres and normals after the first turn are
    // replaced by the second's.
    for (MeshPoint& p : points) p.position = Turned_Z_Then_X(p.position, pivot, zDegrees, xDegrees);
    Update_Centers_And_Normals();
}

Vec3 CKestruneModel::Turned_Z_Then_X(Vec3 position, const Vec3& pivot, float zDegrees,
                                     float xDegrees) {
    TurnPlanar(position.x, position.y, pivot.x, pivot.y, zDegrees);
    TurnPlanar(position.y, position.z, pivot.y, pivot.z, xDegrees);
    return position;
}
