#pragma once

#include "edit/editor_context.h"
#include "engine/kestrune_window.h"
#include "support/recording_host.h"

// A fresh editor for headless tests: state block, engine object, recording window host and the
// frame's cursor, with helpers that build both models element for element as the commands do.
struct TestEditor {
    EditorState state;
    CKestruneWindow engine;
    RecordingHost host;
    FrameCursor cursor;
    EditorContext ctx{state, engine, host, cursor};

    int AddPoint(float x, float y, float z) {
        state.displayModel.Point_Add(Vec3(x, y, z), false);
        const int k = state.workingModel.Point_Add(Vec3(x, y, z), false);
        state.GrowStates();
        return k;
    }
    int AddTriangle(int a, int b, int c) {
        state.displayModel.Triangle_Add(a, b, c);
        const int k = state.workingModel.Triangle_Add(a, b, c);
        state.GrowStates();
        return k;
    }
};
