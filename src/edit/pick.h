#pragma once

#include <vector>

#include "edit/editor_state.h"

// What lies under the pointer or inside a rectangle in any of the four views, from the model and
// the element states only. Positions are on the view's plane, in the units of its cursorModel.
// Hidden elements are never found.

// The visible point nearest to `at` within `radius`; the front-most of equally near ones.
// -1 when none.
int PickPoint(const EditorState& state, int view, float atX, float atY, float radius);
// The front-most visible triangle whose area holds `at`. -1 when none.
int PickTriangle(const EditorState& state, int view, float atX, float atY);
// The visible corner of triangle `t` nearest to `at`; -1 when all are hidden.
int NearestCorner(const EditorState& state, int view, int t, float atX, float atY);

// The visible points, and the visible triangles with all three corners, inside the rectangle
// with corners (x0, y0) and (x1, y1), in ascending order.
std::vector<int> PointsInRectangle(const EditorState& state, int view, float x0, float y0,
                                   float x1, float y1);
std::vector<int> TrianglesInRectangle(const EditorState& state, int view, float x0, float y0,
                                      float x1, float y1);

// How a pick or a rectangle changes the selection: it becomes what was found, or what was found
// is added or taken away.
enum class SelectOperation { Replace, Add, Remove };
// Applies `found` points or triangles to the states, keeping every highlight. Replace clears the
// other kind's selection too, so the selection is exactly what was found.
void ApplySelection(EditorState& state, SelectElements kind, const std::vector<int>& found,
                    SelectOperation op);
