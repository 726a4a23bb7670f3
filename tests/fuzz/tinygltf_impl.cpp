// tinygltf compiled here from its header, so the fuzzer instruments the library's parsing too.
// Images are never decoded or written through it: the readers and writers set their own callbacks.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#include <tiny_gltf.h>

// The header's default image callbacks, which the readers always replace: here they refuse.
namespace tinygltf {
bool LoadImageData(Image*, const int, std::string* err, std::string*, int, int,
                   const unsigned char*, int, void*) {
    if (err != nullptr) *err += "images are not decoded here\n";
    return false;
}
bool WriteImageData(const std::string*, const std::string*, const Image*, bool, std::string*,
                    void*) {
    return false;
}
}  // namespace tinygltf
