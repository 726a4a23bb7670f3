#include "formats/up_axis.h"

#include "formats/formats.h"

#include <algorithm>

namespace formats {

std::vector<std::string> ZUpExtensions() { return {"stl", "ply"}; }

UpAxis UpAxisFor(const std::string& path, UpAxis chosen) {
    const std::string ext = Extension(path);
    if (ext == "dat") return UpAxis::kZ;
    if (chosen != UpAxis::kDefault) return chosen;
    for (const std::string& z : ZUpExtensions())
        if (ext == z) return UpAxis::kZ;
    return UpAxis::kY;
}

bool ParseUpAxis(std::string_view text, UpAxis& axis) {
    if (text == "y" || text == "Y") {
        axis = UpAxis::kY;
        return true;
    }
    if (text == "z" || text == "Z") {
        axis = UpAxis::kZ;
        return true;
    }
    return false;
}

namespace {

// 0 - v rather than -v: the same number, but a zero stays +0, so a turn never writes "-0" into a
// file and a round trip through a writer that drops the sign of zero gives back the same bits.
float Negated(float v) { return 0.0f - v; }

}  // namespace

void YUpToEditor(CKestruneModel& model) {
    for (MeshPoint& p : model.points)
        p.position = Vec3(p.position.x, Negated(p.position.z), p.position.y);
    model.pivot = Vec3(model.pivot.x, Negated(model.pivot.z), model.pivot.y);
    model.Update_Centers_And_Normals();
}

void EditorToYUp(CKestruneModel& model) {
    for (MeshPoint& p : model.points)
        p.position = Vec3(p.position.x, p.position.z, Negated(p.position.y));
    model.pivot = Vec3(model.pivot.x, model.pivot.z, Negated(model.pivot.y));
    model.Update_Centers_And_Normals();
}

}  // namespace formats
