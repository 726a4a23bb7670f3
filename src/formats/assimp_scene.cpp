/*
 * Builds the matrix that brings an imported scene into the importer's usual frame from the axis
 * and unit numbers in its metadata. The three axis and sign pairs become a signed permutation only
 * when all six are present and form one, and a unit factor then adds a uniform scale. Anything
 * missing or malformed leaves that part as the identity.
 */
#include "formats/assimp_scene.h"

#include <cmath>
#include <string>

namespace formats {

namespace {

// Takes the first property with this name. A match of any other type yields false, and integer or
// float values are widened to double.
bool Number(const aiMetadata& data, const char* key, double& value) {
    const aiMetadataEntry* entry = nullptr;
    const aiString* name = nullptr;
    for (unsigned i = 0; i < data.mNumProperties; ++i) {
        if (!data.Get(size_t{i}, name, entry) || std::string(name->C_Str()) != key) continue;
        switch (entry->mType) {
            case AI_INT32: value = *static_cast<const int32_t*>(entry->mData); return true;
            case AI_FLOAT: value = *static_cast<const float*>(entry->mData); return true;
            case AI_DOUBLE: value = *static_cast<const double*>(entry->mData); return true;
            default: return false;
        }
    }
    return false;
}

}  // namespace

aiMatrix4x4 SceneToEditor(const aiScene& scene) {
    aiMatrix4x4 result;
    if (scene.mMetaData == nullptr) return result;
    const aiMetadata& data = *scene.mMetaData;

    // The file's right, up and front axes (0 x, 1 y, 2 z) and their signs become x, y and z.
    double axis[3], sign[3];
    const char* const axes[3] = {"CoordAxis", "UpAxis", "FrontAxis"};
    const char* const signs[3] = {"CoordAxisSign", "UpAxisSign", "FrontAxisSign"};
    bool known = true;
    for (int k = 0; k < 3; ++k)
        known = known && Number(data, axes[k], axis[k]) && Number(data, signs[k], sign[k]);
    if (known) {
        bool used[3] = {false, false, false};
        for (int k = 0; k < 3 && known; ++k) {
            const int a = static_cast<int>(axis[k]);
            // Refuses a fractional index, two axes on one column, or a sign other than ±1, so turn
            // is always a signed permutation.
            known = a >= 0 && a <= 2 && a == axis[k] && !used[a] && std::abs(sign[k]) == 1;
            if (known) used[a] = true;
        }
    }
    if (known) {
        aiMatrix4x4 turn(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
        // Row k puts sign[k] in column axis[k]. With UpAxis 2 and sign 1, row 1 is (0,0,1,0), so
        // the file's z becomes y.
        for (int k = 0; k < 3; ++k) turn[k][static_cast<int>(axis[k])] = static_cast<float>(sign[k]);
        result = turn;
    }

    // FBX counts its unit in centimetres: 1 is a centimetre, 100 a metre.
    double unit = 0;
    if (Number(data, "UnitScaleFactor", unit) && std::isfinite(unit) && unit > 0) {
        aiMatrix4x4 scale;
        // A UnitScaleFactor of 2.54 gives 0.0254 metres per unit.
        aiMatrix4x4::Scaling(aiVector3D(static_cast<float>(unit / 100)), scale);
        result = scale * result;
    }
    return result;
}

}  // namespace formats
