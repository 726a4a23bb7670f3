// The OBJ reader on any bytes, and read, write, read: whatever it accepts is a consistent model,
// and the second read gives back the same points, corners, uvs and groups, bit for bit (but for
// the sign of zero, which the writer leaves out).

#include "formats/format_io.h"
#include "fuzz_support.h"

namespace {

float AsWritten(float v) { return v == 0.0f ? 0.0f : v; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    const std::string in = Workspace() + "in.obj";
    const std::string out = Workspace() + "out.obj";
    WriteFile(in, std::string(reinterpret_cast<const char*>(data), size));
    formats::ImportedModel first;
    std::string error;
    if (!formats::ReadObj(in, first, error)) return 0;
    const int textures = static_cast<int>(first.textures.size());
    for (const MeshTriangle& t : first.model.triangles) {
        for (int p : t.point_index)
            Check(p >= 0 && p < first.model.Point_Get_Count(), "corner outside the points");
        Check(t.texture >= -1 && t.texture < textures, "texture outside the table");
    }
    for (const MeshPoint& p : first.model.points)
        Check(std::isfinite(p.position.x) && std::isfinite(p.position.y) &&
                  std::isfinite(p.position.z),
              "a point that is not a finite number");

    Check(formats::WriteObj(first.model, first.textures, first.embedded, out, error),
          "writing a read model failed");
    formats::ImportedModel second;
    Check(formats::ReadObj(out, second, error), "a written OBJ does not read");
    // Slots may be numbered anew (only used textures are written): compare what the slot names.
    auto sameTexture = [&](int a, int b) {
        if (a < 0 || b < 0) return a == b;
        return first.textures[static_cast<size_t>(a)] == second.textures[static_cast<size_t>(b)];
    };
    const CKestruneModel &a = first.model, &b = second.model;
    Check(a.points.size() == b.points.size() && a.triangles.size() == b.triangles.size(),
          "the second read has other counts");
    for (size_t i = 0; i < a.points.size(); ++i) {
        const Vec3 &p = a.points[i].position, &q = b.points[i].position;
        Check(SameFloat(AsWritten(p.x), q.x) && SameFloat(AsWritten(p.y), q.y) &&
                  SameFloat(AsWritten(p.z), q.z),
              "a point moved on the way through a file");
    }
    for (size_t j = 0; j < a.triangles.size(); ++j) {
        const MeshTriangle &s = a.triangles[j], &t = b.triangles[j];
        Check(sameTexture(s.texture, t.texture) && s.group == t.group,
              "a triangle's texture or group changed");
        for (int k = 0; k < 3; ++k)
            Check(s.point_index[k] == t.point_index[k] &&
                      SameFloat(AsWritten(s.uv[k].x), t.uv[k].x) &&
                      SameFloat(AsWritten(s.uv[k].y), t.uv[k].y),
                  "a triangle's corner changed");
    }
    return 0;
}
