#pragma once

#include "edit/editor_context.h"

// What a frame is drawn from: the editor state as PrepareFrame left it, read only, and the
// engine whose texture table the drawing binds textures from. The drawing writes no editor state.
struct FrameDescription {
    const EditorState& state;
    CKestruneWindow& engine;

    FrameDescription(const EditorState& s, CKestruneWindow& e) : state(s), engine(e) {}
    // A handler's context describes its frame.
    FrameDescription(const EditorContext& ctx) : state(ctx.state), engine(ctx.engine) {}
};
