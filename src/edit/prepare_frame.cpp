#include "edit/prepare_frame.h"

#include "edit/selection.h"
#include "model/digest.h"

namespace {

// Point colours are drawing scratch in the described frame, which leaves every point white:
// the drawing no longer writes them, so they are made white here, where the model may change.
void MakeWhite(CKestruneModel& model, const Vec3& white) {
    for (MeshPoint& p : model.points)
        if (p.color.x != white.x || p.color.y != white.y || p.color.z != white.z) p.color = white;
}

void MakeTurnedCopy(EditorState& s) {
    PreparedFrame& f = s.prepared;
    f.workingDigest = ModelDigest(s.workingModel);
    Digest source;
    source.Value(f.workingDigest);
    source.Vector(s.displayRotation);
    const uint64_t from = source.Result();
    // A pan, a zoom or a hover leaves the copy as it is, unless a command touched it since.
    if (f.displayMade != 0 && from == f.displaySource &&
        ModelDigest(s.displayModel) == f.displayDigest)
        return;
    f.turned.Make(s.workingModel, s.displayRotation.y, s.displayRotation.x, s.displayModel);
    f.displaySource = from;
    f.displayDigest = ModelDigest(s.displayModel);
    ++f.displayMade;
}

}  // namespace

void ComputeExtents(EditorState& state, int index) {
    const double W = state.viewports[Window].right;
    const double H = state.viewports[Window].bottom;
    ViewportState& v = state.viewports[index];
    const float z = v.zoom;
    v.left = static_cast<float>((-W * 0.5 / 400) * z);
    v.bottom = static_cast<float>(z * (-H * 0.5 / 400));
    v.right = static_cast<float>(z * (W * 0.5 / 400));
    v.top = static_cast<float>(z * (H * 0.5 / 400));
}

void PrepareFrame(EditorState& s) {
    MakeWhite(s.workingModel, s.colourWhite);
    MakeWhite(s.displayModel, s.colourWhite);
    for (int index = TopLeft; index <= BottomRight; ++index) ComputeExtents(s, index);
    MakeTurnedCopy(s);
    updateHover(s);
}
