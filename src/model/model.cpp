/*
 * Manages the storage of a CKestruneModel's points and triangles: looking up corners with bounds
 * checks, setting counts, adding points and triangles with default values, removing them while
 * keeping triangle indices valid, and copying from another model. Point removal drops every
 * triangle that uses the point, then shifts higher indices down by one.
 */
#include "model/model.h"

#include "model/large_vector.h"

#include <algorithm>

bool MeshTriangle::Equals(const MeshTriangle& other) const {
    if (texture != other.texture || group != other.group) return false;
    for (int k = 0; k < 3; ++k) {
        if (point_index[k] != other.point_index[k]) return false;
        if (!uv[k].Equals(other.uv[k])) return false;
    }
    return true;
}

Vec3 CKestruneModel::Triangle_Get_Corner(int t, int k) const {
    if (t < 0 || t >= Triangle_Get_Count() || k < 0 || k > 2) return {};
    const int p = triangles[static_cast<size_t>(t)].point_index[k];
    if (p < 0 || p >= Point_Get_Count()) return {};
    return points[static_cast<size_t>(p)].position;
}

// Resizing keeps the leading elements; an empty model holds no storage at all.
void CKestruneModel::Point_Set_Count(int n) {
    if (n <= 0) {
        std::vector<MeshPoint>().swap(points);
        return;
    }
    points.resize(static_cast<size_t>(n));
}

void CKestruneModel::Triangle_Set_Count(int n) {
    if (n <= 0) {
        std::vector<MeshTriangle>().swap(triangles);
        return;
    }
    triangles.resize(static_cast<size_t>(n));
}

int CKestruneModel::Point_Add(const Vec3& position, bool reuse) {
    if (reuse) {
        // With reuse, a linear scan returns the first point whose position Equals the given one,
        // so the same position added twice gives the same index.
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].position.Equals(position)) return static_cast<int>(i);
    }
    MeshPoint point;
    point.color = Vec3(1.0f, 1.0f, 1.0f);
    point.position = position;
    points.push_back(point);
    return static_cast<int>(points.size()) - 1;
}

int CKestruneModel::Triangle_Add(int i0, int i1, int i2) {
    // Starting from DefaultTriangle gives the new triangle the standard uvs, group 0 and texture
    // -1; only the corners are set here.
    MeshTriangle triangle = DefaultTriangle();
    triangle.point_index[0] = i0;
    triangle.point_index[1] = i1;
    triangle.point_index[2] = i2;
    triangles.push_back(triangle);
    return static_cast<int>(triangles.size()) - 1;
}

int CKestruneModel::Triangle_Remove(int t) {
    if (t < 0 || t >= Triangle_Get_Count()) return -1;
    triangles.erase(triangles.begin() + t);
    // Removing the last triangle goes through Triangle_Set_Count(0), so an emptied list also gives
    // up its storage.
    if (triangles.empty()) Triangle_Set_Count(0);
    return 0;
}

int CKestruneModel::Point_Remove(int p) {
    if (p < 0 || p >= Point_Get_Count()) return -1;
    // One stable pass gives the same order as removing the users one by one from the top down.
    std::erase_if(triangles, [p](const MeshTriangle& t) {
        return t.point_index[0] == p || t.point_index[1] == p || t.point_index[2] == p;
    });
    if (triangles.empty()) Triangle_Set_Count(0);
    points.erase(points.begin() + p);
    if (points.empty()) Point_Set_Count(0);
    // This runs after the users of p are gone, so no index equals p. Example: removing point 2
    // turns a triangle (1, 3, 4) into (1, 2, 3).
    for (MeshTriangle& t : triangles)
        for (int& index : t.point_index)
            if (index > p) --index;
    return 0;
}

void CKestruneModel::Copy_From(const CKestruneModel& source) {
    // Copying onto itself returns at once, before anything is reassigned.
    if (&source == this) return;
    pivot = source.pivot;
    // The existing storage is reused, so the per-frame copy does not allocate.
    AssignLarge(points, source.points);
    AssignLarge(triangles, source.triangles);
}
