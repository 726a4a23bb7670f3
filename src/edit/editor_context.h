#pragma once

#include "edit/editor_state.h"
#include "edit/frame_host.h"
#include "engine/kestrune_window.h"

// What a handler works on: the state block, the engine object, the window system, and the
// frame's cursor tracking.
struct EditorContext {
    EditorState& state;
    CKestruneWindow& engine;
    FrameHost& host;
    FrameCursor& cursor;
};
