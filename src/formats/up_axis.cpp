#include "formats/up_axis.h"

#include "formats/formats.h"

#include <algorithm>

namespace formats {

std::vector<std::string> ZUpExtensions() { return {"stl", "ply"}; }

UpAxis UpAxisFor(const std::string& path, UpAxis chosen) {
    if (chosen != UpAxis::kDefault) return chosen;
    const std::string ext = Extension(path);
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

void ZUpToEditor(CKestruneModel& model) {
    for (MeshPoint& p : model.points) p.position = Vec3(p.position.x, p.position.z, -p.position.y);
    model.pivot = Vec3(model.pivot.x, model.pivot.z, -model.pivot.y);
    model.Update_Centers_And_Normals();
}

void EditorToZUp(CKestruneModel& model) {
    for (MeshPoint& p : model.points) p.position = Vec3(p.position.x, -p.position.z, p.position.y);
    model.pivot = Vec3(model.pivot.x, -model.pivot.z, model.pivot.y);
    model.Update_Centers_And_Normals();
}

}  // namespace formats
