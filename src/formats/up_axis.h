#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace formats {

// Which axis points up in a file another tool wrote or will read. The editor's own is Z.
enum class UpAxis {
    kDefault,  // the format's usual one: Z for STL and PLY (as Blender writes them), else Y
    kY,
    kZ,
};

// The extensions (lower case, no dot) whose files are Z up unless told otherwise.
std::vector<std::string> ZUpExtensions();

// The axis `chosen` stands for in a file named `path`: never kDefault. A model file of the
// editor's own is always Z up, whatever was chosen.
UpAxis UpAxisFor(const std::string& path, UpAxis chosen);

// "y" or "z", either case; false for anything else.
bool ParseUpAxis(std::string_view text, UpAxis& axis);

// A quarter turn about X between a Y-up file and the editor: the file's Y (up) becomes Z, and
// its Z (towards the viewer) becomes -Y, so a model's front faces the front view. Exact in
// floating point, and the triangles keep facing out.
void YUpToEditor(CKestruneModel& model);
void EditorToYUp(CKestruneModel& model);

}  // namespace formats
