/*
 * The window-side shell of the editor: CEditorWin holds one EditorContext built from the editor
 * state, the engine window, the frame host and the window's own cursor, and every handler works
 * through it. Window messages for keys and mouse pass straight on to the free input functions,
 * while OnCommand routes menu ids to the file, texture, view, mesh and edit commands and then
 * shows the counts. GetCheck and GetEnabled answer the menus from the same state. OnTimer paces
 * repaints and the undo memory notice, and repaint prepares a frame before the renderer paints it.
 */
#include "app/editor_win.h"

#include <GL/gl.h>

#include "app/document_commands.h"
#include "app/interchange_commands.h"
#include "render/renderer.h"
#include "app/texture_commands.h"
#include "app/view_commands.h"
#include "render/viewports.h"
#include "edit/edit_commands.h"
#include "edit/help_commands.h"
#include "edit/interaction.h"
#include "edit/mesh_commands.h"
#include "edit/navigation.h"
#include "edit/prepare_frame.h"
#include "edit/selection.h"
#include "edit/texture_remap.h"
#include "edit/tools.h"
#include "edit/transform_dialog.h"
#include "edit/undo.h"
#include "engine/sysinfo.h"
#include "model/log.h"
#include "model/version.h"
#include "resources/resources.h"

CEditorWin::CEditorWin(EditorState& state, CKestruneWindow& engine, FrameHost& host)
    : ctx{state, engine, host, cursor} {}

// Writes the version banner to the log, sets every point and triangle state to Normal, clears the
// drag total and display rotation, then sets the status bar height and default views.
void CEditorWin::Construct() {
    EditorState& s = ctx.state;
    std::FILE* log = ctx.engine.Log_Stream();
    s.osName = Get_OS_Name();
    const std::string rule(70, '-');
    Log_Write(log, 0, 0, "%s", rule.c_str());
    Log_Write(log, 0, 0, VX_PRODUCT_NAME " (version %.2f)", VX_VERSION_NUMBER);
    Log_Write(log, 0, 0, "... using Kestrune Engine (version %s)", Get_Engine_Version().c_str());
    Log_Write(log, 0, 0, "%s", rule.c_str());
    std::fill(s.pointState.begin(), s.pointState.end(), Normal);
    std::fill(s.triangleState.begin(), s.triangleState.end(), Normal);
    cursor.dragTotal = Vec3();
    s.displayRotation = Vec3();
    // OnSize subtracts this height from the client height it logs, so it must be set before the
    // first size message.
    s.statusBarHeight = IsVistaOr7(s.osName) ? 20 : 17;
    SetDefaultViews(s);
}

// GL_Init runs first, ahead of any drawing. The file name is cleared so the first Save asks for a
// file.
void CEditorWin::OnCreate() {
    ctx.engine.GL_Init();
    ctx.state.currentFileName.clear();
    std::fill(ctx.state.pointState.begin(), ctx.state.pointState.end(), Normal);
    std::fill(ctx.state.triangleState.begin(), ctx.state.triangleState.end(), Normal);
}

void CEditorWin::OnSize(int /*type*/, int cx, int cy) {
    EditorState& s = ctx.state;
    UpdateWindowRecord(s, cx, cy);
    FrameOnSize(s);
    Log_Write(ctx.engine.Log_Stream(), 0, 1, "OnSize [%i, %i]", cx, cy - s.statusBarHeight);
}

// Returns true once every 51 calls. With repaintTicks at 0, calls 1 to 50 raise it to 50, call 51
// returns true and resets it to 0.
bool CEditorWin::OnTimer() {
    EditorState& s = ctx.state;
    bool paint = false;
    if (s.repaintTicks < 50) {
        ++s.repaintTicks;
    } else {
        paint = true;
        s.repaintTicks = 0;
    }
    // These held counters lose one per tick and stop at zero rather than going negative.
    s.ctrlHeldTicks = std::max(0, s.ctrlHeldTicks - 1);
    s.shiftHeldTicks = std::max(0, s.shiftHeldTicks - 1);
    // Steps dropped to keep the history within its memory limit: say so where the mouse-move
    // texts do not overwrite it at once.
    if (s.undo.droppedForMemory > 0) {
        // Resetting droppedForMemory shows each drop once, and noticeTicks starts the countdown
        // that later puts res::String(3) back into pane 2.
        ctx.host.SetPaneText(2, UndoMemoryNotice(s.undo.droppedForMemory));
        s.undo.droppedForMemory = 0;
        noticeTicks = kNoticeTicks;
    } else if (noticeTicks > 0 && --noticeTicks == 0) {
        // The notice has been read by now; the pane's own text comes back.
        ctx.host.SetPaneText(2, std::string(res::String(3)));
    }
    return paint;
}

