// Every suite reads images as the editor does: through Qt's readers, installed before any test.

#include "engine/qt_image_codec.h"

namespace {
const bool installed = [] {
    InstallImageCodec(&QtImageCodec());
    return true;
}();
}  // namespace
