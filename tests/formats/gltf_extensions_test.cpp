#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <nlohmann/json.hpp>

#include "formats/formats.h"
#include "formats/formats_fixture.h"
#include "formats/gltf_compressed.h"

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

// A GLB of this JSON and binary chunk.
std::string Glb(std::string json, const std::string& bin) {
    while (json.size() % 4 != 0) json += ' ';
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    return "glTF" + u32(2) + u32(static_cast<std::uint32_t>(28 + json.size() + bin.size())) +
           u32(static_cast<std::uint32_t>(json.size())) + "JSON" + json +
           u32(static_cast<std::uint32_t>(bin.size())) + std::string("BIN\0", 4) + bin;
}

// The JSON and the binary chunk of a GLB.
std::pair<nlohmann::json, std::string> SplitGlb(const std::string& glb) {
    std::uint32_t jsonLength, binLength;
    std::memcpy(&jsonLength, glb.data() + 12, 4);
    std::memcpy(&binLength, glb.data() + 20 + jsonLength, 4);
    return {nlohmann::json::parse(glb.substr(20, jsonLength)), glb.substr(28 + jsonLength, binLength)};
}

// Compressed files are decoded into one new buffer before they are read. However many views a
// file lays over the same bytes, those bytes are in it once: a 1 MB file with 1,024 views over
// its buffer once took 2 GB.
TEST(GltfExtensions, ViewsOverTheSameBytesShareThemWhenDecoded) {
    TempDir dir;
    const float triangle[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::string bin(reinterpret_cast<const char*>(triangle), sizeof triangle);
    bin.resize(1 << 20, '\x7f');
    nlohmann::json doc = nlohmann::json::parse(TriangleGltf(R"("EXT_meshopt_compression")"));
    doc["buffers"] = {{{"byteLength", bin.size()}}};
    for (int k = 0; k < 1024; ++k)  // the same range, and ranges that overlap it
        doc["bufferViews"].push_back(
            {{"buffer", 0}, {"byteOffset", 4 * (k % 2) * k}, {"byteLength", bin.size() - 8192}});
    const std::string plainViews = Glb(doc.dump(), bin);

    // The packed views of a real file, each repeated 1,024 times.
    auto [packed, packedBin] = SplitGlb(ReadText(std::string(VX_TEST_DATA) + "/real/sphere_meshopt.glb"));
    const nlohmann::json views = packed["bufferViews"];
    for (int k = 0; k < 1024; ++k)
        for (const auto& v : views)
            if (v.contains("extensions")) packed["bufferViews"].push_back(v);
    const std::string packedViews = Glb(packed.dump(), packedBin);
    std::vector<unsigned char> once;
    std::uint64_t inputBytes = 0;
    std::string error;
    WriteText(dir / "sphere.glb", ReadText(std::string(VX_TEST_DATA) + "/real/sphere_meshopt.glb"));
    ASSERT_EQ(formats::PrepareGltf(dir / "sphere.glb", once, inputBytes, error),
              formats::GltfPreparation::kDecoded) << error;

    for (const auto& [name, bytes, decodedAtMost] :
         {std::tuple{"plain views", plainViews, 2 * plainViews.size()},
          std::tuple{"packed views", packedViews, once.size() + packedViews.size()}}) {
        WriteText(dir / "many.glb", bytes);
        std::vector<unsigned char> plain;
        ASSERT_EQ(formats::PrepareGltf(dir / "many.glb", plain, inputBytes, error),
                  formats::GltfPreparation::kDecoded) << name << ": " << error;
        EXPECT_EQ(inputBytes, bytes.size()) << name;
        EXPECT_LT(plain.size(), decodedAtMost) << name;
        formats::ImportedModel in;
        ASSERT_TRUE(formats::Read(dir / "many.glb", in, error)) << name << ": " << error;
        EXPECT_GT(in.model.triangles.size(), 0u) << name;
    }
}

// What a compressed view decodes to counts against the budget of the file's own size.
TEST(GltfExtensions, DecodedViewsCountAgainstTheBudgetOfTheFile) {
    TempDir dir;
    WriteText(dir / "t.bin", std::string(64, '\0'));
    WriteText(dir / "t.gltf", R"({"asset": {"version": "2.0"},
          "extensionsUsed": ["EXT_meshopt_compression"],
          "extensionsRequired": ["EXT_meshopt_compression"],
          "buffers": [{"byteLength": 64, "uri": "t.bin"}],
          "bufferViews": [{"buffer": 0, "byteLength": 128000000, "extensions":
              {"EXT_meshopt_compression": {"buffer": 0, "byteLength": 64, "mode": "ATTRIBUTES",
               "count": 4000000, "byteStride": 32}}}]})");
    formats::ImportedModel in;
    std::string error;
    EXPECT_FALSE(formats::Read(dir / "t.gltf", in, error));
    EXPECT_NE(error.find("the model would need more than 64 MB of memory"), std::string::npos)
        << error;
}

}  // namespace
}  // namespace formats_test
