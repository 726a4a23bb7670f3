// The inputs the export fuzz target found, each with what every exporter must do with it. They
// live in the fuzz target's seed corpus, so every fuzz run starts from them too.

#include <string>

#include "formats/formats.h"
#include "formats_fixture.h"
#include "model/model_test_support.h"

namespace formats_test {
namespace {

const std::string kCorpus = std::string(VX_TEST_DATA) + "/../fuzz/corpus/model/";

struct Expected {
    const char* file;
    bool loads;
    // Per format: null when the file is written and reads back, else part of the refusal.
    const char* obj;
    const char* gltf;
    const char* stl;
    const char* ply;
};

const Expected kCases[] = {
    {"export_nan_point.dat", true, "point 1", "point 1", "point 1", "point 1"},
    {"export_infinite_uv.dat", true, "triangle 0", "triangle 0", nullptr, nullptr},
    {"export_no_triangles.dat", true, nullptr, nullptr, "nothing to export", "nothing to export"},
    {"export_dash_texture.dat", true, nullptr, nullptr, nullptr, nullptr},
    {"export_nul_in_texture_name.dat", false, nullptr, nullptr, nullptr, nullptr},
};

TEST(ExportRegressions, EachFindingHasItsOutcome) {
    for (const Expected& c : kCases) {
        SCOPED_TRACE(c.file);
        FakeServices table;
        CKestruneModel model;
        ASSERT_EQ(model.File_Load(kCorpus + c.file, table), c.loads);
        if (!c.loads) continue;
        TempDir dir;
        std::vector<std::string> textures;
        for (const std::string& name : table.names) textures.push_back(dir / name);
        const std::pair<const char*, const char*> outcomes[] = {
            {"obj", c.obj}, {"gltf", c.gltf}, {"glb", c.gltf}, {"stl", c.stl}, {"ply", c.ply}};
        for (const auto& [ext, refusal] : outcomes) {
            SCOPED_TRACE(ext);
            const std::string path = dir / (std::string("out.") + ext);
            std::string error;
            const bool written = formats::Write(model, textures, path, error);
            if (refusal != nullptr) {
                EXPECT_FALSE(written);
                EXPECT_NE(error.find(refusal), std::string::npos) << error;
                continue;
            }
            ASSERT_TRUE(written) << error;
            formats::ImportedModel back;
            ASSERT_TRUE(formats::Read(path, back, error)) << error;
            EXPECT_EQ(back.model.triangles.size(), model.triangles.size());
            if (std::string(ext) != "stl" && std::string(ext) != "ply") {
                EXPECT_EQ(back.textures, textures);
            }
        }
    }
}

}  // namespace
}  // namespace formats_test
