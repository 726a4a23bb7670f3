#include "app/interchange_commands.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "app/document_commands.h"
#include "app/texture_commands.h"
#include "app/viewports.h"
#include "formats/formats.h"
#include "model/log.h"
#include "model/version.h"

namespace {

constexpr const char* kCaption = VX_PRODUCT_NAME;

}  // namespace

bool ImportFile(EditorContext& ctx, const std::string& path) {
    EditorState& s = ctx.state;
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnFileImport [%s]", path.c_str());

    // Read completely first: a file that cannot be read leaves the open document as it was.
    formats::ImportedModel imported;
    std::string error;
    const std::string name = std::filesystem::path(path).filename().string();
    if (!formats::Read(path, imported, error)) {
        ctx.host.MessageBox("Could not import file.\n\n" + name + ": " + error + ".", kCaption,
                            MB_ICONEXCLAMATION_);
        return false;
    }

    EmptyDocument(ctx);
    std::vector<std::string> notes = imported.warnings;
    std::vector<int> slotOf(imported.textures.size(), -1);
    for (size_t i = 0; i < imported.textures.size(); ++i) {
        const std::string& texture = imported.textures[i];
        std::error_code ec;
        const bool found = std::filesystem::is_regular_file(texture, ec);
        slotOf[i] = ctx.engine.Texture_Load(texture, -1);
        if (slotOf[i] >= 0) continue;
        // As a model file does: the slot keeps the name, so Save and Export write it back.
        slotOf[i] = ctx.engine.Texture_Keep_Missing(texture);
        notes.push_back(
            "The texture \"" + texture + "\" could not be " + (found ? "loaded" : "found") +
            (slotOf[i] >= 0
                 ? "; its name is kept with the model and its triangles are shown untextured."
                 : "; its triangles are shown untextured."));
    }
    for (MeshTriangle& t : imported.model.triangles)
        if (t.texture >= 0) t.texture = slotOf[static_cast<size_t>(t.texture)];
    s.workingModel = std::move(imported.model);
    s.displayModel.Copy_From(s.workingModel);

    s.currentFileName.clear();
    s.importedName = name;
    s.MarkChanged();
    s.MarkSaved();
    UpdateTitle(ctx);
    ctx.host.NoteRecentFile(path);
    s.GrowStates();
    UpdateTextureMenus(ctx);
    resetViews(s, ctx.cursor);
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnFileImport [%s][%i points][%i triangles]",
              path.c_str(), s.workingModel.Point_Get_Count(), s.workingModel.Triangle_Get_Count());
    if (!notes.empty()) {
        std::string text = "The file was imported with these problems:";
        for (const std::string& n : notes) text += "\n\n" + n;
        ctx.host.MessageBox(text, kCaption, MB_ICONEXCLAMATION_);
    }
    return true;
}

bool ExportFile(EditorContext& ctx, const std::string& path) {
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnFileExport [%s]", path.c_str());
    std::vector<std::string> names;
    for (int i = 0; i < ctx.engine.Texture_Count(); ++i)
        names.push_back(ctx.engine.Texture_Get_Name(i));
    std::string error;
    if (!formats::Write(ctx.state.workingModel, names, path, error)) {
        ctx.host.MessageBox("Could not export file.\n\n" + error + ".", kCaption,
                            MB_ICONEXCLAMATION_);
        return false;
    }
    return true;
}

void OnFileImport(EditorContext& ctx) {
    FileDialogSpec spec;
    spec.filters = formats::ImportFilters();
    spec.filters.push_back({"AllFiles (*.*)", "* *"});
    spec.fileMustExist = true;
    std::optional<std::string> chosen = ctx.host.FileDialog(spec);
    if (!chosen) return;
    // A model file of the editor's own picked here opens as a document, with its name.
    OpenAnyFile(ctx, *chosen);
}

void OnFileExport(EditorContext& ctx) {
    FileDialogSpec spec;
    spec.save = true;
    spec.filters = formats::ExportFilters();
    spec.defaultExtension = "obj";
    spec.overwritePrompt = true;
    std::optional<std::string> chosen = ctx.host.FileDialog(spec);
    if (!chosen) return;
    ExportFile(ctx, *chosen);
}
