/*
 * Builds change detectors over what a frame is drawn from. Each function feeds values and byte
 * ranges into one Digest in a fixed order and returns its Result. FrameDigestFrom covers the whole
 * picture, and KeptInputsDigest covers only what the kept GL buffers are built from.
 * ComputeLayerInputs splits the per-frame inputs into a common part and a bottom-right display
 * part, which ViewLayerKey combines with one view's own settings into a picture key. The working
 * model enters each function as a digest the caller passes in, so that one model digest can serve
 * several of them.
 */
#include "render/frame_digest.h"

#include <algorithm>

namespace {

// The texture table as drawing sees it: names and GL objects (a reload makes a new object).
void TextureTable(Digest& d, CKestruneWindow& engine) {
    // Each name's length goes in before its bytes, so the boundaries between names count: names
    // "ab" and "c" digest differently from "a" and "bc".
    const int textures = engine.Texture_Count();
    d.Value(textures);
    for (int i = 0; i < textures; ++i) {
        const std::string name = engine.Texture_Get_Name(i);
        d.Value(name.size());
        d.Bytes(name.data(), name.size());
        d.Value(engine.Texture_Get_Data(i));
    }
}

// The window's extent, the status bar and the OS name, with the name's length fed first for the
// same reason as the texture names.
void Canvas(Digest& d, const EditorState& s) {
    d.Value(s.viewports[Window].right);
    d.Value(s.viewports[Window].bottom);
    d.Value(s.statusBarHeight);
    d.Value(s.osName.size());
    d.Bytes(s.osName.data(), s.osName.size());
}

}  // namespace

uint64_t FrameDigestFrom(const FrameDescription& ctx, uint64_t workingDigest) {
    const EditorState& s = ctx.state;
    Digest d;
    d.Value(workingDigest);
    const CKestruneModel& m = s.workingModel;
    // Only the states of elements the model has are hashed. A state vector shorter than the model
    // contributes only its own length, and entries past the model's size are left out.
    const size_t points = std::min(m.points.size(), s.pointState.size());
    const size_t triangles = std::min(m.triangles.size(), s.triangleState.size());
    d.Bytes(s.pointState.data(), points * sizeof(int32_t));
    d.Bytes(s.triangleState.data(), triangles * sizeof(int32_t));
    for (const ViewportState& v : s.viewports) {
        d.Value(v.showPoints);
        d.Value(v.showTriangles);
        d.Value(v.zoom);
        d.Value(v.left);
        d.Value(v.bottom);
        d.Value(v.right);
        d.Value(v.top);
        d.Vector(v.cursorView);
        d.Vector(v.cursorModel);
        d.Vector(v.pan);
        d.Vector(v.rotation);
        d.Value(v.renderMode);
    }
    d.Vector(s.displayRotation);
    d.Value(s.rectSelecting);
    d.Vector(s.rectCornerA);
    d.Vector(s.rectCornerB);
    // The drag's view enters only for an active rectangle drag; otherwise -1 is fed, whatever view
    // the idle drag record holds.
    d.Value(s.toolDrag.active && s.toolDrag.rectangle ? s.toolDrag.view : -1);
    d.Vector(s.toolDrag.rectA);
    d.Vector(s.toolDrag.rectB);
    d.Value(s.checkMeshesMode);
    d.Value(s.checkedGroup);
    d.Value(s.editTextureMode);
    d.Value(s.statusBarHeight);
    d.Bytes(s.osName.data(), s.osName.size());
    // The texture table: a load resets the current texture, a removal changes the count.
    TextureTable(d, ctx.engine);
    d.Value(ctx.engine.Texture_Get_Current());
    return d.Result();
}

uint64_t FrameDigest(const FrameDescription& ctx) {
    // Computes the model digest itself; a caller that already has one uses FrameDigestFrom and
    // avoids hashing the model twice.
    return FrameDigestFrom(ctx, ModelDigest(ctx.state.workingModel));
}

uint64_t KeptInputsDigest(const EditorState& s, uint64_t workingDigest) {
    Digest d;
    d.Value(workingDigest);
    const CKestruneModel& m = s.workingModel;
    const size_t points = std::min(m.points.size(), s.pointState.size());
    const size_t triangles = std::min(m.triangles.size(), s.triangleState.size());
    // The counts go in ahead of the states, so the split between point and triangle bytes is part
    // of the digest: 3 point states and 2 triangle states do not match 2 and 3 with the same
    // bytes.
    d.Value(points);
    d.Bytes(s.pointState.data(), points * sizeof(int32_t));
    d.Value(triangles);
    d.Bytes(s.triangleState.data(), triangles * sizeof(int32_t));
    d.Value(s.checkMeshesMode);
    d.Value(s.checkedGroup);
    return d.Result();
}

LayerInputs ComputeLayerInputs(const FrameDescription& ctx, uint64_t workingDigest) {
    const EditorState& s = ctx.state;
    Digest d;
    d.Value(workingDigest);
    Canvas(d, s);
    d.Value(s.editTextureMode);
    d.Value(s.checkMeshesMode);
    d.Value(s.checkedGroup);
    // Which triangles are hidden and which selected (tinted): the element states the model
    // drawing reads. The hover is left to the markers.
    const size_t triangles = std::min(s.workingModel.triangles.size(), s.triangleState.size());
    // Hidden triangles feed their index and selected ones its complement, so hidden triangle 3
    // (feeding 3) and selected triangle 3 (feeding ~3) differ. Other states feed nothing, so a
    // change among them leaves this key alone.
    for (size_t k = 0; k < triangles; ++k) {
        const int32_t state = s.triangleState[k];
        if (state == Hidden)
            d.Value(k);
        else if (IsSelected(state))
            d.Value(~k);
    }
    // The count follows the loop, so the same marked indexes over a different number of triangles
    // still differ.
    d.Value(triangles);
    TextureTable(d, ctx.engine);
    LayerInputs inputs;
    inputs.common = d.Result();
    // What the turned copy is made from: the given digest stands for the working model, so a
    // shape key leaves the points' positions out of the bottom-right view's key too.
    Digest shown;
    // Only the model digest and the display rotation: nothing else reaches the turned copy.
    shown.Value(workingDigest);
    shown.Vector(s.displayRotation);
    inputs.display = shown.Result();
    return inputs;
}

// The topology digest, both element counts and the pivot; no point positions are read.
uint64_t ShapeDigest(uint64_t topology, const CKestruneModel& model) {
    Digest d;
    d.Value(topology);
    d.Value(model.points.size());
    d.Value(model.triangles.size());
    d.Vector(model.pivot);
    return d.Result();
}

// The index makes equal settings in two views give different keys. Only the bottom-right view adds
// the display part. The cursor and the view extents are not fed here, unlike FrameDigestFrom.
uint64_t ViewLayerKey(const FrameDescription& ctx, const LayerInputs& inputs, int index) {
    const ViewportState& v = ctx.state.viewports[index];
    Digest d;
    d.Value(inputs.common);
    d.Value(index);
    if (index == BottomRight) d.Value(inputs.display);
    d.Value(v.showPoints);
    d.Value(v.showTriangles);
    d.Value(v.zoom);
    d.Vector(v.pan);
    d.Vector(v.rotation);
    d.Value(v.renderMode);
    return d.Result();
}
