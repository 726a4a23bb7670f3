#pragma once

#include <string>

#include "edit/editor_context.h"

// The left button's tools in the four views. Move (and Add Points, Add Triangles, Edit Texture's
// view) is the described handling in interaction.cpp; Select, Rotate and Scale are here.

// Makes `tool` the active one; Add Points and Add Triangles go off, as only one tool is active.
void SetTool(EditorState& state, Tool tool);
// The tool's name as the mode pane and the toolbar show it ("Move"; "Add Points" while that mode
// is on).
std::string ActiveToolName(const EditorState& state);
// Whether a press in `view` belongs to the Select, Rotate or Scale tool.
bool ToolTakesPress(const EditorState& state, int view);

void ToolPress(EditorContext& ctx, int view);
// One move of the drag; returns the information pane's text.
std::string ToolDragStep(EditorContext& ctx);
void ToolRelease(EditorContext& ctx);
