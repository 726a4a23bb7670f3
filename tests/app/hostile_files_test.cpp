// Files from strangers opened in the window: images that once crashed a decoder or took
// gigabytes are left out with a message naming them, and the mesh still comes in.

#include <algorithm>

#include "app/documents_fixture.h"
#include "app/document.h"
#include "app/interchange_commands.h"

using namespace docs_test;

namespace {

using HostileFiles = EditorFixture;

TEST_F(HostileFiles, ImagesLeftOutByNameWhileTheMeshOpens) {
    const std::string hostile = std::string(VX_TEST_DATA) + "/hostile/";
    for (const char* file : {"image_pgm_16bit_header.glb", "image_tga_header_bomb.glb",
                             "image_huge_png_four_times.glb"}) {
        SCOPED_TRACE(file);
        host.messages.clear();
        ASSERT_TRUE(OpenAnyFile(ctx, hostile + file));
        EXPECT_GT(state.workingModel.Triangle_Get_Count(), 0);
        EXPECT_EQ(engine.Texture_Count(), 0);
        const bool named = std::any_of(host.messages.begin(), host.messages.end(), [](auto& m) {
            return m.text.find("\"picture0\"") != std::string::npos;
        });
        EXPECT_TRUE(named);
    }
}

}  // namespace

namespace {

// A recovered document's images are the document's own again: Save As writes them beside the
// new file, and the file names them there, not in the hidden recovery folder.
TEST_F(HostileFiles, RecoveredImagesAreWrittenBesideTheNextSave) {
    const std::string glb = std::string(VX_TEST_DATA) + "/real/textured.glb";
    const std::string png = ReadFile(std::string(VX_TEST_DATA) + "/real/textures/checker.png");
    ASSERT_TRUE(OpenAnyFile(ctx, glb));
    ASSERT_EQ(engine.Texture_Count(), 1);
    fs::create_directories(work.path() / "recovery");
    const std::string copy = work / "recovery/4242-1700000000000.dat";
    ASSERT_TRUE(state.workingModel.File_Save(copy, engine));
    ASSERT_EQ(ReadFile(work / "recovery/4242-1700000000000_checker.png"), png);

    ASSERT_TRUE(RecoverDocument(ctx, copy, "", "textured.glb"));
    ASSERT_EQ(engine.Texture_Count(), 1);
    ASSERT_TRUE(engine.Texture_Get_Embedded(0));
    fs::create_directories(work.path() / "saved");
    SaveAs(work / "saved/scene.dat");
    EXPECT_EQ(ReadFile(work / "saved/scene_checker.png"), png);
    const std::string saved = ReadFile(work / "saved/scene.dat");
    EXPECT_NE(saved.find("\nscene_checker.png\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("recovery"), std::string::npos) << saved;
}

}  // namespace
