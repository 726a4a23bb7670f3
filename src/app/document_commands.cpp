#include "app/document_commands.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/interchange_commands.h"
#include "app/renderer.h"
#include "app/texture_commands.h"
#include "app/viewports.h"
#include "edit/texture_remap.h"
#include "formats/formats.h"
#include "model/log.h"
#include "model/version.h"
#include "resources/resources.h"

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

// Answers the loader's texture requests without touching the texture table, so a trial load can
// find out whether a file reads at all before anything of the open document is given up.
class TrialServices : public ModelServices {
  public:
    explicit TrialServices(std::FILE* log) : log(log) {}
    int Texture_Load(const std::string& path, int) override {
        auto [it, added] = slotByName.emplace(path, Texture_Count());
        if (added) names.push_back(path);
        return it->second;
    }
    std::string Texture_Get_Name(int index) override {
        return index >= 0 && index < Texture_Count() ? names[static_cast<size_t>(index)]
                                                     : std::string();
    }
    int Texture_Count() const override { return static_cast<int>(names.size()); }
    std::FILE* Log_Stream() const override { return log; }

  private:
    std::FILE* log;
    std::vector<std::string> names;
    std::unordered_map<std::string, int> slotByName;  // a file may name very many textures
};

void EmptyModels(EditorState& s) {
    s.workingModel.Point_Set_Count(0);
    s.displayModel.Point_Set_Count(0);
    s.workingModel.Triangle_Set_Count(0);
    s.displayModel.Triangle_Set_Count(0);
}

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

bool SaveWorkingModel(EditorContext& ctx) {
    EditorState& s = ctx.state;
    if (!s.workingModel.File_Save(s.currentFileName, ctx.engine)) {
        ctx.host.MessageBox("Could not save file.", kCaption, MB_ICONEXCLAMATION_);
        return false;
    }
    s.MarkSaved();
    UpdateTitle(ctx);
    ctx.host.NoteRecentFile(s.currentFileName);
    return true;
}

}  // namespace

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

void ResetTextureMenus(EditorContext& ctx) {
    for (int i = 0; i < 5; ++i) {
        ctx.host.SetMenuText(res::ID_REMOVE_TEXTURE_1 + i, "Not Loaded");
        ctx.host.SetMenuText(res::ID_SET_TEXTURE_1 + i, "Not Loaded");
    }
}

void OnFileNew(EditorContext& ctx) {
    EditorState& s = ctx.state;
    EmptyDocument(ctx);
    // A new document has no file yet: Save must ask for one rather than overwrite the last file.
    s.currentFileName.clear();
    s.importedName.clear();
    s.MarkChanged();
    s.MarkSaved();
    UpdateTitle(ctx);
}

void OnFileOpen(EditorContext& ctx) {
    std::optional<std::string> chosen = ctx.host.FileDialog(ModelDialogSpec(false));
    if (!chosen) return;
    OpenDocument(ctx, *chosen);
}

// Model files of the editor's own kind open as documents; every other format the importers read
// is imported. A name they do not know is tried as a model file.
bool OpenAnyFile(EditorContext& ctx, const std::string& path) {
    if (formats::Extension(path) != "dat" && formats::CanRead(path)) return ImportFile(ctx, path);
    return OpenDocument(ctx, path);
}

void EmptyDocument(EditorContext& ctx) {
    EditorState& s = ctx.state;
    EmptyModels(s);
    ForgetKeptBuffers(s);
    LeaveEditTexture(ctx);
    ctx.engine.Texture_Remove_All();
    ResetTextureMenus(ctx);
    // Elements of the next document start Normal, not with the old states, and corners picked
    // in the old document make no triangle in the next one.
    std::fill(s.pointState.begin(), s.pointState.end(), Normal);
    std::fill(s.triangleState.begin(), s.triangleState.end(), Normal);
    s.pendingCornerCount = 0;
}

namespace {

// Open without its dialog. `noteRecent`: whether the file joins the recent files.
bool LoadDocument(EditorContext& ctx, const std::string& name, bool noteRecent) {
    EditorState& s = ctx.state;
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnFileOpen [%s]", name.c_str());

    // Read the file once on the side first; a file that does not load leaves the open document,
    // its name, title, textures and views exactly as they were.
    {
        TrialServices trial(ctx.engine.Log_Stream());
        CKestruneModel probe;
        if (!probe.File_Load(name, trial)) {
            ctx.host.MessageBox("Could not load file.", kCaption, MB_ICONEXCLAMATION_);
            return false;
        }
    }

    s.currentFileName = name;
    s.importedName.clear();
    UpdateTitle(ctx);
    EmptyDocument(ctx);

    bool loaded = true;
    if (!s.workingModel.File_Load(name, ctx.engine)) {
        // The file changed between the trial and now. The old document is already gone; keep
        // the failed name out of the title so a later Save cannot write an empty model over it.
        s.currentFileName.clear();
        loaded = false;
    } else if (!s.displayModel.File_Load(name, ctx.engine)) {
        s.displayModel.Copy_From(s.workingModel);
    }
    s.MarkChanged();
    s.MarkSaved();
    UpdateTitle(ctx);
    if (!loaded)
        ctx.host.MessageBox("Could not load file.", kCaption, MB_ICONEXCLAMATION_);
    else if (noteRecent)
        ctx.host.NoteRecentFile(name);
    s.GrowStates();
    UpdateTextureMenus(ctx);
    resetViews(s, ctx.cursor);
    return loaded;
}

}  // namespace

bool OpenDocument(EditorContext& ctx, const std::string& name) {
    return LoadDocument(ctx, name, true);
}

bool RecoverDocument(EditorContext& ctx, const std::string& recoveryPath,
                     const std::string& originalName, const std::string& importedName) {
    EditorState& s = ctx.state;
    if (!LoadDocument(ctx, recoveryPath, false)) return false;
    // Save writes to the document's own file, never to the recovery copy.
    s.currentFileName = originalName;
    s.importedName = originalName.empty() ? importedName : std::string();
    MarkChangedBeyondUndo(s);
    UpdateTitle(ctx);
    return true;
}

std::string DocumentDisplayName(const EditorState& s) {
    if (!s.currentFileName.empty()) return s.currentFileName;
    if (!s.importedName.empty()) return s.importedName;
    return "Untitled";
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

void MarkChangedBeyondUndo(EditorState& s) {
    s.MarkChanged();
    // No snapshot carries this number, so no Undo can make the document look saved again.
    s.savedRevision = std::numeric_limits<uint64_t>::max();
}

void OnFileSave(EditorContext& ctx) {
    EditorState& s = ctx.state;
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnFileSave [%s]", s.currentFileName.c_str());
    if (s.currentFileName.empty()) {
        OnFileSaveAs(ctx);
        return;
    }
    SaveWorkingModel(ctx);
}

void OnFileSaveAs(EditorContext& ctx) {
    EditorState& s = ctx.state;
    std::optional<std::string> chosen = ctx.host.FileDialog(ModelDialogSpec(true));
    if (!chosen) return;
    s.currentFileName = *chosen;
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnFileSaveAs [%s]", s.currentFileName.c_str());
    s.importedName.clear();
    UpdateTitle(ctx);
    SaveWorkingModel(ctx);
}
