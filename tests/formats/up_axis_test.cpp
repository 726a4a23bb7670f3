#include <gtest/gtest.h>

#include "formats/formats.h"
#include "formats/formats_fixture.h"

namespace formats_test {
namespace {

using formats::UpAxis;

// A point one unit up in a Z-up file stands one unit up in the editor (Y), and the file's
// "away from the viewer" (+Y) becomes -Z.
TEST(UpAxis, ImportTurnsZUpFilesToTheEditorsAxes) {
    TempDir dir;
    WriteText(dir / "p.obj", "v 1 2 3\nv 0 0 0\nv 1 0 0\nf 1 2 3\n");
    CKestruneModel tri;
    for (const Vec3& p : {Vec3(1, 2, 3), Vec3(0, 0, 0), Vec3(1, 0, 0)})
        tri.points.push_back(MeshPoint{Vec3(1, 1, 1), p});
    tri.triangles.push_back(Tri(0, 1, 2, -1, 0, {}, {}, {}));
    std::string error;
    ASSERT_TRUE(formats::Write(tri, {}, dir / "p.stl", error, UpAxis::kY)) << error;
    struct Case {
        const char* file;
        UpAxis up;
        Vec3 first;
    };
    const Case cases[] = {
        {"p.obj", UpAxis::kDefault, {1, 2, 3}},
        {"p.obj", UpAxis::kY, {1, 2, 3}},
        {"p.obj", UpAxis::kZ, {1, 3, -2}},
        {"p.stl", UpAxis::kDefault, {1, 3, -2}},  // STL is Z up unless told otherwise
        {"p.stl", UpAxis::kY, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        formats::ImportedModel in;
        ASSERT_TRUE(formats::Read(dir / c.file, in, error, c.up)) << c.file << ": " << error;
        const Vec3 first = in.model.Triangle_Get_Corner(0, 0);
        EXPECT_TRUE(first == c.first) << c.file << " " << int(c.up) << ": " << first.x << " "
                                      << first.y << " " << first.z;
    }
}

TEST(UpAxis, ZUpExportsReadBackExactlyAndFacingOut) {
    TempDir dir;
    const CKestruneModel m = Sample();
    for (const char* name : {"m.stl", "m.ply", "m.obj"}) {
        std::string error;
        ASSERT_TRUE(formats::Write(m, {}, dir / name, error, UpAxis::kZ)) << error;
        formats::ImportedModel in;
        ASSERT_TRUE(formats::Read(dir / name, in, error, UpAxis::kZ)) << error;
        ASSERT_EQ(in.model.triangles.size(), m.triangles.size()) << name;
        for (size_t j = 0; j < m.triangles.size(); ++j)
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(in.model.Triangle_Get_Corner(int(j), k) == m.Triangle_Get_Corner(int(j), k))
                    << name << " triangle " << j;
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
