#pragma once

#include <assimp/scene.h>

namespace formats {

// The transform from a scene's own units and axes, as the importer reports them in the scene's
// metadata, to the importer's usual frame: metres (Blender's unit) and Y up, X right, Z towards
// the viewer, which the up-axis turn then stands up in the editor's Z-up frame. FBX files state
// both; other formats come converted already and get the identity.
aiMatrix4x4 SceneToEditor(const aiScene& scene);

}  // namespace formats
