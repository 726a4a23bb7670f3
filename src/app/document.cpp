#include "app/document.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <utility>

#include "render/viewports.h"
#include "edit/navigation.h"
#include "edit/texture_remap.h"
#include "model/log.h"
#include "model/version.h"
#include "resources/resources.h"

namespace {

constexpr const char* kCaption = VX_PRODUCT_NAME;

// Leaves Edit Texture mode before the textures it shows go away. The toggle refuses with an
// empty table (the last texture was removed while the mode was on); the new document must not
// start in the mode all the same.
void LeaveEditTexture(EditorContext& ctx) {
    EditorState& s = ctx.state;
    if (s.editTextureMode != 0) ToggleEditTexture(ctx);
    if (s.editTextureMode != 0) {
        s.editTextureMode = 0;
        s.viewports[TopLeft].zoom = s.savedZoom;
    }
}

// Undo and redo belong to the document they were made in: the next document starts without.
void ForgetHistory(UndoHistory& h) {
    h.snapshots.clear();
    h.undoTop = -1;
    h.droppedForMemory = 0;
}

// The incoming names join the table; a texture that cannot be loaded keeps its slot and name
// (where the table keeps such slots). Triangles are renumbered to the slots.
std::vector<std::string> AdoptTextures(EditorContext& ctx, formats::ImportedModel& incoming) {
    std::vector<std::string> notes;
    std::vector<int> slotOf(incoming.textures.size(), -1);
    for (size_t i = 0; i < incoming.textures.size(); ++i) {
        const std::string& texture = incoming.textures[i];
        const EmbeddedImageRef image = incoming.Embedded(i);
        slotOf[i] = image ? ctx.engine.Texture_Load_Embedded(texture, image)
                          : ctx.engine.Texture_Load(texture, -1);
        if (slotOf[i] >= 0) continue;
        std::error_code ec;
        const bool found = image || std::filesystem::is_regular_file(texture, ec);
        slotOf[i] = ctx.engine.Texture_Keep_Missing(texture);
        notes.push_back(
            "The texture \"" + texture + "\" could not be " + (found ? "loaded" : "found") +
            (slotOf[i] >= 0
                 ? "; its name is kept with the model and its triangles are shown untextured."
                 : "; its triangles are shown untextured."));
    }
    for (MeshTriangle& t : incoming.model.triangles)
        if (t.texture >= 0) t.texture = slotOf[static_cast<size_t>(t.texture)];
    return notes;
}

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Reads with `read` while the window shows the progress; Cancel leaves the document as it was.
// False when the read failed or was cancelled (`cancelled` then says which).
bool ReadWithProgress(EditorContext& ctx, const std::string& label,
                      const std::function<bool(const formats::Progress&)>& read,
                      bool& cancelled) {
    cancelled = false;
    return ctx.host.RunLongWork(label, true, [&](const FrameHost::ProgressReport& report) {
        formats::Progress watch;
        if (report)
            watch = [&](double fraction) { return report(fraction) || (cancelled = true, false); };
        return read(watch);
    });
}

void SetOrigin(EditorState& s, const DocumentOrigin& origin) {
    s.currentFileName = origin.fileName;
    s.importedName = origin.fileName.empty() ? origin.importedName : std::string();
    if (origin.kind == DocumentOrigin::Recovered) {
        MarkChangedBeyondUndo(s);
    } else {
        s.MarkChanged();
        s.MarkSaved();
    }
}

}  // namespace

std::vector<std::string> ReplaceDocument(EditorContext& ctx, formats::ImportedModel&& incoming,
                                         const DocumentOrigin& origin) {
    EditorState& s = ctx.state;
    LeaveEditTexture(ctx);
    ctx.engine.Texture_Remove_All();
    std::vector<std::string> notes = AdoptTextures(ctx, incoming);
    s.workingModel = std::move(incoming.model);
    s.displayModel.Copy_From(s.workingModel);
    ++s.documentGeneration;  // the renderer drops the old model's kept buffers

    // Elements of the next document start Normal, not with the old states, and corners picked
    // in the old document make no triangle in the next one.
    std::fill(s.pointState.begin(), s.pointState.end(), Normal);
    std::fill(s.triangleState.begin(), s.triangleState.end(), Normal);
    s.GrowStates();
    s.pendingCornerCount = 0;
    ForgetHistory(s.undo);
    resetViews(s, ctx.cursor);
    // Files open framed, not small in a corner of each view; an empty document keeps the
    // default views.
    FrameNewDocument(s);

    SetOrigin(s, origin);
    UpdateTitle(ctx);
    UpdateTextureMenus(ctx);
    return notes;
}

