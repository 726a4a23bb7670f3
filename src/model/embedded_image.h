#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fileio {
class Replacement;
}

// An image that came inside a model file rather than as a file of its own. It travels with its
// texture slot as encoded bytes, always PNG or JPEG (the readers turn any other kind into PNG),
// so writing it out is a copy of the bytes.
struct EmbeddedImage {
    std::string label;  // the file's name for the image, else "image" and its number
    std::string bytes;
};
using EmbeddedImageRef = std::shared_ptr<const EmbeddedImage>;

// "png" or "jpg" from the bytes' signature; empty for anything else.
std::string EmbeddedImageExtension(std::string_view bytes);

// The texture name of an image inside `sourcePath`: the file's path, '#', the image's label.
std::string EmbeddedTextureName(const std::string& sourcePath, const std::string& label);

// The files that carry a document's embedded images when it is written to `target`: one per
// embedded slot, beside the target, named after the target's stem and the image's label
// ("scene_checker.png"), cut with a short hash to fit the file system's name limit. A name
// another file already holds is passed over for the next free one ("scene_checker_2.png"),
// unless that file holds the image's own bytes (an earlier save wrote it). `embedded` holds one entry per slot of `names` (null for a texture that
// is a file already) or is empty. Each image joins `replacement`, so it lands with the main file
// or not at all; `listed` gets the names the main file must list: the written file in place of
// each embedded slot, every other name as it was. False with `error` when a file cannot be
// started.
// The names AddEmbeddedImageFiles gives, without writing anything.
std::vector<std::string> EmbeddedImageFileNames(const std::string& target,
                                                const std::vector<std::string>& names,
                                                const std::vector<EmbeddedImageRef>& embedded);
bool AddEmbeddedImageFiles(fileio::Replacement& replacement, const std::string& target,
                           const std::vector<std::string>& names,
                           const std::vector<EmbeddedImageRef>& embedded,
                           std::vector<std::string>& listed, std::string& error);
