#include "platform/platform.h"

// Placeholder body; replaced by the real implementation.
int RunEditor(int, char**) { return 0; }