// Returns before PrepareFrame as well, so no frame data is built for an empty drawing area.
void CEditorWin::repaint(DrawPath path) {
    // Nothing is drawn, nor made for drawing, while the drawing area is empty.
    if (DrawingAreaEmpty(ctx.state)) return;
    PrepareFrame(ctx.state);
    renderer.Paint(ctx, path);
}

// Each input handler passes the shared context to the global function of the same name.
void CEditorWin::OnKeyDown(int virtualKey) { ::OnKeyDown(ctx, virtualKey); }
void CEditorWin::OnKeyUp(int virtualKey) { ::OnKeyUp(ctx, virtualKey); }
void CEditorWin::OnLButtonDown(int x, int y) { ::OnLButtonDown(ctx, x, y); }
void CEditorWin::OnLButtonUp() { ::OnLButtonUp(ctx); }
void CEditorWin::OnMouseMove(int x, int y) { ::OnMouseMove(ctx, x, y); }
void CEditorWin::OnRButtonUp(int x, int y) { ::OnRButtonUp(ctx, x, y); }
void CEditorWin::OnMButtonDown(int x, int y) { ::OnMButtonDown(ctx, x, y); }
void CEditorWin::OnMButtonUp() { ::OnMButtonUp(ctx); }
void CEditorWin::OnMouseWheel(int x, int y, int delta) { ::OnMouseWheel(ctx, x, y, delta); }
void CEditorWin::OnMouseLeave() { ::OnMouseLeave(ctx); }

bool CEditorWin::OnCommand(int id) {
    // The information pane shows the counts after the command, not those of the last move.
    const bool routed = RouteCommand(id);
    if (routed) ShowCounts(ctx);
    return routed;
}

// Order matters here. The texture slot ranges are checked first, then view and mesh commands, and
// only then the switch. For example, ID_SET_TEXTURE_1 + 2 calls OnTextureSet with slot 2. Returns
// false only for ids no route knows.
bool CEditorWin::RouteCommand(int id) {
    using namespace res;
    EditorState& s = ctx.state;
    if (id >= ID_SET_TEXTURE_1 && id < ID_SET_TEXTURE_1 + kTextureMenuSlots) {
        OnTextureSet(ctx, id - ID_SET_TEXTURE_1);
        return true;
    }
    if (id >= ID_REMOVE_TEXTURE_1 && id < ID_REMOVE_TEXTURE_1 + kTextureMenuSlots) {
        OnTextureRemove(ctx, id - ID_REMOVE_TEXTURE_1);
        return true;
    }
    if (OnViewCommand(s, id)) return true;
    if (OnMeshCommand(ctx, id)) return true;
    // Commands that replace or end the document ask before unsaved changes go.
    const bool discards = id == ID_FILE_NEW || id == ID_FILE_OPEN || id == ID_FILE_IMPORT;
    // A declined discard still returns true, so the command counts as handled and nothing else
    // routes it.
    if (discards && !ConfirmDiscard(ctx)) return true;
    switch (id) {
        case ID_FILE_NEW: OnFileNew(ctx); return true;
        case ID_FILE_OPEN: OnFileOpen(ctx); return true;
        case ID_FILE_SAVE: OnFileSave(ctx); return true;
        case ID_FILE_SAVE_AS: OnFileSaveAs(ctx); return true;
        case ID_FILE_IMPORT: OnFileImport(ctx); return true;
        case ID_FILE_EXPORT: OnFileExport(ctx); return true;
        // Exit closes the window only after ConfirmDiscard allows it. A cancelled or failed save
        // keeps the editor open.
        case ID_EXIT:
            if (ConfirmDiscard(ctx)) ctx.host.Close();
            return true;
        case ID_HIDE: HideSelected(s); return true;
        case ID_UNHIDE_ALL: UnhideAll(s); return true;
        case ID_SELECT_ALL: SelectAll(s); return true;
        case ID_SELECT_NONE: SelectNone(s); return true;
        case ID_INVERT_SELECTION: InvertSelection(s); return true;
        case ID_DELETE: OnDeleteSelection(ctx); return true;
        case ID_FRAME_ALL: FrameAll(s); return true;
        case ID_FRAME_SELECTED: FrameSelected(s); return true;
        case ID_HELP_KEYS: OnHelpKeys(ctx); return true;
        case ID_ABOUT: OnAbout(ctx); return true;
        case ID_UNDO: Undo(s); return true;
        case ID_REDO: Redo(s); return true;
        case ID_INFO: OnInfo(ctx); return true;
        case ID_CHECK_MESHES: OnCheckMeshes(ctx); return true;
        case ID_REMOVE_DUPLICATES: OnRemoveDuplicates(ctx); return true;
        case ID_REVERSE_TRIANGLES: OnReverseTriangles(ctx); return true;
        case ID_EDIT_POINT: OnEditPoint(ctx); return true;
        case ID_EXTRUDE_POINTS: OnExtrudePoints(ctx); return true;
        case ID_SCALE_POINTS: OnScalePoints(ctx); return true;
        case ID_TRANSFORM: OnTransform(ctx); return true;
        case ID_TOOL_SELECT: SetTool(s, Tool::Select); return true;
        case ID_TOOL_MOVE: SetTool(s, Tool::Move); return true;
        case ID_TOOL_ROTATE: SetTool(s, Tool::Rotate); return true;
        case ID_TOOL_SCALE: SetTool(s, Tool::Scale); return true;
        case ID_ELEMENTS_POINTS: s.selectElements = SelectElements::Points; return true;
        case ID_ELEMENTS_TRIANGLES: s.selectElements = SelectElements::Triangles; return true;
        case ID_PIVOT_CENTRE: s.toolPivot = TransformPivot::SelectionCentre; return true;
        case ID_PIVOT_ORIGIN: s.toolPivot = TransformPivot::ModelOrigin; return true;
        case ID_ADD_POINTS: OnAddPoints(ctx); return true;
        case ID_ADD_TRIANGLES: OnAddTriangles(ctx); return true;
        case ID_EDIT_TEXTURE: ToggleEditTexture(ctx); return true;
        case ID_LOAD_TEXTURE: OnTextureLoad(ctx); return true;
        // All four remap ids share one handler, which receives the id to choose the mapping.
        case ID_REMAP_SIDE:
        case ID_REMAP_XY:
        case ID_REMAP_XZ:
        case ID_REMAP_YZ: OnRemapTexture(ctx, id); return true;
        default: return false;
    }
}

