#include <gtest/gtest.h>

#include <clocale>

#include "app/document_commands.h"
#include "app/documents_fixture.h"
#include "app/editor_win.h"
#include "app/interchange_commands.h"
#include "formats/formats_fixture.h"
#include "resources/resources.h"

namespace formats_test {
namespace {

using docs_test::Dat05;
using docs_test::EditorFixture;
using docs_test::Tri;

class ImportCommands : public EditorFixture {
  protected:
    // A textured quad as an OBJ with its MTL and image beside it.
    std::string QuadObj(const std::string& name = "cube.obj",
                        const std::string& image = "wall.png") {
        // The MTL is written first so that the OBJ's mtllib line finds it. The named image is not
        // created here; tests call Image first when it must exist.
        WriteText(work / "quad.mtl", "newmtl wall\nmap_Kd " + image + "\n");
        // The single face has four corners; the tests expect it to import as 2 triangles.
        WriteText(
            work / name,
            "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
            "usemtl wall\nf 1/1 2/2 3/3 4/4\n");
        return work / name;
    }
    // Everything a failed import must leave alone.
    struct Snapshot {
        std::string title, fileName, imported;
        int points, triangles;
        std::vector<std::string> textures;
        bool modified;
    };
    // The fields follow the order of Snapshot's members: title, file name, imported name, counts,
    // texture names, modified flag.
    Snapshot Take() {
        return {host.title,
                state.currentFileName,
                state.importedName,
                state.workingModel.Point_Get_Count(),
                state.workingModel.Triangle_Get_Count(),
                TableNames(),
                state.Modified()};
    }
    void ExpectSame(const Snapshot& a, const Snapshot& b, const std::string& what) {
        EXPECT_EQ(a.title, b.title) << what;
        EXPECT_EQ(a.fileName, b.fileName) << what;
        EXPECT_EQ(a.imported, b.imported) << what;
        EXPECT_EQ(a.points, b.points) << what;
        EXPECT_EQ(a.triangles, b.triangles) << what;
        EXPECT_EQ(a.textures, b.textures) << what;
        EXPECT_EQ(a.modified, b.modified) << what;
    }
};

TEST_F(ImportCommands, ImportReplacesTheDocumentAndLeavesItWithoutAName) {
    Image("wall.png");
    const std::string dat = work / "old.dat";
    WriteText(dat,
              Dat05({}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{-1, 0, 0, 1, 2, {0, 1, 1, 1, 0, 0}}}));
    // A point is selected and a zoom is set after opening, so the test can see that the import
    // resets them.
    Open(dat);
    state.pointState[0] = Selected;
    state.viewports[TopLeft].zoom = 9;

    host.fileReplies.push_back(QuadObj());
    CEditorWin win(state, engine, host);
    // The import command opens a file dialog, which takes the queued QuadObj path.
    EXPECT_TRUE(win.OnCommand(res::ID_FILE_IMPORT));

    EXPECT_TRUE(host.messages.empty()) << host.messages[0].text;
    EXPECT_EQ(host.title, "Vexmora 3D - cube.obj (imported)");
    EXPECT_EQ(state.currentFileName, "");
    EXPECT_EQ(state.importedName, "cube.obj");
    EXPECT_FALSE(state.Modified());
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 4);
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 2);
    // The displayed copy must be rebuilt too, not only the working model.
    EXPECT_EQ(state.displayModel.Triangle_Get_Count(), 2);
    EXPECT_EQ(TableNames(), std::vector<std::string>{work / "wall.png"});
    // Triangle 1, the second half of the split quad, keeps the material's texture slot 0.
    EXPECT_EQ(state.workingModel.triangles[1].texture, 0);
    EXPECT_EQ(host.menuText[res::ID_SET_TEXTURE_1], work / "wall.png");
    // Only the first menu slot gets a name; the next one shows the empty-slot text.
    EXPECT_EQ(host.menuText[res::ID_SET_TEXTURE_1 + 1], "Not Loaded");
    EXPECT_EQ(state.pointState[0], Normal);
    // A zoom of 5 is what the import resets the viewport to, replacing the 9 set above.
    EXPECT_EQ(state.viewports[TopLeft].zoom, 5);

    // Save asks for a name, so a model file never lands on the OBJ.
    const std::string obj = ReadText(work / "cube.obj");
    // An imported document has no file name, so Save opens a save dialog, which takes this reply.
    host.fileReplies.push_back(work / "saved.dat");
    OnFileSave(ctx);
    ASSERT_FALSE(host.fileDialogs.empty());
    EXPECT_TRUE(host.fileDialogs.back().save);
    EXPECT_EQ(ReadText(work / "cube.obj"), obj);
    EXPECT_EQ(state.currentFileName, work / "saved.dat");
    EXPECT_EQ(host.title, "Vexmora 3D - " + work / "saved.dat");
}

