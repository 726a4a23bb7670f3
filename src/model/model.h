#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/vec3.h"

class ModelServices;

struct MeshPoint {
    Vec3 color;
    Vec3 position;
};

struct MeshTriangle {
    float transparency = 0.0f;
    Vec3 center;
    Vec3 normal;
    Vec3 uv[3];
    int32_t group = 0;
    int32_t texture = 0;
    int32_t point_index[3] = {0, 0, 0};

    // texture, group, corners in order and all uv components; not transparency, center, normal.
    bool Equals(const MeshTriangle& other) const;
};

// The values a new or freshly loaded triangle starts from: texture coordinates (0, 1), (1, 1),
// (0, 0), group 0, untextured, opaque.
inline MeshTriangle DefaultTriangle() {
    MeshTriangle t;
    t.uv[0] = Vec3(0.0f, 1.0f, 0.0f);
    t.uv[1] = Vec3(1.0f, 1.0f, 0.0f);
    t.uv[2] = Vec3(0.0f, 0.0f, 0.0f);
    t.group = 0;
    t.texture = -1;
    t.transparency = 0.0f;
    return t;
}

// One mesh: points, and triangles that refer to them by index.
class CKestruneModel {
public:
    std::vector<MeshPoint> points;
    std::vector<MeshTriangle> triangles;
    Vec3 pivot;

    int Point_Get_Count() const { return static_cast<int>(points.size()); }
    int Triangle_Get_Count() const { return static_cast<int>(triangles.size()); }

    // Position of corner k of triangle t; a zero vector when t, k or the stored index is out of range.
    Vec3 Triangle_Get_Corner(int t, int k) const;

    void Point_Set_Count(int n);
    void Triangle_Set_Count(int n);
    int Point_Add(const Vec3& position, bool reuse);
    int Triangle_Add(int i0, int i1, int i2);
    int Triangle_Remove(int t);  // 0, or -1 when t is outside the array
    int Point_Remove(int p);     // 0, or -1; also removes every triangle that uses p
    void Copy_From(const CKestruneModel& source);

    // Geometry.
    void Update_Centers();
    void Update_Normals();
    // Update_Centers() and Update_Normals() in one pass over the triangles; the same results.
    void Update_Centers_And_Normals();
    void Rotate_Z(float degrees);
    void Rotate_X(float degrees);
    // Rotate_Z(zDegrees) then Rotate_X(xDegrees), with the same results, in one pass over the
    // points and one over the triangles (the turned copy is made this way every frame).
    void Rotate_Z_Then_X(float zDegrees, float xDegrees);
    // Where Rotate_Z_Then_X puts a point at `position`, about `pivot`: the same bits.
    static Vec3 Turned_Z_Then_X(Vec3 position, const Vec3& pivot, float zDegrees, float xDegrees);
    // Update_Centers_And_Normals for triangles [first, last) only.
    void Update_Centers_And_Normals(size_t first, size_t last);

    // Model files (".dat").
    // `progress` hears how far the work has come (0 to 1: the bytes read against the file's
    // size, the lines written against all of them). Returning false cancels a load, which then
    // fails and leaves this model as it was; a save goes on.
    using Progress = std::function<bool(double fraction)>;
    // A failed save leaves the file as it was; `error` (when given) then says why.
    bool File_Save(const std::string& name, ModelServices& services, std::string* error = nullptr,
                   const Progress& progress = {}) const;
    // A refused file leaves the model as it was; `error` (when given) then says why and, for a
    // damaged file, on which line ("line 7: point 3 is not a number").
    bool File_Load(const std::string& name, ModelServices& services,
                   std::string* error = nullptr, const Progress& progress = {});
};
