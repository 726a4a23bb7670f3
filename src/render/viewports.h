#pragma once

#include "edit/editor_state.h"

struct ViewRect {
    int x0, y0, x1, y1;  // GL window coordinates, y up from the bottom of the client area
};

// Start-up defaults of the four views.
void SetDefaultViews(EditorState& state);
// The Window record and the drawing area after a resize (no GL work).
void UpdateWindowRecord(EditorState& state, int cx, int cy);
// Projection extents of view `index` from its zoom and the Window record.
void ComputeExtents(EditorState& state, int index);
ViewRect ViewRectangle(const EditorState& state, int index);
// The same rectangle on the GL canvas, which covers only the drawing area above the status bar
// (client y = statusBarHeight is the canvas's bottom edge).
ViewRect CanvasRectangle(const EditorState& state, int index);
// True while the drawing area has no pixels (minimised or tiny window): nothing is drawn then.
bool DrawingAreaEmpty(const EditorState& state);
// Clears colour and depth of the whole canvas with the current clear colour; the platform calls
// it from its resize handler with the GL context current.
void ClearSurface();
// Extents, teal clear of the view's rectangle, GL viewport and projection.
void layoutViewport(EditorState& state, int index);
// Pan and zoom of the four views, the drag total and the display rotation back to the defaults.
void resetViews(EditorState& state, FrameCursor& cursor);
bool IsVistaOr7(const std::string& osName);