void ReportMissingTextures(EditorContext& ctx) {
    // Listed once, not one message each: a model may name thousands.
    constexpr int kListed = 12;
    std::string list;
    int missing = 0;
    for (int i = 0; i < ctx.engine.Texture_Count(); ++i) {
        if (!ctx.engine.Texture_Is_Missing(i)) continue;
        if (missing++ < kListed) list += "\n" + ctx.engine.Texture_Get_Name(i);
    }
    if (missing == 0) return;
    if (missing > kListed) list += "\n\u2026 and " + std::to_string(missing - kListed) + " more";
    ctx.host.MessageBox(
        std::string(missing == 1 ? "A texture of this model was" : "Textures of this model were") +
            " not found. Their triangles are shown untextured and the names are kept with the "
            "model; Load Texture fills a slot again.\n" +
            list,
        kCaption, MB_ICONEXCLAMATION_);
}

void NewDocument(EditorContext& ctx) {
    // A new document has no file yet: Save must ask for one rather than overwrite the last file.
    ReplaceDocument(ctx, formats::ImportedModel(), DocumentOrigin::Empty());
}

bool OpenDocument(EditorContext& ctx, const std::string& path) {
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnFileOpen [%s]", path.c_str());
    // Read completely first: a file that does not load leaves the open document, its name,
    // title, textures and views exactly as they were.
    formats::ImportedModel incoming;
    std::string error;
    std::FILE* log = ctx.engine.Log_Stream();
    bool cancelled = false;
    const bool read = ReadWithProgress(
        ctx, "Opening " + FileName(path) + "...",
        [&](const formats::Progress& progress) {
            return formats::ReadModelFile(path, incoming, error, log, progress);
        },
        cancelled);
    if (!read) {
        // The reader says what is wrong and where, so a damaged file can be mended by hand.
        if (!cancelled)
            ctx.host.MessageBox("Could not load file.\n\n" + FileName(path) + ": " + error + ".",
                                kCaption, MB_ICONEXCLAMATION_);
        return false;
    }
    ReplaceDocument(ctx, std::move(incoming), DocumentOrigin::File(path));
    ctx.host.NoteRecentFile(path);
    ReportMissingTextures(ctx);
    return true;
}

bool ImportFile(EditorContext& ctx, const std::string& path, formats::UpAxis up) {
    EditorState& s = ctx.state;
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnFileImport [%s]", path.c_str());

    // Read completely first: a file that cannot be read leaves the open document as it was.
    formats::ImportedModel incoming;
    std::string error;
    const std::string name = FileName(path);
    bool cancelled = false;
    const bool read = ReadWithProgress(
        ctx, "Importing " + name + "...",
        [&](const formats::Progress& progress) {
            return formats::Read(path, incoming, error, up, progress);
        },
        cancelled);
    if (!read) {
        if (!cancelled)
            ctx.host.MessageBox("Could not import file.\n\n" + name + ": " + error + ".",
                                kCaption, MB_ICONEXCLAMATION_);
        return false;
    }
    std::vector<std::string> notes = std::move(incoming.warnings);
    for (std::string& n : ReplaceDocument(ctx, std::move(incoming), DocumentOrigin::Import(name)))
        notes.push_back(std::move(n));
    ctx.host.NoteRecentFile(path);
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnFileImport [%s][%i points][%i triangles]",
              path.c_str(), s.workingModel.Point_Get_Count(), s.workingModel.Triangle_Get_Count());
    if (!notes.empty()) {
        std::string text = "The file was imported with these problems:";
        for (const std::string& n : notes) text += "\n\n" + n;
        ctx.host.MessageBox(text, kCaption, MB_ICONEXCLAMATION_);
    }
    return true;
}

bool OpenAnyFile(EditorContext& ctx, const std::string& path, formats::UpAxis up) {
    if (formats::Extension(path) != "dat" && formats::CanRead(path))
        return ImportFile(ctx, path, up);
    return OpenDocument(ctx, path);
}

