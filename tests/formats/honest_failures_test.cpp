// Files the readers cannot take are refused by name, never read as an empty model; what a
// reader leaves out it says.

#include <gtest/gtest.h>

#include "formats/formats.h"
#include "formats/formats_fixture.h"

namespace formats_test {
namespace {

// A GLB of `json` alone, with `version` in its header.
std::string Glb(std::string json, uint32_t version) {
    while (json.size() % 4 != 0) json += ' ';
    // The header is the magic, then version, total length, chunk length and chunk type, each a
    // 4-byte value in host byte order.
    std::string out = "glTF";
    auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    u32(version);
    // The total length counts the 12-byte file header, the 8-byte chunk header and the padded
    // JSON; for example, 40 bytes of JSON give 60.
    u32(static_cast<uint32_t>(20 + json.size()));
    u32(static_cast<uint32_t>(json.size()));
    // A version 1 header has zero in the last field; other versions get the constant used for a
    // JSON chunk.
    u32(version == 1 ? 0u : 0x4E4F534Au);
    return out + json;
}

// Version 1 must be recognised from the asset version, from dictionary-shaped meshes when there is
// no asset, and from GLB headers of either version. A newer version is refused by its number.
TEST(HonestFailures, GltfOfAnotherVersionOrBrokenShapeIsRefusedSayingWhy) {
    const std::string kV1 = "glTF 1.0 is not supported (2.0 only)";
    const std::string v1Json =
        R"({"asset":{"version":"1.0"},"meshes":{"box":{"primitives":[]}},"scene":"s",)"
        R"("scenes":{"s":{"nodes":[]}}})";
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"v1.gltf", v1Json, kV1},
        {"v1_no_asset.gltf", R"({"meshes":{"box":{"primitives":[]}}})", kV1},
        {"v1.glb", Glb(v1Json, 1), kV1},
        {"v1_in_v2_header.glb", Glb(v1Json, 2), kV1},
        {"v3.gltf", R"({"asset":{"version":"3.0"}})", "glTF 3.0 is not supported (2.0 only)"},
        {"primitives.gltf",
         R"({"asset":{"version":"2.0"},"meshes":[{"primitives":{"attributes":{}}}],)"
         R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})",
         "mesh 0 has no primitives"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteText(dir / c.name, c.bytes);
        formats::ImportedModel in;
        std::string error;
        EXPECT_FALSE(formats::Read(dir / c.name, in, error)) << c.name;
        // rfind at position 0 checks that the error begins with the expected message.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.name << ": " << error;
        // A refused file must leave no triangles in the result.
        EXPECT_EQ(in.model.Triangle_Get_Count(), 0) << c.name;
    }
}

TEST(HonestFailures, ObjFacesOfFewerThanThreeCornersAreSkippedAndNamed) {
    TempDir dir;
    WriteText(dir / "short.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf\nf 1 2 3\nf 1 2\nf 3\n");
    formats::ImportedModel in;
    std::string error;
    ASSERT_TRUE(formats::Read(dir / "short.obj", in, error)) << error;
    EXPECT_EQ(in.model.Triangle_Get_Count(), 1);
    ASSERT_EQ(in.warnings.size(), 1u);
    EXPECT_EQ(in.warnings[0], "line 4: a face of 0 corners was skipped (and 2 more like it).");
}

// A face without uvs beside textured ones gets (0, 0) at every corner, not numbers it never had.
TEST(HonestFailures, ObjCornersWithoutUvGetZero) {
    TempDir dir;
    WriteText(dir / "mixed.obj",
              "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.5\nvn 0 0 1\n"
              "f 1/1 2/1 3/1\nf 1//1 2//1 3//1\nf 3 2 1\n");
    formats::ImportedModel in;
    std::string error;
    ASSERT_TRUE(formats::Read(dir / "mixed.obj", in, error)) << error;
    ASSERT_EQ(in.model.Triangle_Get_Count(), 3);
    for (int k = 0; k < 3; ++k) {
        // Only the face that named a texture coordinate has its value; the other two get zero at
        // every corner.
        EXPECT_TRUE(in.model.triangles[0].uv[k] == Vec3(0.25f, 0.5f, 0)) << k;
        EXPECT_TRUE(in.model.triangles[1].uv[k] == Vec3(0, 0, 0)) << k;
        EXPECT_TRUE(in.model.triangles[2].uv[k] == Vec3(0, 0, 0)) << k;
    }
}

}  // namespace
}  // namespace formats_test
