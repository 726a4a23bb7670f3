#include "app/view_commands.h"

// Placeholder bodies; replaced by the real implementation.
bool OnViewCommand(EditorState&, int) { return false; }
int ViewCommandCheck(const EditorState&, int) { return -1; }
