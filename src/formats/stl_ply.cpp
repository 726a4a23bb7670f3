// The two simple mesh formats that slicers and scanners want (binary STL, binary PLY), written
// directly.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/format_io.h"

namespace formats {

namespace {

void PutU32(std::string& s, uint32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);  // little-endian machines only, as both formats' files are
    s.append(b, 4);
}

void PutF32(std::string& s, float v) {
    char b[4];
    std::memcpy(b, &v, 4);
    s.append(b, 4);
}

bool CheckCorners(const CKestruneModel& model, std::string& error) {
    const int points = model.Point_Get_Count();
    for (const MeshTriangle& t : model.triangles)
        for (int i : t.point_index)
            if (i < 0 || i >= points) {
                error = "a triangle refers to a point that does not exist";
                return false;
            }
    return true;
}

// Neither format can say "no triangles" in a way readers accept, nor hold a number that is not
// finite.
bool CheckWritable(const CKestruneModel& model, std::string& error) {
    if (!CheckCorners(model, error) || !CheckFinite(model, false, error)) return false;
    if (model.triangles.empty()) {
        error = "nothing to export: the model has no triangles";
        return false;
    }
    return true;
}

// One uv per point when every textured corner of each point has the same one (a mesh unwrapped
// without seams, or a scan's colour map); empty otherwise, as PLY holds uvs per point only.
// Points no textured corner reaches take (0, 0).
std::vector<std::array<float, 2>> UvPerPoint(const CKestruneModel& model) {
    std::vector<std::array<float, 2>> uv(model.points.size(), {0.0f, 0.0f});
    std::vector<bool> seen(model.points.size(), false);
    bool any = false;
    for (const MeshTriangle& t : model.triangles) {
        if (t.texture < 0) continue;
        any = true;
        for (int k = 0; k < 3; ++k) {
            const size_t p = static_cast<size_t>(t.point_index[k]);
            const std::array<float, 2> c = {t.uv[k].x, t.uv[k].y};
            if (!seen[p]) {
                seen[p] = true;
                uv[p] = c;
            } else if (std::memcmp(&uv[p], &c, sizeof c) != 0) {
                return {};
            }
        }
    }
    if (!any) return {};
    return uv;
}

}  // namespace

bool WriteStl(const CKestruneModel& model, const std::string& path, std::string& error) {
    if (!CheckWritable(model, error)) return false;
    fileio::Replacement replacement;
    fileio::OutputFile* out = replacement.Add(path, error);
    if (out == nullptr) return false;
    FileWriter file(*out);
    // The header must not start with "solid", or readers take the file for text.
    char header[80] = {};
    std::memcpy(header, "Vexmora 3D binary STL", 21);
    file.Write(header, sizeof header);
    std::string record;
    record.reserve(50);
    std::string count;
    PutU32(count, static_cast<uint32_t>(model.triangles.size()));
    file.Write(count);
    for (size_t t = 0; t < model.triangles.size(); ++t) {
        const int tri = static_cast<int>(t);
        const Vec3 a = model.Triangle_Get_Corner(tri, 0), b = model.Triangle_Get_Corner(tri, 1),
                   c = model.Triangle_Get_Corner(tri, 2);
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len > 0) {
            nx /= len;
            ny /= len;
            nz /= len;
        }
        record.clear();
        for (float f : {nx, ny, nz, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z}) PutF32(record, f);
        record.append(2, '\0');
        file.Write(record);
    }
    file.Flush();
    return replacement.Commit(error);
}

bool WritePly(const CKestruneModel& model, const std::string& path, std::string& error) {
    if (!CheckWritable(model, error)) return false;
    fileio::Replacement replacement;
    fileio::OutputFile* out = replacement.Add(path, error);
    if (out == nullptr) return false;
    FileWriter file(*out);
    file.Put("ply\nformat binary_little_endian 1.0\ncomment Vexmora 3D\nelement vertex ");
    file.PutInt(static_cast<long long>(model.points.size()));
    const std::vector<std::array<float, 2>> uv = UvPerPoint(model);
    file.Put("\nproperty float x\nproperty float y\nproperty float z\n");
    if (!uv.empty()) file.Put("property float s\nproperty float t\n");
    file.Put("element face ");
    file.PutInt(static_cast<long long>(model.triangles.size()));
    file.Put("\nproperty list uchar int vertex_indices\nend_header\n");
    std::string record;
    for (size_t i = 0; i < model.points.size(); ++i) {
        const MeshPoint& p = model.points[i];
        record.clear();
        for (float f : {p.position.x, p.position.y, p.position.z}) PutF32(record, f);
        if (!uv.empty())
            for (float f : uv[i]) PutF32(record, f);
        file.Write(record);
    }
    for (const MeshTriangle& t : model.triangles) {
        record.assign(1, '\3');
        for (int i : t.point_index) PutU32(record, static_cast<uint32_t>(i));
        file.Write(record);
    }
    file.Flush();
    return replacement.Commit(error);
}

}  // namespace formats
