/*
 * Viewport functions whose bodies change nothing, with an all-zero rectangle, plus a test on an
 * operating system name.
 */
#include "app/viewports.h"

// Placeholder bodies; replaced by the real implementation.
void SetDefaultViews(EditorState&) {}
void UpdateWindowRecord(EditorState&, int, int) {}
void ComputeExtents(EditorState&, int) {}
ViewRect ViewRectangle(const EditorState&, int) { return {0, 0, 0, 0}; }
void layoutViewport(EditorState&, int) {}
void resetViews(EditorState&, FrameCursor&) {}
// Case-sensitive substring test, so the text may appear anywhere in osName.
bool IsVistaOr7(const std::string& osName) {
    return osName.find("Vista") != std::string::npos || osName.find("Windows_7") != std::string::npos;
}
