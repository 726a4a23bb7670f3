#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace formats {

enum class GltfPreparation {
    kAsIs,     // read the file as it is
    kDecoded,  // read `plain` instead: the same scene with its geometry decoded
    kRefused,  // `error` says why
};

// Looks at the extensions a glTF or GLB file requires before the reader sees it. Geometry
// compressed with Draco (KHR_draco_mesh_compression) or meshoptimizer (EXT_meshopt_compression)
// is decoded into `plain`, a GLB in memory that holds every buffer in its binary chunk and
// refers to images as the file did. Any other required extension the reader cannot honour is
// refused with its name. Files that require nothing cost one look at their JSON. The decoded
// data is bounded by the budget of `inputBytes`, the size of the file and its buffer files,
// which the reader of `plain` must budget with too.
GltfPreparation PrepareGltf(const std::string& path, std::vector<unsigned char>& plain,
                            std::uint64_t& inputBytes, std::string& error);

}  // namespace formats
