/*
 * Gives the Edit-menu and texture-mapping tests a fresh editor for each test through TestEditor.
 * It also adds helpers that mark points or triangles Selected by index and read positions or
 * triangles back from the working model. SameBits compares floats by their bytes, so -0.0 differs
 * from 0.0 and a NaN matches only a NaN with the same bits. ExpectSameModel applies that to every
 * float member, and compares group, texture and corner indices with ==.
 */
#pragma once

// A fresh editor for the Edit-menu and texture-mapping tests: state block, engine object,
// recording host and frame cursor, with helpers that build both models element for element.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "edit/editor_context.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "engine/kestrune_window.h"
#include "support/recording_host.h"
#include "support/test_editor.h"

namespace commands_test {

class CommandsFixture : public ::testing::Test, protected TestEditor {
  protected:
    void SelectPoints(std::initializer_list<int> ks) {
        for (int k : ks) state.pointState[static_cast<size_t>(k)] = Selected;
    }
    void SelectTriangles(std::initializer_list<int> ks) {
        for (int k : ks) state.triangleState[static_cast<size_t>(k)] = Selected;
    }
    Vec3 Pos(int k) const { return state.workingModel.points[static_cast<size_t>(k)].position; }
    const MeshTriangle& Tri(int k) const {
        return state.workingModel.triangles[static_cast<size_t>(k)];
    }
};

inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool SameBits(const Vec3& a, const Vec3& b) {
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

// Every member of every point and triangle, bit for bit.
inline void ExpectSameModel(const CKestruneModel& a, const CKestruneModel& b,
                            const std::string& what) {
    // A failed ASSERT returns from this helper only, not from the calling test; it stops the loops
    // below from indexing past the shorter model.
    ASSERT_EQ(a.points.size(), b.points.size()) << what;
    ASSERT_EQ(a.triangles.size(), b.triangles.size()) << what;
    for (size_t i = 0; i < a.points.size(); ++i) {
        EXPECT_TRUE(SameBits(a.points[i].position, b.points[i].position)) << what << " point " << i;
        EXPECT_TRUE(SameBits(a.points[i].color, b.points[i].color))
            << what << " point colour " << i;
    }
    for (size_t i = 0; i < a.triangles.size(); ++i) {
        const MeshTriangle& s = a.triangles[i];
        const MeshTriangle& t = b.triangles[i];
        // Transparency, centre and normal count here, although Remove Duplicates ignores them when
        // it compares triangles.
        bool same = SameBits(s.transparency, t.transparency) && SameBits(s.center, t.center) &&
                    SameBits(s.normal, t.normal) && s.group == t.group && s.texture == t.texture;
        for (int k = 0; k < 3; ++k)
            same = same && SameBits(s.uv[k], t.uv[k]) && s.point_index[k] == t.point_index[k];
        EXPECT_TRUE(same) << what << " triangle " << i;
    }
}

}  // namespace commands_test