TEST_F(ImportCommands, AFileThatCannotBeImportedLeavesTheDocumentAsItWas) {
    Image("wall.png");
    const std::string dat = work / "old.dat";
    WriteText(dat, Dat05({work / "wall.png"}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                         {{0, 0, 0, 1, 2, {0, 1, 1, 1, 0, 0}}}));
    Open(dat);
    state.MarkChanged();  // unsaved edits must survive too
    UpdateTitle(ctx);

    // A folder named like an OBJ must be refused as a folder, not read.
    std::filesystem::create_directories(work.path() / "folder.obj");
    WriteText(work / "huge.stl", "");
    // The file is extended to 2 GiB without writing data, to exercise the size check.
    std::filesystem::resize_file(work.path() / "huge.stl", 2ull << 30);
    WriteText(work / "bad.gltf",
              R"({"asset":{"version":"2.0"},"buffers":[{"uri":"gone.bin","byteLength":12}]})");
    struct Case {
        const char* file;
        std::string text;  // written unless empty
        const char* reason;
    };
    // The cases: a bad corner token, index 0 (OBJ counts from 1), a face past the single vertex, a
    // NaN coordinate, the folder, the large file, the glTF whose buffer file is absent, and an
    // unknown extension.
    const Case cases[] = {
        {"truncated.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 x", "line 4: a face has a bad point"},
        {"zero.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "index 0"},
        {"range.obj", "v 0 0 0\nf 1 2 3\n", "out of range"},
        {"nan.obj", "v nan 0 0\n", "not a finite number"},
        {"folder.obj", "", "it is a folder"},
        {"huge.stl", "", "too large"},
        {"bad.gltf", "", "gone.bin"},
        {"model.xyz", "v 0 0 0\n", "cannot be imported"},
    };
    for (const Case& c : cases) {
        // The three files prepared above have no text in their case and are not rewritten.
        if (!c.text.empty()) WriteText(work / c.file, c.text);
        const Snapshot before = Take();
        host.messages.clear();
        EXPECT_FALSE(ImportFile(ctx, work / c.file)) << c.file;
        ExpectSame(before, Take(), c.file);
        ASSERT_EQ(host.messages.size(), 1u) << c.file;
        // The one message must begin with the fixed header and the file's name, followed by the
        // reason.
        EXPECT_EQ(host.messages[0].text.rfind(
                      "Could not import file.\n\n" + std::string(c.file) + ": ", 0),
                  0u)
            << host.messages[0].text;
        EXPECT_NE(host.messages[0].text.find(c.reason), std::string::npos) << host.messages[0].text;
        EXPECT_EQ(host.messages[0].caption, "Vexmora 3D");
        EXPECT_EQ(host.messages[0].style, MB_ICONEXCLAMATION_);
    }
}

TEST_F(ImportCommands, AMissingTextureImageStillImportsTheMeshAndSaysWhichOne) {
    EXPECT_TRUE(ImportFile(ctx, QuadObj("quad.obj", "missing.png")));
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 2);
    EXPECT_EQ(host.title, "Vexmora 3D - quad.obj (imported)");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find(work / "missing.png"), std::string::npos)
        << host.messages[0].text;
    // The slot keeps the name and the triangles keep their number, so a Save writes both back.
    ASSERT_EQ(engine.Texture_Count(), 1);
    EXPECT_EQ(engine.Texture_Get_Name(0), work / "missing.png");
    EXPECT_TRUE(engine.Texture_Is_Missing(0));
    EXPECT_EQ(state.workingModel.triangles[0].texture, 0);
}

