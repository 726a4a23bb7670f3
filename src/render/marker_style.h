#pragma once

// How element states look, in one place for every drawing path: the marker colour of each state
// and the tint laid over selected triangles.

#include <cstdint>

#include "edit/editor_state.h"

// Marker colour class of an element. The element under the cursor gets a colour of its own, so
// it never looks like a selected one; a selected element under the cursor another again.
enum MarkerClassCode : uint8_t {
    kMarkerNormal = 0,          // cyan
    kMarkerSelected = 1,        // red
    kMarkerHidden = 2,          // no marker
    kMarkerHovered = 3,         // magenta
    kMarkerSelectedHovered = 4  // orange
};
constexpr int kMarkerClasses = 5;

inline uint8_t MarkerClass(int32_t state) {
    switch (state) {
        case Normal:
            return kMarkerNormal;
        case Highlighted:
            return kMarkerHovered;
        case SelectedHighlighted:
            return kMarkerSelectedHovered;
        case Hidden:
            return kMarkerHidden;
        default:
            return kMarkerSelected;
    }
}
inline bool MarkerClassSelected(uint8_t c) {
    return c == kMarkerSelected || c == kMarkerSelectedHovered;
}

// RGBA bytes per class; alpha 0 hides the marker.
constexpr uint8_t kMarkerRGBA[kMarkerClasses][4] = {
    {0, 255, 255, 255}, {255, 0, 0, 255}, {0, 0, 0, 0}, {255, 0, 255, 255}, {255, 140, 0, 255}};

inline void MarkerColour(int32_t state, float rgb[3]) {
    const uint8_t* c = kMarkerRGBA[MarkerClass(state)];
    for (int i = 0; i < 3; ++i) rgb[i] = c[i] / 255.0f;
}

// Selected triangles are drawn once more over the model in this colour, blended, in every render
// mode: under the edges of a flat or wireframe view, over the texture of a textured one.
constexpr float kSelectionTint[4] = {1.0f, 0.3f, 0.1f, 0.4f};
