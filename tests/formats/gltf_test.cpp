/*
 * Tests the glTF reader and writer through real files on disk: a written model must read back
 * unchanged, each export must pass an external validator when one is installed, node trees are
 * flattened into placed points, and broken files are refused with a reason. Most tests write a
 * model with formats::Write, edit the resulting JSON or binary file, write it back and call
 * formats::Read. SortedSample supplies a sample model already in the triangle order the writer
 * keeps, so a read-back mesh can be compared with it directly. Validate runs the validator script
 * under node and returns its raw output.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>

#include "formats/formats.h"
#include "formats/formats_fixture.h"
#include "formats/read_options.h"

namespace formats_test {
namespace {

using nlohmann::json;

// glTF keeps triangles by texture and group; a mesh already in that order comes back in it.
CKestruneModel SortedSample() {
    CKestruneModel m = Sample();
    // A stable sort keeps Sample's own order among triangles that share a texture and group, so
    // the only change is the grouping itself.
    std::stable_sort(
        m.triangles.begin(), m.triangles.end(), [](const MeshTriangle& a, const MeshTriangle& b) {
            // Orders by texture first and group second: for example, texture -1 with group 2 sorts
            // before texture 0 with group 0.
            return std::make_pair(a.texture, a.group) < std::make_pair(b.texture, b.group);
        });
    return m;
}

// The Khronos validator's verdict: its summary line, or why it could not run.
std::string Validate(const std::string& file) {
    // Callers must check that the variable is set before calling, as the validator test does;
    // building a std::string from a null pointer is undefined.
    const char* modules = std::getenv("VEXMORA_NODE_MODULES");
    // Each path sits in single quotes so that spaces in temporary paths survive the shell; 2>&1
    // folds the script's error output into the returned text, so a failed run shows its reason in
    // the test message.
    const std::string command = "NODE_PATH='" + std::string(modules) +
                                "' node '" VX_TOOLS_DIR "/validate_gltf.js' '" + file + "' 2>&1";
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return "could not start node";
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    // The exit status is not used; the verdict is judged only by the text the script printed.
    pclose(p);
    return out;
}

// Both the text and the binary form are checked, each writing the same sorted sample with two
// texture names: a plain one, and one in a subfolder with a space and a '#'.
TEST(GltfRoundTrip, EditorGltfEditorKeepsPointsCornerUvsTexturesAndGroups) {
    for (const char* name : {"model.gltf", "model.glb"}) {
        TempDir dir;
        const CKestruneModel m = SortedSample();
        const std::vector<std::string> textures = {dir / "a.png", dir / "sub dir/b#1.png"};
        std::string error;
        // The texture files are never created; the round trip only carries their names.
        ASSERT_TRUE(formats::Write(m, textures, dir / name, error)) << name << ": " << error;
        formats::ImportedModel in;
        ASSERT_TRUE(formats::Read(dir / name, in, error)) << name << ": " << error;
        ExpectSameMesh(m, in.model);
        EXPECT_EQ(in.textures, textures) << name;
        EXPECT_TRUE(in.warnings.empty()) << name;
    }
}

TEST(GltfWrite, SplitsAPointOnlyWhereItsCornersUvsDifferAndOnlyWhenTextured) {
    struct Case {
        const char* name;
        int texture;
        Vec3 secondUv0, secondUv1;  // uvs of the second triangle's corners on the shared edge
        int vertices;
    };
    // The quad is split along the edge from point 2 to point 0. Triangle 0 gives point 2 the uv
    // (1, 1) and point 0 the uv (0, 0). When triangle 1 repeats both uvs, one vertex per point
    // gives 4. One differing corner needs an extra vertex for that point, giving 5; two differing
    // corners give 6. Untextured triangles stay at 4.
    const Case cases[] = {
        {"same uvs on the shared edge", 0, {1, 1, 0}, {0, 0, 0}, 4},
        {"one shared corner differs", 0, {0.5f, 1, 0}, {0, 0, 0}, 5},
        {"both differ", 0, {0.5f, 1, 0}, {0, 0.5f, 0}, 6},
        // Nothing to show a uv on: one vertex per point and no uv attributes.
        {"untextured, both differ", -1, {0.5f, 1, 0}, {0, 0.5f, 0}, 4},
    };
    for (const Case& c : cases) {
        TempDir dir;
        CKestruneModel m;
        // A unit square in the z = 0 plane: points 0 to 3 go counter-clockwise from the origin.
        for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)})
            m.points.push_back(MeshPoint{Vec3(1, 1, 1), p});
        m.triangles.push_back(Tri(0, 1, 2, c.texture, 0, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}));
        // The second triangle's first and last corners are points 2 and 0, the edge it shares with
        // the first triangle.
        m.triangles.push_back(Tri(2, 3, 0, c.texture, 0, c.secondUv0, {0, 1, 0}, c.secondUv1));
        const std::vector<std::string> textures = {dir / "a.png"};
        std::string error;
        ASSERT_TRUE(formats::Write(m, textures, dir / "m.gltf", error)) << error;
        const json doc = json::parse(ReadText(dir / "m.gltf"));
        const json& attributes = doc["meshes"][0]["primitives"][0]["attributes"];
        // The POSITION accessor's count is the number of glTF vertices the writer produced, which
        // the case's vertices field predicts.
        EXPECT_EQ(doc["accessors"][attributes["POSITION"].get<int>()]["count"], c.vertices)
            << c.name;
        // Both uv attributes must appear exactly when the triangles are textured.
        EXPECT_EQ(attributes.contains("TEXCOORD_0"), c.texture >= 0) << c.name;
        EXPECT_EQ(attributes.contains("_UV"), c.texture >= 0) << c.name;
        formats::ImportedModel in;
        ASSERT_TRUE(formats::Read(dir / "m.gltf", in, error)) << error;
        // Textured cases must come back whole, uvs included; untextured ones lose their uvs, so
        // they are checked separately below.
        if (c.texture >= 0) {
            ExpectSameMesh(m, in.model);
            continue;
        }
        // The points and triangles come back; the corners take the editor's default uvs.
        ASSERT_EQ(in.model.Point_Get_Count(), 4) << c.name;
        ASSERT_EQ(in.model.Triangle_Get_Count(), 2) << c.name;
        // A default triangle gives the uvs that the reader is expected to assign when the file has
        // none.
        const MeshTriangle fresh = DefaultTriangle();
        for (const MeshTriangle& t : in.model.triangles)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(t.uv[k].x, fresh.uv[k].x) << c.name;
                EXPECT_EQ(t.uv[k].y, fresh.uv[k].y) << c.name;
            }
        // Triangle 1's middle corner must still be point 3, so the reader has rebuilt the original
        // four points without reordering them.
        EXPECT_EQ(in.model.triangles[1].point_index[1], 3) << c.name;
    }
}

TEST(GltfWrite, EveryExportPassesTheKhronosValidator) {
    // Skipping when the variable is unset also ensures that Validate is never called with a null
    // module path.
    if (std::getenv("VEXMORA_NODE_MODULES") == nullptr)
        GTEST_SKIP() << "the glTF validator is installed by scripts/test.sh, which sets "
                        "VEXMORA_NODE_MODULES";
    TempDir dir;
    // Here the image files exist, so each written file refers to a real PNG on disk.
    WriteText(dir / "a.png", TinyPng());
    std::filesystem::create_directories(dir.path() / "sub dir");
    WriteText(dir / "sub dir/b#1.png", TinyPng());
    const std::vector<std::string> textures = {dir / "a.png", dir / "sub dir/b#1.png"};
    // The models cover a textured sample, one untextured triangle, points with no triangles, and
    // an empty model.
    CKestruneModel untextured;
    for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)})
        untextured.points.push_back(MeshPoint{Vec3(1, 1, 1), p});
    untextured.triangles.push_back(Tri(0, 1, 2, -1, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    CKestruneModel pointsOnly;
    pointsOnly.points = untextured.points;
    const std::pair<const char*, CKestruneModel> models[] = {{"sample", Sample()},
                                                             {"untextured", untextured},
                                                             {"points", pointsOnly},
                                                             {"empty", CKestruneModel()}};
    for (const auto& [name, model] : models) {
        for (const char* ext : {".gltf", ".glb"}) {
            const std::string file = dir / (std::string(name) + ext);
            std::string error;
            ASSERT_TRUE(formats::Write(model, textures, file, error)) << file << ": " << error;
            const std::string verdict = Validate(file);
            // The validator's summary line holds "errors 0 " only on a clean file; a crash or a
            // missing node module prints other text, so the test fails and shows that output.
            EXPECT_NE(verdict.find("errors 0 "), std::string::npos) << file << ":\n" << verdict;
        }
    }
}

TEST(GltfRead, FlattensNodesAndTakesEveryVertexAsAPointWithoutPointNumbers) {
    TempDir dir;
    CKestruneModel m;
    for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)})
        m.points.push_back(MeshPoint{Vec3(1, 1, 1), p});
    // Corner 0 carries the uv y of 0.25, a value that marks it after the read.
    m.triangles.push_back(Tri(0, 1, 2, 0, 0, {0, 0.25f, 0}, {1, 0, 0}, {0, 1, 0}));
    std::string error;
    ASSERT_TRUE(formats::Write(m, {dir / "a.png"}, dir / "m.gltf", error)) << error;
    // As another tool would write it: no point numbers, the mesh used by two nodes under a
    // translated parent, one of them scaled.
    json doc = json::parse(ReadText(dir / "m.gltf"));
    // With the point and uv attributes gone, only standard attributes remain, so the reader must
    // take each vertex as a point of its own.
    doc["meshes"][0]["primitives"][0]["attributes"].erase("_POINT");
    doc["meshes"][0]["primitives"][0]["attributes"].erase("_UV");
    // Node 0 moves its children 10 along x. Node 1 places the mesh there; node 2 places it again,
    // scaled by 2, so 3 vertices twice give 6 points.
    doc["nodes"] = json::array({{{"children", {1, 2}}, {"translation", {10, 0, 0}}},
                                {{"mesh", 0}},
                                {{"mesh", 0}, {"scale", {2, 2, 2}}}});
    WriteText(dir / "m.gltf", doc.dump());
    formats::ImportedModel in;
    // Points kept apart, to see the reader's own vertices.
    ASSERT_TRUE(formats::Read(dir / "m.gltf", in, error,
                              formats::ReadOptions(formats::UpAxis::kDefault, false)))
        << error;
    ASSERT_EQ(in.model.Point_Get_Count(), 6);
    ASSERT_EQ(in.model.Triangle_Get_Count(), 2);
    // Point 1 is (1, 0, 0) under node 1: 1 + 10 = 11.
    EXPECT_EQ(in.model.points[1].position.x, 11.0f);
    // Point 4 is (1, 0, 0) under node 2, scaled then moved: 1 × 2 + 10 = 12.
    EXPECT_EQ(in.model.points[4].position.x, 12.0f);
    // Point 5 is (0, 1, 0) scaled by 2; the translation has no y part.
    EXPECT_EQ(in.model.points[5].position.y, 2.0f);
    // The second placement's triangle starts at point 3, the first of the points added for it.
    EXPECT_EQ(in.model.triangles[1].point_index[0], 3);
    // The uv comes back from the standard texture coordinates alone, with no editor attribute
    // present.
    EXPECT_EQ(in.model.triangles[1].uv[0].y, 0.25f);
}

TEST(GltfRead, BrokenFilesAreRefusedWithAReason) {
    struct Case {
        const char* name;
        std::function<void(json&, const TempDir&)> breakIt;
        const char* message;
    };
    // Each case writes a good file and then breaks the JSON or the .bin beside it. The message is
    // found as a substring, so an empty message only requires that some error is given.
    const Case cases[] = {
        {"buffer file missing",
         [](json& d, const TempDir&) { d["buffers"][0]["uri"] = "nothere.bin"; }, "nothere.bin"},
        {"buffer uri garbage",
         [](json& d, const TempDir&) {
             // '@' is not a base64 character, so the data URI cannot be decoded.
             d["buffers"][0]["uri"] = "data:application/octet-stream;base64,@@@";
         },
         ""},
        {"buffer file shorter than stated",
         [](json&, const TempDir& dir) { std::filesystem::resize_file(dir.path() / "m.bin", 20); },
         ""},
        {"accessor past its view",
         [](json& d, const TempDir&) { d["accessors"][0]["count"] = 1000; },
         "reaches past the end of its buffer"},
        {"view past the buffer",
         [](json& d, const TempDir&) { d["bufferViews"][0]["byteLength"] = 1 << 20; },
         "reaches past the end of its buffer"},
        {"index past the vertices",
         [](json& d, const TempDir& dir) {
             // The last index of the file points far beyond the vertices.
             std::string bin = ReadText(dir / "m.bin");
             // The last 4 bytes of the buffer hold the final index; they are overwritten with a
             // vertex number far beyond the sample's points.
             const uint32_t big = 1000000;
             std::memcpy(bin.data() + bin.size() - 4, &big, 4);
             WriteText(dir / "m.bin", bin);
             (void)d;
         },
         "refers to vertex 1000000"},
        {"sparse accessor",
         [](json& d, const TempDir&) {
             // Sparse accessors are refused; the error must name the feature.
             d["accessors"][0]["sparse"] = {
                 {"count", 1},
                 {"indices", {{"bufferView", 1}, {"componentType", 5125}}},
                 {"values", {{"bufferView", 1}}}};
         },
         "sparse"},
        {"node cycle", [](json& d, const TempDir&) { d["nodes"][0]["children"] = {0}; },
         "has a loop"},
        {"a mesh placed 2^30 times",
         [](json& d, const TempDir&) {
             // Thirty levels of two children each, all leading to the one node with the mesh.
             json nodes = json::array();
             // Node i lists node i + 1 twice, so each level doubles the paths: 30 levels give 2^30
             // placements of node 30's mesh, well over the limit of 65536.
             for (int i = 0; i < 30; ++i) nodes.push_back({{"children", {i + 1, i + 1}}});
             nodes.push_back({{"mesh", 0}});
             d["nodes"] = nodes;
         },
         "places its meshes more than 65536 times"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string error;
        ASSERT_TRUE(formats::Write(SortedSample(), {}, dir / "m.gltf", error)) << error;
        json doc = json::parse(ReadText(dir / "m.gltf"));
        // breakIt may edit the parsed JSON or the files in dir. The JSON is written back
        // afterwards, so both kinds of edit take effect.
        c.breakIt(doc, dir);
        WriteText(dir / "m.gltf", doc.dump());
        formats::ImportedModel in;
        EXPECT_FALSE(formats::Read(dir / "m.gltf", in, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
    TempDir dir;
    // Neither file gets as far as a model: the first is not JSON, and the second is an 8-byte GLB
    // with only the magic and a version.
    WriteText(dir / "text.gltf", "{ this is not json");
    WriteText(dir / "short.glb", "glTF\2\0\0\0");
    for (const char* name : {"text.gltf", "short.glb"}) {
        formats::ImportedModel in;
        std::string error;
        EXPECT_FALSE(formats::Read(dir / name, in, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

}  // namespace
}  // namespace formats_test