namespace {

// No image the editor keeps is larger than its biggest texture could be encoded.
constexpr std::uintmax_t kMaxCopiedImageBytes = std::uintmax_t{1} << 30;

// The images a recovery copy wrote beside itself ("<copy>_<label>.png") were images inside the
// document, not files of the user's: they come back as such, so the next Save writes them beside
// the document's own file instead of naming files in the hidden recovery folder.
void TakeBackCopiedImages(formats::ImportedModel& incoming, const std::string& recoveryPath,
                          const std::string& source) {
    namespace fs = std::filesystem;
    const fs::path copy = fs::path(recoveryPath).lexically_normal();
    const std::string prefix = copy.stem().string() + "_";
    for (size_t i = 0; i < incoming.textures.size(); ++i) {
        const fs::path image = fs::path(incoming.textures[i]).lexically_normal();
        const std::string file = image.filename().string();
        if (incoming.Embedded(i) || image.parent_path() != copy.parent_path() ||
            !file.starts_with(prefix))
            continue;
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(image, ec);
        if (ec || size > kMaxCopiedImageBytes) continue;
        std::string bytes(static_cast<size_t>(size), '\0');
        std::ifstream in(image, std::ios::binary);
        if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
            EmbeddedImageExtension(bytes).empty())
            continue;
        const std::string label = fs::path(file.substr(prefix.size())).stem().string();
        incoming.textures[i] = EmbeddedTextureName(source, label);
        incoming.embedded.resize(incoming.textures.size());
        incoming.embedded[i] =
            std::make_shared<const EmbeddedImage>(EmbeddedImage{label, std::move(bytes)});
    }
}

}  // namespace

bool RecoverDocument(EditorContext& ctx, const std::string& recoveryPath,
                     const std::string& originalName, const std::string& importedName) {
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnFileOpen [%s]", recoveryPath.c_str());
    formats::ImportedModel incoming;
    std::string error;
    if (!formats::ReadModelFile(recoveryPath, incoming, error, ctx.engine.Log_Stream())) {
        ctx.host.MessageBox("Could not load file.", kCaption, MB_ICONEXCLAMATION_);
        return false;
    }
    TakeBackCopiedImages(incoming, recoveryPath,
                         !originalName.empty() ? originalName
                                               : (!importedName.empty() ? importedName : "recovered"));
    // Save writes to the document's own file, never to the recovery copy.
    ReplaceDocument(ctx, std::move(incoming), DocumentOrigin::Recovery(originalName, importedName));
    return true;
}

void UpdateTextureMenus(EditorContext& ctx) {
    const int count = ctx.engine.Texture_Count();
    for (int s = 0; s < kTextureMenuSlots; ++s) {
        std::string label = s < count ? ctx.engine.Texture_Get_Name(s) : std::string("Not Loaded");
        if (ctx.engine.Texture_Is_Missing(s)) label += " (missing)";
        ctx.host.SetMenuText(res::ID_REMOVE_TEXTURE_1 + s, label);
        ctx.host.SetMenuText(res::ID_SET_TEXTURE_1 + s, label);
    }
}

std::string DocumentDisplayName(const EditorState& s) {
    if (!s.currentFileName.empty()) return s.currentFileName;
    if (!s.importedName.empty()) return s.importedName;
    return "Untitled";
}

std::string SuggestedFileName(const EditorState& s, const std::string& extension) {
    std::filesystem::path name = !s.currentFileName.empty()   ? s.currentFileName
                                 : !s.importedName.empty() ? s.importedName
                                                           : "Untitled";
    // Beside the document's own file; an imported name has no folder of ours.
    if (s.currentFileName.empty()) name = name.filename();
    name.replace_extension(extension);
    return name.string();
}

std::string DocumentTitle(const EditorState& s) {
    std::string title = kCaption;
    if (!s.currentFileName.empty())
        title += " - " + s.currentFileName;
    else if (!s.importedName.empty())
        title += " - " + s.importedName + " (imported)";
    if (s.Modified()) title += "*";
    return title;
}

void UpdateTitle(EditorContext& ctx) { ctx.host.SetTitle(DocumentTitle(ctx.state)); }

void MarkChangedBeyondUndo(EditorState& s) {
    s.MarkChanged();
    // No snapshot carries this number, so no Undo can make the document look saved again.
    s.savedRevision = std::numeric_limits<uint64_t>::max();
}
