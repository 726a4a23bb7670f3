#pragma once

#include "edit/editor_context.h"

// One frame of the four views, into the current GL context and framebuffer.
void repaint(EditorContext& ctx);
void drawViewport(EditorContext& ctx, int index);
void drawModelByMode(EditorContext& ctx, CKestruneModel& model, int index);
void drawPointMarkers(EditorContext& ctx, CKestruneModel& model, int index);
void drawTextureUVs(EditorContext& ctx);
