#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/model_services.h"

struct TextureSlot {
    std::string name;      // the path exactly as it was passed to Texture_Load
    unsigned texture = 0;  // the OpenGL texture object
    bool missing = false;  // the file could not be loaded: the name is kept, nothing is drawn
    EmbeddedImageRef embedded;  // the image, when it came inside a model file
};

struct DecodedImage;

// The engine object: log stream, texture table with its current-texture cache, GL state set-up.
// Texture operations need a current OpenGL context.
class CKestruneWindow : public ModelServices {
  public:
    explicit CKestruneWindow(const char* logPath = nullptr);
    ~CKestruneWindow() override;
    CKestruneWindow(const CKestruneWindow&) = delete;
    CKestruneWindow& operator=(const CKestruneWindow&) = delete;

    void GL_Init();
    void GL_Cleanup();

    int Texture_Load(const std::string& path, int index) override;
    int Texture_Keep_Missing(const std::string& path) override;
    // Loads an image that came inside a model file into a new slot called `name` (or finds the
    // slot of that name); the slot keeps the image, so a save can write it out. Slot or -1.
    int Texture_Load_Embedded(const std::string& name, const EmbeddedImageRef& image);
    EmbeddedImageRef Texture_Get_Embedded(int index) const override;
    // An embedded slot whose image was written to `path` refers to that file from now on: it
    // keeps its picture and is named by the file, no longer holding the image.
    void Texture_Became_File(int index, const std::string& path);
    // True for a slot kept for a texture that could not be loaded.
    bool Texture_Is_Missing(int index) const;
    void Texture_Remove(int index);
    void Texture_Remove_All();
    unsigned Texture_Get_Data(int index);
    std::string Texture_Get_Name(int index) override;
    int Texture_Count() const override { return static_cast<int>(textureSlots.size()); }
    int Texture_Get_Current() const { return currentTexture; }
    void Texture_Set_Current(int index);
    void Draw_Quad(int index, float r, float g, float b, float transparency, float x0, float y0,
                   float z0, float x1, float y1, float z1, float x2, float y2, float z2, float x3,
                   float y3, float z3, float s0, float t0, float s1, float t1, float s2, float t2,
                   float s3, float t3);

    std::FILE* Log_Stream() const override { return logStream; }

  private:
    std::FILE* logStream = nullptr;
    std::vector<TextureSlot> textureSlots;  // not "slots": Qt defines that word as a macro
    std::unordered_map<std::string, int> slotByName;  // finds a name without a pass over the table

    int Find_Slot(const std::string& path) const;
    int Load_Slot(const std::string& path, int index, const std::function<DecodedImage()>& decode,
                  const EmbeddedImageRef& embedded);
    void Append_Slot(TextureSlot slot);
    void Erase_Slot(int index);
    void Reindex_Name(const std::string& name);
    unsigned char fullScreen = 1;
    int currentTexture = -1;
};
