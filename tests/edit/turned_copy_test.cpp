/*
 * Checks that TurnedCopy::Make, given the working model and two angles, fills the display model
 * with exactly the bytes that Copy_From followed by Rotate_Z_Then_X would give. One working model,
 * one display model and one TurnedCopy are kept across all steps, so each change lands on what the
 * earlier steps left and Make has to notice it. SameModel compares whole points and triangles with
 * memcmp, so any differing bit fails, NaN payloads included.
 */
#include "edit/turned_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace {

// Same bits in every point and triangle, centres and normals included.
::testing::AssertionResult SameModel(const CKestruneModel& a, const CKestruneModel& b) {
    // Counts are compared first so the memcmp loops below never index past the end of the shorter
    // model.
    if (a.points.size() != b.points.size() || a.triangles.size() != b.triangles.size())
        return ::testing::AssertionFailure() << "counts differ";
    for (size_t i = 0; i < a.points.size(); ++i)
        if (std::memcmp(&a.points[i], &b.points[i], sizeof(MeshPoint)) != 0)
            return ::testing::AssertionFailure() << "point " << i;
    for (size_t j = 0; j < a.triangles.size(); ++j)
        if (std::memcmp(&a.triangles[j], &b.triangles[j], sizeof(MeshTriangle)) != 0)
            return ::testing::AssertionFailure() << "triangle " << j;
    return ::testing::AssertionSuccess();
}

// Only the moved points are turned again, yet after every kind of change the copy has exactly
// the bits of copying the working model and turning all of it. Enough points that the work is
// split between two threads.
TEST(TurnedCopy, EveryChangeGivesTheBitsOfTurningTheWholeModel) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-50, 50);
    CKestruneModel working;
    for (int i = 0; i < 40000; ++i)
        working.Point_Add(Vec3(coordinate(random), coordinate(random), coordinate(random)), false);
    std::uniform_int_distribution<int> point(-2, 40001);  // a few indices outside the points
    for (int j = 0; j < 50000; ++j)
        working.Triangle_Add(point(random), point(random), point(random));
    working.pivot = Vec3(1.5f, -2.25f, 0.75f);
    // The y member is passed as the first angle and x as the second, in the same order to Make and
    // to Rotate_Z_Then_X.
    Vec3 turn(20.0f, 30.0f, 0.0f);

    TurnedCopy turned;
    CKestruneModel display;
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first", [] {}},
        {"nothing changed", [] {}},
        {"a few points moved",
         [&] {
             // Every 97th index from 0 to 39964 moves, so 413 scattered points change.
             for (int i = 0; i < 40000; i += 97) working.points[size_t(i)].position.z += 0.25f;
         }},
        {"the copy written over where nothing moved",
         [&] { display.points[7].position = working.points[7].position; }},
        {"half the points moved",
         [&] {
             for (int i = 0; i < 20000; ++i) working.points[size_t(i)].position.x -= 1.0f;
         }},
        {"a triangle retextured", [&] { working.triangles[3].texture = 4; }},
        {"the pivot moved", [&] { working.pivot.y += 1.0f; }},
        {"the turn changed", [&] { turn.y += 15.0f; }},
        {"a point is not a number",
         [&] { working.points[11].position.x = std::numeric_limits<float>::quiet_NaN(); }},
        {"a point added", [&] { working.Point_Add(Vec3(3, 4, 5), false); }},
        {"a point removed", [&] { working.Point_Remove(0); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Make runs before the reference is built, so the display it writes comes from its own
        // kept state plus this step's change.
        turned.Make(working, turn.y, turn.x, display);
        CKestruneModel reference;
        reference.Copy_From(working);
        reference.Rotate_Z_Then_X(turn.y, turn.x);
        EXPECT_TRUE(SameModel(display, reference));
    }
    // After the runs Bytes has to report a positive size.
    EXPECT_GT(turned.Bytes(), 0u);
}

}  // namespace
