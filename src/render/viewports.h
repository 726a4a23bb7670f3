#pragma once

#include "edit/editor_state.h"

struct ViewRect {
    int x0, y0, x1, y1;  // GL window coordinates, y up from the bottom of the client area
};

// Start-up defaults of the four views.
void SetDefaultViews(EditorState& state);
// The Window record and the drawing area after a resize (no GL work).
void UpdateWindowRecord(EditorState& state, int cx, int cy);
ViewRect ViewRectangle(const EditorState& state, int index);
// The same rectangle on the GL canvas, which covers only the drawing area above the status bar
// (client y = statusBarHeight is the canvas's bottom edge).
ViewRect CanvasRectangle(const EditorState& state, int index);
// True while the drawing area has no pixels (minimised or tiny window): nothing is drawn then.
bool DrawingAreaEmpty(const EditorState& state);
// Clears colour and depth of the whole canvas with the current clear colour; the platform calls
// it from its resize handler with the GL context current.
void ClearSurface();
// Teal clear of the view's rectangle (unless `clear` is false: ClearViews did it), GL viewport
// and the projection of the extents PrepareFrame computed.
void layoutViewport(const EditorState& state, int index, bool clear = true);
// What layoutViewport's clears of all four views leave, in one clear where the views together
// cover the canvas: teal in each view's rectangle, depth cleared, the gaps between them dark.
// Software GL draws a scissored clear as a quad, four of which cost as much as a view's edges.
// False, with nothing done, on a multisampled canvas, whose gap pixels are left to the views'
// own clears exactly as before.
bool ClearViews(const EditorState& state);
// Pan and zoom of the four views, the drag total and the display rotation back to the defaults.
void resetViews(EditorState& state, FrameCursor& cursor);
bool IsVistaOr7(const std::string& osName);
