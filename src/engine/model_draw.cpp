#include "engine/model_draw.h"

// Placeholder body; replaced by the real implementation.
void Draw(const CKestruneModel&, int, int, bool, CKestruneWindow&) {}
