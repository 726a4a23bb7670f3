#include "app/renderer.h"

// Placeholder bodies; replaced by the real implementation.
void repaint(EditorContext&) {}
void drawViewport(EditorContext&, int) {}
void drawModelByMode(EditorContext&, CKestruneModel&, int) {}
void drawPointMarkers(EditorContext&, CKestruneModel&, int) {}
void drawTextureUVs(EditorContext&) {}
