#include "app/texture_commands.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app/document.h"
#include "edit/undo.h"
#include "model/log.h"
#include "model/version.h"
#include "resources/resources.h"

namespace {

void SetTriangleTexture(EditorState& s, size_t t, int texture) {
    s.workingModel.triangles[t].texture = texture;
    if (t < s.displayModel.triangles.size()) s.displayModel.triangles[t].texture = texture;
}

}  // namespace

void OnTextureLoad(EditorContext& ctx) {
    if (ctx.engine.Texture_Count() >= kTextureMenuSlots) return;
    FileDialogSpec spec;
    spec.filters = {
        {"Graphic Files (*.bmp; *.gif; *.jpg; *.png; *.tga)", "*.bmp; *.gif; *.jpg; *.png; *.tga"},
        {"All Files (*.*)", "* *"}};
    spec.fileMustExist = true;
    std::optional<std::string> chosen = ctx.host.FileDialog(spec);
    if (!chosen) return;
    LoadTextureFile(ctx, *chosen);
}

void LoadTextureFile(EditorContext& ctx, const std::string& path) {
    if (ctx.engine.Texture_Count() >= kTextureMenuSlots) return;
    // A model file lists one name a line: a name with a line end in it could never be saved.
    if (path.find_first_of("\r\n") != std::string::npos) {
        ctx.host.MessageBox(
            "This texture cannot be used: its file name contains a line break. Rename the file and "
            "load it again.",
            VX_PRODUCT_NAME, MB_ICONEXCLAMATION_);
        return;
    }
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnTextureLoad [%s]", path.c_str());
    // A failure leaves only its log records; the labels show the table as it is.
    const int before = ctx.engine.Texture_Count();
    ctx.engine.Texture_Load(path, -1);
    // Save lists the names.
    if (ctx.engine.Texture_Count() != before) MarkChangedBeyondUndo(ctx.state);
    UpdateTextureMenus(ctx);
}

void OnTextureSet(EditorContext& ctx, int slot) {
    EditorState& s = ctx.state;
    const size_t n = std::min(s.workingModel.triangles.size(), s.triangleState.size());
    const auto changes = [&](size_t t) {
        return IsSelected(s.triangleState[t]) && s.workingModel.triangles[t].texture != slot;
    };
    size_t first = 0;
    while (first < n && !changes(first)) ++first;
    // Nothing to assign is no step: Undo must not seem to do nothing.
    if (first == n) return;
    PushUndoSnapshot(s);
    for (size_t t = first; t < n; ++t)
        if (IsSelected(s.triangleState[t])) SetTriangleTexture(s, t, slot);
    s.MarkChanged();
}

void OnTextureRemove(EditorContext& ctx, int slot) {
    EditorState& s = ctx.state;
    if (slot < 0 || slot >= ctx.engine.Texture_Count()) return;
    ctx.engine.Texture_Remove(slot);
    for (size_t t = 0; t < s.workingModel.triangles.size(); ++t) {
        const int texture = s.workingModel.triangles[t].texture;
        if (texture == slot)
            SetTriangleTexture(s, t, -1);
        else if (texture > slot)
            SetTriangleTexture(s, t, texture - 1);  // close the gap the table closed
    }
    MarkChangedBeyondUndo(s);  // Save lists the names
    UpdateTextureMenus(ctx);
}
