#pragma once

#include <vector>

#include "edit/editor_state.h"

// Moving, turning and scaling the selection by numbers: what Transform... and the Rotate and
// Scale tools do to the model. The selection here is the selected points and the corners of the
// selected triangles.

// The points a transform moves, ascending.
std::vector<int> TransformedPointSet(const EditorState& state);
// The centre of the bounding box of those points; the origin when there are none.
Vec3 SelectionCentre(const EditorState& state);
Vec3 PivotPoint(const EditorState& state, TransformPivot pivot);

// Where `p` goes: scaled about `pivot`, turned about X, then Y, then Z through the pivot
// (degrees, by the right-hand rule), then moved.
Vec3 TransformedPosition(const Vec3& p, const TransformValues& values, const Vec3& pivot);
// `p` turned by `degrees` about the line through `pivot` along `axis` (any length but zero),
// by the right-hand rule.
Vec3 RotatedAboutAxis(const Vec3& p, const Vec3& pivot, const Vec3& axis, double degrees);

// Sets the points of `indices` to `positions` (same length) in both models as one undo step,
// reversing the triangles whose corners are all among them when `mirrored`. Nothing, and no
// step, when no position changes and nothing is mirrored. True when the model changed.
bool SetPointsAsOneStep(EditorState& state, const std::vector<int>& indices,
                        const std::vector<Vec3>& positions, bool mirrored);

// Transform... on the selection. A scale that is negative on an odd number of axes turns the
// affected triangles round, so faces keep pointing out. True when the model changed.
bool ApplyTransform(EditorState& state, const TransformValues& values);
// Turns the selection about the line through `pivot` along `axis`. True when the model changed.
bool RotateSelection(EditorState& state, const Vec3& pivot, const Vec3& axis, double degrees);
