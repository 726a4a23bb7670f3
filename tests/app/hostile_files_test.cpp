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

