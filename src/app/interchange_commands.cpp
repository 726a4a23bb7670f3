/*
 * The Import and Export menu commands. Each shows a file dialog that also returns an up axis, maps
 * that axis to the formats library's enum and hands the path on: an import goes to OpenAnyFile, an
 * export to ExportFile. ExportFile collects the engine's texture table in index order and runs
 * formats::Write as non-cancellable long work with progress reports. It reports a failure in a
 * message box with the writer's error text, and a success on the status bar.
 */
#include "app/interchange_commands.h"

#include <filesystem>
#include <vector>

#include "app/document.h"

#include "formats/formats.h"
#include "model/log.h"
#include "model/version.h"

namespace {

// Caption for this file's message boxes.
constexpr const char* kCaption = VX_PRODUCT_NAME;

// FileUpAxis::Z maps to kZ and every other value to kY, so a dialog choice never yields kDefault.
formats::UpAxis ToFormats(FileUpAxis up) {
    return up == FileUpAxis::Z ? formats::UpAxis::kZ : formats::UpAxis::kY;
}

}  // namespace

bool ExportFile(EditorContext& ctx, const std::string& path, formats::UpAxis up) {
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnFileExport [%s]", path.c_str());
    std::vector<std::string> names;
    std::vector<EmbeddedImageRef> embedded;
    // Names and embedded references are gathered in table order, so a triangle's texture index i
    // names entry i in both vectors.
    for (int i = 0; i < ctx.engine.Texture_Count(); ++i) {
        names.push_back(ctx.engine.Texture_Get_Name(i));
        embedded.push_back(ctx.engine.Texture_Get_Embedded(i));
    }
    std::string error;
    // Not cancellable: a write is over quickly once it has begun, and stopping it would only
    // leave the old file, which a failure does too.
    const bool written = ctx.host.RunLongWork(
        "Exporting " + std::filesystem::path(path).filename().string() + "...", false,
        [&](const FrameHost::ProgressReport& report) {
            return formats::Write(ctx.state.workingModel, names, embedded, path, error, up,
                                  report);
        });
    // Nothing is written to the status bar on failure; the error text, with a full stop added, is
    // the message box's only detail.
    if (!written) {
        ctx.host.MessageBox("Could not export file.\n\n" + error + ".", kCaption,
                            MB_ICONEXCLAMATION_);
        return false;
    }
    ctx.host.ShowStatusMessage("Exported " + std::filesystem::path(path).filename().string());
    return true;
}

void OnFileImport(EditorContext& ctx) {
    FileDialogSpec spec;
    spec.filters = formats::ImportFilters();
    // The catch-all filter is added after the formats' own filters, so it is listed last.
    spec.filters.push_back({"AllFiles (*.*)", "* *"});
    spec.fileMustExist = true;
    spec.zUpExtensions = formats::ZUpExtensions();
    std::optional<FileChoice> chosen = ctx.host.FileDialogWithUpAxis(spec);
    if (!chosen) return;
    // A model file of the editor's own picked here opens as a document, with its name.
    OpenAnyFile(ctx, chosen->path, ToFormats(chosen->up));
}

void OnFileExport(EditorContext& ctx) {
    FileDialogSpec spec;
    spec.save = true;
    spec.filters = formats::ExportFilters();
    spec.defaultExtension = "obj";
    spec.overwritePrompt = true;
    spec.title = "Export";
    // The suggested name comes from the document's state, with the obj extension used as the
    // default.
    spec.suggestedName = SuggestedFileName(ctx.state, spec.defaultExtension);
    spec.zUpExtensions = formats::ZUpExtensions();
    std::optional<FileChoice> chosen = ctx.host.FileDialogWithUpAxis(spec);
    if (!chosen) return;
    // The result is not used: ExportFile has already told the user of a failure.
    ExportFile(ctx, chosen->path, ToFormats(chosen->up));
}
