#pragma once

#include <GL/gl.h>

#include "engine/kestrune_window.h"

// Binds triangles' textures through the engine's current-texture record, as every way of
// drawing the model does: a texture already current is not bound again. A slot past the table
// binds object 0 but cannot become current; Restore then puts back the binding the engine's
// current texture names, so what is drawn next does not depend on what was drawn before.
class TextureBinding {
  public:
    explicit TextureBinding(CKestruneWindow& engine) : engine(engine) {}

    bool Needs(int texture) const {
        const int current = engine.Texture_Get_Current();
        return stray || current != texture || current == -1;
    }
    void Bind(int texture) {
        glBindTexture(GL_TEXTURE_2D, engine.Texture_Get_Data(texture));
        engine.Texture_Set_Current(texture);
        stray = texture < 0 || texture >= engine.Texture_Count();
    }
    void BindIfNeeded(int texture) {
        if (Needs(texture)) Bind(texture);
    }
    void Restore() {
        const int current = engine.Texture_Get_Current();
        if (stray && current >= 0 && current < engine.Texture_Count())
            glBindTexture(GL_TEXTURE_2D, engine.Texture_Get_Data(current));
        stray = false;
    }

  private:
    CKestruneWindow& engine;
    bool stray = false;  // object 0 is bound while the engine names another current texture
};
