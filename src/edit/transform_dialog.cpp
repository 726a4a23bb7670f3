/*
 * Edit > Transform...: OnTransform shows a message when the selection would move no point, else
 * runs the dialog. The dialog opens on the last transform kept in the state, and OK reads the
 * fields back, keeps them as the new last transform and applies them.
 */
#include "edit/transform_dialog.h"

#include "edit/dialog_fields.h"
#include "edit/transform.h"
#include "model/version.h"

namespace {

// Fills the three fields from `first` with x, y and z. The ids of each vector's fields follow one
// another.
void ShowVector(DialogLogic& d, int first, const Vec3& v) {
    d.fieldText[first] = ShortNumber(v.x);
    d.fieldText[first + 1] = ShortNumber(v.y);
    d.fieldText[first + 2] = ShortNumber(v.z);
}

// A field without a finite number keeps the value it stands for when unchanged.
Vec3 ReadVector(const DialogLogic& d, int first, float unchanged) {
    float out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = ReadDialogNumber(DialogField(d, first + i)).value_or(unchanged);
    return Vec3(out[0], out[1], out[2]);
}

}  // namespace

void OnTransform(EditorContext& ctx) {
    if (TransformedPointSet(ctx.state).empty()) {
        ctx.host.MessageBox("Please select points or triangles to transform.", VX_PRODUCT_NAME,
                            MB_ICONEXCLAMATION_ | MB_OK_);
        return;
    }
    CEditor_Transform dialog(ctx.state);
    ctx.host.RunDialog(dialog);
    ctx.state.repaintTicks = 50;
}

const res::DialogTemplate& CEditor_Transform::Template() const { return res::TransformDialog(); }

void CEditor_Transform::OnInitDialog() {
    const TransformValues& last = state.lastTransform;
    ShowVector(*this, kMoveX, last.move);
    ShowVector(*this, kRotateX, last.rotate);
    ShowVector(*this, kScaleX, last.scale);
    fieldText[kPivot] = last.pivot == TransformPivot::ModelOrigin ? "1" : "0";
    focusId = kMoveX;
}

void CEditor_Transform::OnOK() {
    TransformValues v;
    v.move = ReadVector(*this, kMoveX, 0.0f);
    v.rotate = ReadVector(*this, kRotateX, 0.0f);
    // Scale falls back to 1, so a blank field leaves that axis alone. Scale X 2 with Y and Z blank
    // gives (2, 1, 1).
    v.scale = ReadVector(*this, kScaleX, 1.0f);
    v.pivot = DialogField(*this, kPivot) == "1" ? TransformPivot::ModelOrigin
                                                : TransformPivot::SelectionCentre;
    // Kept before applying, so the next dialog shows these values even when the model does not
    // change.
    state.lastTransform = v;
    ApplyTransform(state, v);
}
