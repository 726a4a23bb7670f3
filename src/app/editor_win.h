#pragma once

#include "edit/editor_context.h"
#include "render/renderer.h"

// The main frame's logic: start-up steps that are not window-system work, and the routing of
// every message and command to its handler. The platform window forwards to it.
class CEditorWin {
public:
    CEditorWin(EditorState& state, CKestruneWindow& engine, FrameHost& host);

    // Frame construction after the working directory is set and before the window exists:
    // system information, log banner, state arrays, status-bar height, view defaults.
    void Construct();
    // Window creation with a current GL context: GL state, file name, state arrays.
    void OnCreate();

    void OnSize(int type, int cx, int cy);
    // One tick of the 20 ms timer. True when this tick paints: the caller then has repaint()
    // run with the GL context current (the counter is already reset).
    bool OnTimer();
    // Prepares and draws one frame into the current context (the layered path unless a test or
    // a benchmark asks for another).
    void repaint(DrawPath path = DrawPath::Layered);
    // Whether the next frame would differ from the picture on the canvas.
    bool FrameWouldChange() const { return renderer.FrameWouldChange(ctx); }
    void OnKeyDown(int virtualKey);
    void OnKeyUp(int virtualKey);
    void OnLButtonDown(int x, int y);
    void OnLButtonUp();
    void OnMouseMove(int x, int y);
    void OnRButtonUp(int x, int y);
    void OnMButtonDown(int x, int y);
    void OnMButtonUp();
    void OnMouseWheel(int x, int y, int delta);  // delta: 120 a notch, + away from the user
    void OnMouseLeave();

    // A menu or accelerator command. False when the id routes nowhere.
    bool OnCommand(int id);
    // Check mark of a command with an update handler: 0 or 1; -1 when it has none.
    int GetCheck(int id) const;
    // Whether a command with an update handler can run now: 1 or 0; -1 when it has none.
    int GetEnabled(int id) const;

    EditorContext& Context() { return ctx; }
    Renderer& Frames() { return renderer; }
    FrameCursor cursor;

    // Ticks a status-bar notice stays before the credit line comes back (five seconds).
    static constexpr int kNoticeTicks = 250;

private:
    bool RouteCommand(int id);
    EditorContext ctx;
    Renderer renderer;
    int noticeTicks = 0;
};
