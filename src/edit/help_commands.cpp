/*
 * Help menu handlers: both pass resource text to the host, and the About text includes the window
 * system's version.
 */
#include "edit/help_commands.h"

#include "resources/bindings.h"
#include "resources/resources.h"

void OnHelpKeys(EditorContext& ctx) {
    ctx.host.ShowReference("Keys and Mouse", res::KeysAndMouseText());
}

void OnAbout(EditorContext& ctx) {
    ctx.host.MessageBox(res::AboutText(ctx.host.ToolkitVersion()),
                        "About " + std::string(res::kProductName), MB_ICONINFORMATION_ | MB_OK_);
}