// Returns 1 for a checked item and 0 otherwise. Tool items compare ActiveToolName with the tool's
// name, and ids not listed here go to ViewCommandCheck.
int CEditorWin::GetCheck(int id) const {
    using namespace res;
    const EditorState& s = ctx.state;
    switch (id) {
        case ID_CHECK_MESHES: return s.checkMeshesMode != 0 ? 1 : 0;
        case ID_ADD_POINTS: return s.addPointsMode != 0 ? 1 : 0;
        case ID_ADD_TRIANGLES: return s.addTrianglesMode != 0 ? 1 : 0;
        case ID_EDIT_TEXTURE: return s.editTextureMode != 0 ? 1 : 0;
        case ID_TOOL_SELECT: return ActiveToolName(s) == "Select" ? 1 : 0;
        case ID_TOOL_MOVE: return ActiveToolName(s) == "Move" ? 1 : 0;
        case ID_TOOL_ROTATE: return ActiveToolName(s) == "Rotate" ? 1 : 0;
        case ID_TOOL_SCALE: return ActiveToolName(s) == "Scale" ? 1 : 0;
        case ID_ELEMENTS_POINTS: return s.selectElements == SelectElements::Points ? 1 : 0;
        case ID_ELEMENTS_TRIANGLES: return s.selectElements == SelectElements::Triangles ? 1 : 0;
        case ID_PIVOT_CENTRE: return s.toolPivot == TransformPivot::SelectionCentre ? 1 : 0;
        case ID_PIVOT_ORIGIN: return s.toolPivot == TransformPivot::ModelOrigin ? 1 : 0;
        default: return ViewCommandCheck(s, id);
    }
}

// Only Undo and Redo get 1 or 0 from the history. Every other id gets -1.
int CEditorWin::GetEnabled(int id) const {
    using namespace res;
    switch (id) {
        case ID_UNDO: return CanUndo(ctx.state.undo) ? 1 : 0;
        case ID_REDO: return CanRedo(ctx.state.undo) ? 1 : 0;
        default: return -1;
    }
}
