#pragma once

#include "model/image_codec.h"

// Qt's image readers behind the model layer's ImageCodec: each image read only as the kind it
// was named, its size taken from the header before any pixel is decoded.
const ImageCodec& QtImageCodec();
