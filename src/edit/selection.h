#pragma once

#include "edit/editor_state.h"

// Once per frame, after the display copy is rebuilt: rectangle and cursor into element states.
void updateHover(EditorState& state);

struct ToggleResult {
    bool changed = false;
    int highestSelectedPoint = -1;  // highest point index that became SelectedHighlighted
};
// Click toggle: Highlighted <-> SelectedHighlighted, triangles first, then points.
ToggleResult ClickToggle(EditorState& state);
// Every non-hidden point (and triangle, when asked) below the count becomes Normal.
void ClearStates(EditorState& state, bool triangles);

void HideSelected(EditorState& state);  // command 108
void UnhideAll(EditorState& state);     // command 113
// Every point and triangle that is not hidden: selected, not selected, or the other way round.
// Selection is no change to the model: no undo step, no modified marker.
void SelectAll(EditorState& state);
void SelectNone(EditorState& state);
void InvertSelection(EditorState& state);

// Removal that keeps the state entries attached to their elements, on both models.
void RemovePoint(EditorState& state, int p);
void RemoveTriangle(EditorState& state, int t);
// Removes every selected point (with the triangles that use them), then every selected
// triangle, in one linear pass; same result as removing them one at a time from the top down.
void DeleteSelection(EditorState& state);
