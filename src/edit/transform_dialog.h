#pragma once

#include "edit/editor_context.h"
#include "edit/frame_host.h"

// Edit > Transform...: typed move, turn and scale of the selection, one undo step.
void OnTransform(EditorContext& ctx);

class CEditor_Transform : public DialogLogic {
  public:
    // Field ids: Move X/Y/Z, Rotate X/Y/Z, Scale X/Y/Z, then the pivot choice.
    static constexpr int kMoveX = 10, kRotateX = 13, kScaleX = 16, kPivot = 19;

    explicit CEditor_Transform(EditorState& state) : state(state) {}
    const res::DialogTemplate& Template() const override;
    void OnInitDialog() override;
    void OnOK() override;

  private:
    EditorState& state;
};
