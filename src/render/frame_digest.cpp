#include "render/frame_digest.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

// Raw bytes are hashed only where the records have no padding.
static_assert(sizeof(Vec3) == 12);  // three floats
static_assert(sizeof(MeshPoint) == 24);
static_assert(sizeof(MeshTriangle) == 4 + 12 + 12 + 3 * 12 + 4 + 4 + 3 * 4);

// A fast multiply-mix over 8-byte words in four independent lanes; not cryptographic, only a
// change detector over a few hundred megabytes at most.
class Digest {
  public:
    void Bytes(const void* data, size_t size) {
        if (size == 0) return;
        const auto* p = static_cast<const unsigned char*>(data);
        size_t i = 0;
        for (; i + 32 <= size; i += 32) {
            uint64_t w[4];
            std::memcpy(w, p + i, 32);
            for (int k = 0; k < 4; ++k) lane[k] = (lane[k] ^ w[k]) * kPrime;
        }
        for (; i + 8 <= size; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            lane[0] = (lane[0] ^ w) * kPrime;
        }
        uint64_t tail = 0;
        std::memcpy(&tail, p + i, size - i);
        lane[1] = (lane[1] ^ tail ^ size) * kPrime;
    }
    template <typename T>
    void Value(const T& v) {
        static_assert(std::is_arithmetic_v<T>);
        Bytes(&v, sizeof v);
    }
    void Vector(const Vec3& v) { Bytes(&v, sizeof v); }
    uint64_t Result() const {
        uint64_t h = 0x6a09e667f3bcc909ull;
        for (uint64_t l : lane) {
            h = (h ^ l) * kPrime;
            h ^= h >> 29;
        }
        return h == 0 ? 1 : h;  // 0 stands for "no frame yet"
    }

  private:
    static constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
    uint64_t lane[4] = {1, 2, 3, 4};
};

}  // namespace

uint64_t ModelDigest(const CKestruneModel& m) {
    Digest d;
    d.Value(m.points.size());
    d.Bytes(m.points.data(), m.points.size() * sizeof(MeshPoint));
    d.Value(m.triangles.size());
    d.Bytes(m.triangles.data(), m.triangles.size() * sizeof(MeshTriangle));
    d.Vector(m.pivot);
    return d.Result();
}

namespace {

// The texture table as drawing sees it: names and GL objects (a reload makes a new object).
void TextureTable(Digest& d, CKestruneWindow& engine) {
    const int textures = engine.Texture_Count();
    d.Value(textures);
    for (int i = 0; i < textures; ++i) {
        const std::string name = engine.Texture_Get_Name(i);
        d.Value(name.size());
        d.Bytes(name.data(), name.size());
        d.Value(engine.Texture_Get_Data(i));
    }
}

void Canvas(Digest& d, const EditorState& s) {
    d.Value(s.viewports[Window].right);
    d.Value(s.viewports[Window].bottom);
    d.Value(s.statusBarHeight);
    d.Value(s.osName.size());
    d.Bytes(s.osName.data(), s.osName.size());
}

}  // namespace

uint64_t FrameDigestFrom(const EditorContext& ctx, uint64_t workingDigest) {
    const EditorState& s = ctx.state;
    Digest d;
    d.Value(workingDigest);
    const CKestruneModel& m = s.workingModel;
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

uint64_t FrameDigest(const EditorContext& ctx) {
    return FrameDigestFrom(ctx, ModelDigest(ctx.state.workingModel));
}

uint64_t KeptInputsDigest(const EditorState& s, uint64_t workingDigest) {
    Digest d;
    d.Value(workingDigest);
    const CKestruneModel& m = s.workingModel;
    const size_t points = std::min(m.points.size(), s.pointState.size());
    const size_t triangles = std::min(m.triangles.size(), s.triangleState.size());
    d.Value(points);
    d.Bytes(s.pointState.data(), points * sizeof(int32_t));
    d.Value(triangles);
    d.Bytes(s.triangleState.data(), triangles * sizeof(int32_t));
    d.Value(s.checkMeshesMode);
    d.Value(s.checkedGroup);
    return d.Result();
}

LayerInputs ComputeLayerInputs(const EditorContext& ctx, uint64_t workingDigest) {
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
    for (size_t k = 0; k < triangles; ++k) {
        const int32_t state = s.triangleState[k];
        if (state == Hidden)
            d.Value(k);
        else if (IsSelected(state))
            d.Value(~k);
    }
    d.Value(triangles);
    TextureTable(d, ctx.engine);
    LayerInputs inputs;
    inputs.common = d.Result();
    inputs.display = DisplayInputs(s, workingDigest);
    return inputs;
}

uint64_t DisplayInputs(const EditorState& s, uint64_t workingDigest) {
    Digest shown;
    shown.Value(workingDigest);
    shown.Vector(s.displayRotation);
    return shown.Result();
}

uint64_t ShapeDigest(uint64_t topology, const CKestruneModel& model) {
    Digest d;
    d.Value(topology);
    d.Value(model.points.size());
    d.Value(model.triangles.size());
    d.Vector(model.pivot);
    return d.Result();
}

uint64_t ViewLayerKey(const EditorContext& ctx, const LayerInputs& inputs, int index) {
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
