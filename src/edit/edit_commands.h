/*
 * Declares the Edit menu handlers, each working through an EditorContext, and the two modal
 * dialogs they run. The host calls a dialog's OnInitDialog to fill fieldText and focusId. On OK it
 * writes the edited texts back and calls OnOK, which reads them and changes the model through the
 * EditorState reference the dialog holds.
 */
#pragma once

#include "edit/editor_context.h"
#include "edit/frame_host.h"

// The Edit menu's point and triangle commands.
void OnInfo(EditorContext& ctx);              // 104
void OnCheckMeshes(EditorContext& ctx);       // 103
void OnRemoveDuplicates(EditorContext& ctx);  // 109
void OnReverseTriangles(EditorContext& ctx);  // 110
void OnEditPoint(EditorContext& ctx);         // 105
void OnExtrudePoints(EditorContext& ctx);     // 107
void OnScalePoints(EditorContext& ctx);       // 111
void OnAddPoints(EditorContext& ctx);         // 101
void OnAddTriangles(EditorContext& ctx);      // 102

class CEditor_EditPoint : public DialogLogic {
  public:
    explicit CEditor_EditPoint(EditorState& state) : state(state) {}
    const res::DialogTemplate& Template() const override { return res::EditPointDialog(); }
    void OnInitDialog() override;
    void OnOK() override;

  private:
    // A reference to the caller's state; the handlers build the dialog on the stack, so it lives
    // only while the dialog runs.
    EditorState& state;
    int pointIndex = -1;  // the selected point, found by OnInitDialog
};

// Scales the selected points about the model origin by one factor read from its single field.
class CEditor_ScalePoints : public DialogLogic {
  public:
    explicit CEditor_ScalePoints(EditorState& state) : state(state) {}
    const res::DialogTemplate& Template() const override { return res::ScalePointsDialog(); }
    void OnInitDialog() override;
    void OnOK() override;

  private:
    EditorState& state;
};
