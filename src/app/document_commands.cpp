#include "app/document_commands.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/embedded_image.h"
#include "model/log.h"
#include "model/version.h"

namespace {

constexpr const char* kCaption = VX_PRODUCT_NAME;

FileDialogSpec ModelDialogSpec(bool save) {
    FileDialogSpec spec;
    spec.save = save;
    spec.filters = {{"Data Files (*.dat)", "*.dat"}, {"AllFiles (*.*)", "* *"}};
    if (save) {
        spec.defaultExtension = "dat";
        spec.overwritePrompt = true;
    } else {
        spec.fileMustExist = true;
    }
    return spec;
}

// Images that came inside an imported file were written beside the saved one, which names them:
// the document now refers to those files, so a later Save never writes over a file the user
// changed since.
void AdoptWrittenImages(EditorContext& ctx) {
    std::vector<std::string> names;
    std::vector<EmbeddedImageRef> images;
    for (int i = 0; i < ctx.engine.Texture_Count(); ++i) {
        names.push_back(ctx.engine.Texture_Get_Name(i));
        images.push_back(ctx.engine.Texture_Get_Embedded(i));
    }
    const std::vector<std::string> files =
        EmbeddedImageFileNames(ctx.state.currentFileName, names, images);
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i]) ctx.engine.Texture_Became_File(static_cast<int>(i), files[i]);
    UpdateTextureMenus(ctx);
}

// Writes the working model to `path`. Only a save that succeeded makes `path` the document's
// file: after a failure the name, title and modified marker stay as they were, and the message
// says why and where, so the user can choose another place or mend the folder.
bool SaveWorkingModel(EditorContext& ctx, const std::string& path) {
    EditorState& s = ctx.state;
    std::string error;
    const bool saved = ctx.host.RunLongWork(
        "Saving " + std::filesystem::path(path).filename().string() + "...", false,
        [&](const FrameHost::ProgressReport& report) {
            return s.workingModel.File_Save(path, ctx.engine, &error, report);
        });
    if (!saved) {
        ctx.host.MessageBox("Could not save file.\n\n" + error + ".", kCaption,
                            MB_ICONEXCLAMATION_);
        return false;
    }
    s.currentFileName = path;
    s.importedName.clear();
    AdoptWrittenImages(ctx);
    s.MarkSaved();
    UpdateTitle(ctx);
    ctx.host.NoteRecentFile(s.currentFileName);
    ctx.host.ShowStatusMessage("Saved " + std::filesystem::path(s.currentFileName).filename().string());
    return true;
}

}  // namespace

void OnFileNew(EditorContext& ctx) { NewDocument(ctx); }

void OnFileOpen(EditorContext& ctx) {
    std::optional<std::string> chosen = ctx.host.FileDialog(ModelDialogSpec(false));
    if (!chosen) return;
    // Any format Import reads opens as an imported document; a model file opens by its name.
    OpenAnyFile(ctx, *chosen);
}

bool ConfirmDiscard(EditorContext& ctx) {
    EditorState& s = ctx.state;
    if (!s.Modified()) return true;
    const int answer =
        ctx.host.AskSaveChanges("Save changes to " + DocumentDisplayName(s) + "?", kCaption);
    if (answer == IDNO_) return true;
    if (answer != IDYES_) return false;
    OnFileSave(ctx);  // Save As when the document has no file yet
    // Goes on only when the save really happened (not cancelled, no write error).
    return !s.Modified();
}

void OnFileSave(EditorContext& ctx) {
    EditorState& s = ctx.state;
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnFileSave [%s]", s.currentFileName.c_str());
    if (s.currentFileName.empty()) {
        OnFileSaveAs(ctx);
        return;
    }
    SaveWorkingModel(ctx, s.currentFileName);
}

void OnFileSaveAs(EditorContext& ctx) {
    EditorState& s = ctx.state;
    FileDialogSpec spec = ModelDialogSpec(true);
    spec.suggestedName = SuggestedFileName(s, "dat");
    std::optional<std::string> chosen = ctx.host.FileDialog(spec);
    if (!chosen) return;
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnFileSaveAs [%s]", chosen->c_str());
    SaveWorkingModel(ctx, *chosen);
}