// A GLB's image is a texture slot that draws without a file; Save and Export write it beside
// their file, and the file names it, so it opens again with its texture.
TEST_F(ImportCommands, AnImageInsideTheFileIsKeptAndWrittenOutBySaveAndExport) {
    const std::string glb = std::string(VX_TEST_DATA) + "/real/textured.glb";
    const std::string png = ReadText(std::string(VX_TEST_DATA) + "/real/textures/checker.png");
    EXPECT_TRUE(ImportFile(ctx, glb));
    EXPECT_TRUE(host.messages.empty()) << host.messages[0].text;
    ASSERT_EQ(engine.Texture_Count(), 1);
    // An embedded image's slot is named with the GLB path, '#', and the image's name inside the
    // file.
    EXPECT_EQ(engine.Texture_Get_Name(0), glb + "#checker");
    EXPECT_FALSE(engine.Texture_Is_Missing(0));
    ASSERT_TRUE(engine.Texture_Get_Embedded(0));

    // Export to cube.obj writes the image beside it as cube_checker.png, named from the output's
    // stem and the image name.
    host.fileReplies.push_back(work / "cube.obj");
    CEditorWin win(state, engine, host);
    EXPECT_TRUE(win.OnCommand(res::ID_FILE_EXPORT));
    EXPECT_EQ(ReadText(work / "cube_checker.png"), png);
    EXPECT_NE(ReadText(work / "cube.mtl").find("map_Kd cube_checker.png"), std::string::npos);

    // Saving writes the same image again and records it by a name relative to the model file's
    // folder.
    SaveAs(work / "cube.dat");
    EXPECT_EQ(ReadText(work / "cube_checker.png"), png);
    // Named from the file's own folder, so the two move together.
    EXPECT_NE(ReadText(work / "cube.dat").find("\ncube_checker.png\n"), std::string::npos);
    // The document now names the written file, so the next Save leaves a file changed since
    // alone.
    EXPECT_EQ(engine.Texture_Get_Name(0), work / "cube_checker.png");
    // Once written, the slot is an ordinary file; Save then leaves it alone, as the hand-changed
    // bytes show.
    EXPECT_FALSE(engine.Texture_Get_Embedded(0));
    WriteText(work / "cube_checker.png", "changed by hand");
    OnFileSave(ctx);
    EXPECT_EQ(ReadText(work / "cube_checker.png"), "changed by hand");
    // The original bytes are restored so that reopening finds a decodable image.
    WriteText(work / "cube_checker.png", png);
    Open(work / "cube.dat");
    ASSERT_EQ(engine.Texture_Count(), 1);
    EXPECT_EQ(engine.Texture_Get_Name(0), work / "cube_checker.png");
    EXPECT_FALSE(engine.Texture_Is_Missing(0));
}

TEST_F(ImportCommands, AnImageThatCannotBeDecodedIsNamedInTheImportWarning) {
    // The GLB's image bytes, spoiled in place: the mesh comes in, the warning names the image.
    std::string bytes = ReadText(std::string(VX_TEST_DATA) + "/real/textured.glb");
    const std::string png = ReadText(std::string(VX_TEST_DATA) + "/real/textures/checker.png");
    // The PNG's bytes are found inside the GLB; their first 8 bytes, the PNG signature, are
    // replaced so that decoding fails.
    const size_t at = bytes.find(png);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 8, "NOTAPNG!");
    WriteText(work / "spoiled.glb", bytes);
    EXPECT_TRUE(ImportFile(ctx, work / "spoiled.glb"));
    // The mesh still imports with all 12 triangles of the model.
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 12);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("\"checker\""), std::string::npos) << host.messages[0].text;
    // An image that cannot be decoded gets no texture slot at all.
    EXPECT_EQ(engine.Texture_Count(), 0);
}

TEST_F(ImportCommands, OpenAnyFileImportsOtherFormatsAndOpensModelFiles) {
    const std::string dat = work / "m.dat";
    WriteText(dat,
              Dat05({}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{-1, 0, 0, 1, 2, {0, 1, 1, 1, 0, 0}}}));
    Image("wall.png");
    // OpenAnyFile imports the OBJ as an unnamed document, then opens the model file under its own
    // name, which clears the imported name.
    EXPECT_TRUE(OpenAnyFile(ctx, QuadObj()));
    EXPECT_EQ(host.title, "Vexmora 3D - cube.obj (imported)");
    EXPECT_TRUE(OpenAnyFile(ctx, dat));
    EXPECT_EQ(host.title, "Vexmora 3D - " + dat);
    EXPECT_EQ(state.importedName, "");
    // A model file chosen in the Import dialog opens with its name, so Save goes back to it.
    EXPECT_TRUE(ImportFile(ctx, work / "cube.obj"));
    host.fileReplies.push_back(dat);
    // The Import dialog is given a model file, which opens as a model file rather than as an
    // import.
    OnFileImport(ctx);
    EXPECT_EQ(state.currentFileName, dat);
    EXPECT_EQ(host.title, "Vexmora 3D - " + dat);
}

// File > Open of another format reads it as Import does, not as a model file.
TEST_F(ImportCommands, OpenReadsOtherFormatsAsAnImport) {
    Image("wall.png");
    host.fileReplies.push_back(QuadObj());
    OnFileOpen(ctx);
    EXPECT_TRUE(host.messages.empty()) << host.messages[0].text;
    EXPECT_EQ(host.title, "Vexmora 3D - cube.obj (imported)");
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 2);
    EXPECT_EQ(state.currentFileName, "");
}

