#pragma once

#include "edit/editor_state.h"

// How each of the four views shows the model: a model point's place on the view's plane, in the
// same units as the view's cursorModel, and the direction the view looks along.

// (right, up, towards the viewer) of model point `p` in view `view`; the plane part compares
// with the view's cursorModel. The 3D view shows the model turned by displayRotation, as its
// display copy does.
Vec3 ViewPlanePoint(const EditorState& state, int view, const Vec3& p);
// The model direction that points out of the screen of view `view` (right x up on the screen):
// a turn about it by a positive angle turns counter-clockwise on the screen.
Vec3 ViewAxis(const EditorState& state, int view);
// The model direction of a step of (dx, dy) along the screen's right and up in view `view`.
Vec3 ViewPlaneStep(const EditorState& state, int view, float dx, float dy);
