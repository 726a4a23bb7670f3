#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "formats/formats.h"
#include "formats/formats_fixture.h"

namespace formats_test {
namespace {

using formats::UpAxis;

// The editor is Z up. A Y-up file's point one unit up stands one unit up in the editor (Z), and
// the file's "towards the viewer" (+Z) becomes -Y, so its front faces the front view. Model
// files of the editor's own are never turned.
TEST(UpAxis, ImportStandsYUpFilesUpInTheEditor) {
    TempDir dir;
    WriteText(dir / "p.obj", "v 1 2 3\nv 0 0 0\nv 1 0 0\nf 1 2 3\n");
    CKestruneModel tri;
    for (const Vec3& p : {Vec3(1, 2, 3), Vec3(0, 0, 0), Vec3(1, 0, 0)})
        tri.points.push_back(MeshPoint{Vec3(1, 1, 1), p});
    tri.triangles.push_back(Tri(0, 1, 2, -1, 0, {}, {}, {}));
    std::string error;
    for (const char* name : {"p.stl", "p.dat"})
        ASSERT_TRUE(formats::Write(tri, {}, dir / name, error, UpAxis::kY)) << error;
    ASSERT_TRUE(formats::Write(tri, {}, dir / "p.glb", error, UpAxis::kZ)) << error;
    struct Case {
        const char* file;
        UpAxis up;
        Vec3 first;
    };
    const Case cases[] = {
        {"p.obj", UpAxis::kDefault, {1, -3, 2}},  // OBJ is Y up unless told otherwise
        {"p.obj", UpAxis::kY, {1, -3, 2}},
        {"p.obj", UpAxis::kZ, {1, 2, 3}},
        {"p.glb", UpAxis::kDefault, {1, -3, 2}},  // written as it stood, read as glTF's Y up
        {"p.stl", UpAxis::kDefault, {1, 3, -2}},  // laid down as Y up, read as STL's Z up
        {"p.stl", UpAxis::kY, {1, 2, 3}},
        {"p.dat", UpAxis::kDefault, {1, 2, 3}},
        {"p.dat", UpAxis::kY, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        formats::ImportedModel in;
        ASSERT_TRUE(formats::Read(dir / c.file, in, error, c.up)) << c.file << ": " << error;
        const Vec3 first = in.model.Triangle_Get_Corner(0, 0);
        EXPECT_TRUE(first == c.first) << c.file << " " << int(c.up) << ": " << first.x << " "
                                      << first.y << " " << first.z;
    }
}

// The triangles' corners in order, as a sorted list: glTF groups triangles by texture.
std::vector<std::array<float, 9>> Corners(const CKestruneModel& m) {
    std::vector<std::array<float, 9>> out;
    for (int t = 0; t < m.Triangle_Get_Count(); ++t) {
        std::array<float, 9> c;
        for (int k = 0; k < 3; ++k) {
            const Vec3 p = m.Triangle_Get_Corner(t, k);
            c[size_t(3 * k)] = p.x;
            c[size_t(3 * k + 1)] = p.y;
            c[size_t(3 * k + 2)] = p.z;
        }
        out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Whatever the axis, what the editor writes it reads back exactly and facing out.
TEST(UpAxis, ExportsReadBackExactlyAndFacingOut) {
    TempDir dir;
    const CKestruneModel m = Sample();
    for (const UpAxis up : {UpAxis::kDefault, UpAxis::kY, UpAxis::kZ})
        for (const char* name : {"m.stl", "m.ply", "m.obj", "m.glb", "m.gltf"}) {
            SCOPED_TRACE(std::string(name) + " up " + std::to_string(int(up)));
            std::string error;
            ASSERT_TRUE(formats::Write(m, {"a.png", "b.png"}, dir / name, error, up)) << error;
            formats::ImportedModel in;
            ASSERT_TRUE(formats::Read(dir / name, in, error, up)) << error;
            EXPECT_EQ(Corners(in.model), Corners(m));
        }
}

TEST(UpAxis, ParsesOnlyYAndZ) {
    UpAxis up = UpAxis::kDefault;
    EXPECT_TRUE(formats::ParseUpAxis("Z", up));
    EXPECT_EQ(up, UpAxis::kZ);
    EXPECT_TRUE(formats::ParseUpAxis("y", up));
    EXPECT_EQ(up, UpAxis::kY);
    for (const char* bad : {"", "x", "zz", "-z"}) EXPECT_FALSE(formats::ParseUpAxis(bad, up)) << bad;
}

}  // namespace
}  // namespace formats_test