TEST_F(ImportCommands, DialogsOfferEveryFormatAndCancelChangesNothing) {
    const Snapshot before = Take();
    // A null reply stands for Cancel in both the import and the export dialog.
    host.fileReplies.push_back(std::nullopt);
    OnFileImport(ctx);
    host.fileReplies.push_back(std::nullopt);
    OnFileExport(ctx);
    ExpectSame(before, Take(), "cancelled");
    ASSERT_EQ(host.fileDialogs.size(), 2u);
    const FileDialogSpec& in = host.fileDialogs[0];
    EXPECT_FALSE(in.save);
    EXPECT_TRUE(in.fileMustExist);
    ASSERT_FALSE(in.filters.empty());
    EXPECT_EQ(in.filters[0].first, "All supported");
    // Padding the pattern list with spaces makes each pattern match only as a whole
    // space-separated entry.
    for (const char* pattern :
         {"*.obj", "*.gltf", "*.glb", "*.stl", "*.ply", "*.dae", "*.fbx", "*.3ds", "*.dat"})
        EXPECT_NE((" " + in.filters[0].second + " ").find(std::string(" ") + pattern + " "),
                  std::string::npos)
            << pattern;
    const FileDialogSpec& out = host.fileDialogs[1];
    EXPECT_TRUE(out.save);
    EXPECT_TRUE(out.overwritePrompt);
    EXPECT_EQ(out.defaultExtension, "obj");
    std::vector<std::string> patterns;
    for (const auto& f : out.filters) patterns.push_back(f.second);
    // Export offers only the five writable formats, OBJ first to match the default extension.
    EXPECT_EQ(patterns, (std::vector<std::string>{"*.obj", "*.gltf", "*.glb", "*.stl", "*.ply"}));
}

TEST_F(ImportCommands, ModelFileToObjAndBackIsByteIdenticalWhenTexturesSitBesideIt) {
    Image("a.png");
    Image("b c.png", Qt::green);
    // The model mixes textured and untextured triangles, several groups, and uvs at six-digit
    // precision, all of which must survive OBJ unchanged.
    const std::string original =
        Dat05({work / "a.png", work / "b c.png"},
              {{0, 0, 0}, {1.5f, -2.25f, 3}, {0.123456f, 7, -8}, {100, 200, 300}, {9, 9, 9}},
              {{1, 0, 0, 1, 2, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}},
               {-1, 3, 1, 2, 3, {0, 1, 1, 1, 0, 0}},
               {0, 3, 2, 3, 0, {0.333333f, 0.666667f, 1, 0, 0.25f, 0.75f}},
               {1, 9, 4, 3, 2, {0, 0, 1, 0, 1, 1}}});
    WriteText(work / "model.dat", original);
    Open(work / "model.dat");
    host.fileReplies.push_back(work / "model.obj");
    CEditorWin win(state, engine, host);
    EXPECT_TRUE(win.OnCommand(res::ID_FILE_EXPORT));
    EXPECT_EQ(state.currentFileName, work / "model.dat");  // exporting keeps the document's name
    EXPECT_TRUE(ImportFile(ctx, work / "model.obj"));
    EXPECT_TRUE(host.messages.empty());
    // Saving the import under a new name must reproduce the original model file byte for byte.
    SaveAs(work / "again.dat");
    EXPECT_EQ(ReadText(work / "again.dat"), original);
}

TEST_F(ImportCommands, ExportsAreByteIdenticalUnderADecimalCommaLocale) {
    // The current locale is saved, then the German locale is tried once to see whether it exists,
    // then the saved locale is restored so the baseline files are written under it.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE.UTF-8 locale here; scripts/test.sh makes one through LOCPATH";
    std::setlocale(LC_ALL, saved.c_str());

    const CKestruneModel m = Sample();
    const std::vector<std::string> textures = {work / "a.png", work / "b.png"};
    // The list includes the .mtl and .bin companions that the OBJ and glTF writers put beside
    // their files.
    const char* names[] = {"m.obj", "m.mtl", "m.gltf", "m.bin", "m.glb", "m.stl", "m.ply"};
    std::map<std::string, std::string> underC;
    for (const char* name : {"m.obj", "m.gltf", "m.glb", "m.stl", "m.ply"}) {
        std::string error;
        ASSERT_TRUE(formats::Write(m, textures, work / name, error)) << error;
    }
    for (const char* name : names) underC[name] = ReadText(work / name);

    std::setlocale(LC_ALL, "de_DE.UTF-8");
    char buffer[16];
    // Under a decimal-comma locale, 0.5 prints as "0,5"; the check confirms the locale really
    // changed.
    std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
    const std::string shown = buffer;
    for (const char* name : {"m.obj", "m.gltf", "m.glb", "m.stl", "m.ply"}) {
        std::string error;
        EXPECT_TRUE(formats::Write(m, textures, work / name, error)) << error;
    }
    // The locale is restored before any checks, so later tests run under the original one.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(shown, "0,5") << "the locale did not take effect";
    // Each file written under the comma locale, companions included, must match the one written
    // before it byte for byte.
    for (const char* name : names) EXPECT_EQ(ReadText(work / name), underC[name]) << name;
}

}  // namespace
}  // namespace formats_test
