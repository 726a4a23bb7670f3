#include <gtest/gtest.h>

#include "formats/formats.h"
#include "formats/formats_fixture.h"

namespace formats_test {
namespace {

// One triangle in a data: buffer, with whatever extensions the case requires.
std::string TriangleGltf(const std::string& required) {
    return R"({"asset": {"version": "2.0"}, "extensionsUsed": [)" + required +
           R"(], "extensionsRequired": [)" + required + R"(],
      "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],
      "bufferViews": [{"buffer": 0, "byteLength": 36}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                     "min": [0, 0, 0], "max": [1, 1, 0]}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
      "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0})";
}

TEST(GltfExtensions, RequiredExtensionsAreReadOrRefusedByName) {
    struct Case {
        const char* required;
        const char* error;  // "" when the file reads
    };
    const Case cases[] = {
        {"", ""},
        {R"("KHR_mesh_quantization")", ""},
        {R"("KHR_texture_basisu")",
         "the file needs the glTF extension \"KHR_texture_basisu\", which the editor cannot read"},
        {R"("KHR_mesh_quantization", "EXT_unknown_thing")",
         "the file needs the glTF extension \"EXT_unknown_thing\", which the editor cannot read"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteText(dir / "t.gltf", TriangleGltf(c.required));
        formats::ImportedModel in;
        std::string error;
        EXPECT_EQ(formats::Read(dir / "t.gltf", in, error), c.error[0] == 0) << c.required;
        EXPECT_EQ(error, c.error) << c.required;
        if (c.error[0] == 0) {
            EXPECT_EQ(in.model.triangles.size(), 1u) << c.required;
        }
    }
}

// A compressed view's counts come from the file: sizes it does not hold are refused before any
// memory is set aside for them.
TEST(GltfExtensions, MeshoptViewsMustHoldWhatTheySay) {
    TempDir dir;
    WriteText(dir / "t.bin", std::string(64, '\0'));
    // The view holds 16 bytes.
    for (const char* view : {R"("count": 4000000000, "byteStride": 4)",
                             R"("count": 3, "byteStride": 12)", R"("count": 3, "byteStride": 0)"}) {
        WriteText(dir / "t.gltf",
                  std::string(R"({"asset": {"version": "2.0"},
          "extensionsUsed": ["EXT_meshopt_compression"],
          "extensionsRequired": ["EXT_meshopt_compression"],
          "buffers": [{"byteLength": 64, "uri": "t.bin"}],
          "bufferViews": [{"buffer": 0, "byteLength": 16, "extensions": {"EXT_meshopt_compression":
              {"buffer": 0, "byteLength": 64, "mode": "ATTRIBUTES", )") +
                      view + "}}}]}");
        formats::ImportedModel in;
        std::string error;
        EXPECT_FALSE(formats::Read(dir / "t.gltf", in, error)) << view;
        EXPECT_EQ(error, "a meshopt-compressed buffer view has a bad size") << view;
    }
}

}  // namespace
}  // namespace formats_test
