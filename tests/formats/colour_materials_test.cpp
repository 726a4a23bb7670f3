/*
 * Checks that reading OBJ and glTF models warns about materials that carry a colour but no
 * texture. The warning must name exactly the materials that triangles use. Each case writes its
 * model, any MTL and a small PNG into a fresh temporary folder, then reads the model with
 * formats::Read. It then checks the warning list: it must be empty, or it must hold the expected
 * sentence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/formats_fixture.h"

namespace formats_test {
namespace {

// A material with a colour and no texture comes in white; the import warning names it. White
// materials (ours among them) lose nothing and are not named.
TEST(ColourMaterials, TheImportWarningNamesEveryColourOnlyMaterialInUse) {
    // Four points and two triangles: face 1 2 3 uses material a and face 2 4 3 uses b, so both
    // materials are in use.
    const std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                            "usemtl a\nf 1 2 3\nusemtl b\nf 2 4 3\n";
    // A glTF triangle whose primitive uses `material`, with the materials given.
    auto gltf = [](const std::string& materials, int material) {
        // The single buffer holds 36 bytes, three VEC3 float positions of 12 bytes each, matching
        // the accessor's count of 3.
        return std::string(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)") +
               R"("nodes":[{"mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0},)" +
               R"("material":)" + std::to_string(material) + "}]}],\"materials\":" + materials +
               R"(,"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)" +
               R"("min":[0,0,0],"max":[1,1,0]}],"bufferViews":[{"buffer":0,"byteLength":36}],)" +
               R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)" +
               "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA\"}]}";
    };
    struct Case {
        const char* name;
        const char* file;
        std::string text, mtl;
        std::string warning;  // "" when none
    };
    // An OBJ with no usemtl leaves its material unused, so no warning names it. An unnamed glTF
    // material at index 1 is called "material 1". A glTF material with no base colour factor reads
    // as white.
    const Case cases[] = {
        {"obj, one coloured", "m.obj", obj, "newmtl a\nKd 0.8 0.1 0.1\nnewmtl b\nKd 1 1 1\n",
         "The material \"a\" has a colour but no texture; its triangles come in untextured."},
        {"obj, both coloured", "m.obj", obj, "newmtl a\nKd 0 0 1\nnewmtl b\nKd 0.5 0.5 0.5\n",
         "The materials \"a\", \"b\" have a colour but no texture; their triangles come in "
         "untextured."},
        {"obj, coloured with a map", "m.obj", obj,
         "newmtl a\nKd 0.8 0.1 0.1\nmap_Kd a.png\nnewmtl b\nKd 1 1 1\n", ""},
        {"obj, coloured but unused", "m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "newmtl a\nKd 0.8 0.1 0.1\n", ""},
        {"gltf, coloured", "m.gltf",
         gltf(R"([{"name":"red","pbrMetallicRoughness":{"baseColorFactor":[1,0,0,1]}}])", 0), "",
         "The material \"red\" has a colour but no texture; its triangles come in untextured."},
        {"gltf, coloured without a name", "m.gltf",
         gltf(R"([{},{"pbrMetallicRoughness":{"baseColorFactor":[0,1,0,1]}}])", 1), "",
         "The material \"material 1\" has a colour but no texture; its triangles come in "
         "untextured."},
        {"gltf, white", "m.gltf", gltf(R"([{"name":"plain"}])", 0), "", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteText(dir / c.file, c.text);
        if (!c.mtl.empty()) WriteText(dir / "m.mtl", c.mtl);
        // Written in every case so that the map_Kd a.png case finds its texture; the other cases
        // never refer to it.
        WriteText(dir / "a.png", TinyPng());
        formats::ImportedModel in;
        std::string error;
        ASSERT_TRUE(formats::Read(dir / c.file, in, error)) << c.name << ": " << error;
        const bool named =
            std::find(in.warnings.begin(), in.warnings.end(), c.warning) != in.warnings.end();
        // An empty expected warning means no warnings at all; otherwise the sentence need only
        // appear somewhere in the list.
        if (c.warning.empty())
            EXPECT_TRUE(in.warnings.empty()) << c.name << ": " << in.warnings.front();
        else
            EXPECT_TRUE(named) << c.name << ": "
                               << (in.warnings.empty() ? "no warning" : in.warnings.front());
    }
}

}  // namespace
}  // namespace formats_test
