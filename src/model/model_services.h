#pragma once

#include <cstdio>
#include <string>

#include "model/embedded_image.h"

// What model loading and saving need from the rest of the editor: the texture table and the
// log stream. The engine object implements it; tests use their own.
class ModelServices {
  public:
    virtual ~ModelServices() = default;
    // Loads (or finds by byte-identical name) a texture; slot index or -1.
    virtual int Texture_Load(const std::string& path, int index) = 0;
    // Keeps a slot for a texture that could not be loaded (or finds the slot already holding that
    // name): the name stays in the table, the slot draws untextured. Slot index, or -1 where the
    // table keeps no such slots.
    virtual int Texture_Keep_Missing(const std::string& /*path*/) { return -1; }
    virtual std::string Texture_Get_Name(int index) = 0;
    // The image a slot holds when it came inside a model file; null for a texture file.
    virtual EmbeddedImageRef Texture_Get_Embedded(int /*index*/) const { return nullptr; }
    virtual int Texture_Count() const = 0;
    // The log stream, or null while logging is off.
    virtual std::FILE* Log_Stream() const = 0;
};
