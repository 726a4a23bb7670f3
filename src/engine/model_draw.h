#pragma once

class CKestruneModel;
class CKestruneWindow;

// Sends triangles to OpenGL: all when first is -1, else triangle `first`; only those of `group`
// unless it is -1; textured or not. Binds textures through the engine's current-texture cache.
void Draw(const CKestruneModel& model, int first, int group, bool textured, CKestruneWindow& engine);
