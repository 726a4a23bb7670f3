// When recovery copies are made, on a clock the test moves by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/autosave.h"

namespace {

using Action = AutosavePolicy::Action;

// One look at the document after the clock moved on by `advance` ms.
struct Step {
    // Milliseconds added to the fake clock before this step's Tick. 0 means the same instant as
    // the step before.
    int64_t advance;
    // Passed to Tick as the document's revision. Start(1) makes 1 the starting revision, so edits
    // use 2 and above.
    uint64_t revision;
    bool modified, busy;
    Action expect;
    // Matters only when Tick answers Write. The loop then calls WriteFailed instead of Written.
    bool writeFails = false;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

// Every case's timings are in terms of this. In "a change waits…", 0 + 999 ms gives None and one
// more ms reaches 1000 and gives Write.
constexpr int64_t kInterval = 1000;

}  // namespace

TEST(AutosavePolicy, CopiesWhenIdleOrBehindTooLongNeverWhileBusy) {
    // In "unbroken editing", each change comes under 1000 ms after the last. Yet 900 × 5 + 500 =
    // 5000 ms after the first change, Tick answers Write.
    const Case cases[] = {
        {"unmodified needs no copy", {{5000, 1, false, false, Action::None}}},
        {"a change waits for a whole idle interval",
         {{0, 2, true, false, Action::None},
          {999, 2, true, false, Action::None},
          {1, 2, true, false, Action::Write},
          {5000, 2, true, false, Action::None}}},
        {"each change starts the interval again",
         {{0, 2, true, false, Action::None},
          {900, 3, true, false, Action::None},
          {900, 3, true, false, Action::None},
          {100, 3, true, false, Action::Write}}},
        {"unbroken editing still gets a copy after five intervals",
         {{0, 2, true, false, Action::None},
          {900, 3, true, false, Action::None},
          {900, 4, true, false, Action::None},
          {900, 5, true, false, Action::None},
          {900, 6, true, false, Action::None},
          {900, 7, true, false, Action::None},
          {500, 8, true, false, Action::Write}}},
        {"a drag holds the copy back however long it lasts",
         {{0, 2, true, true, Action::None},
          {60000, 2, true, true, Action::None},
          {0, 2, true, false, Action::Write}}},
        {"saved again: the copy goes, once",
         {{0, 2, true, false, Action::None},
          {1000, 2, true, false, Action::Write},
          {0, 2, false, false, Action::Remove},
          {0, 2, false, false, Action::None}}},
        {"a failed write is tried again after another interval",
         {{0, 2, true, false, Action::None},
          {1000, 2, true, false, Action::Write, true},
          {999, 2, true, false, Action::None},
          {1, 2, true, false, Action::Write}}},
        {"undone back to a copied revision needs no new copy",
         {{0, 2, true, false, Action::None},
          {1000, 2, true, false, Action::Write},
          {0, 3, true, false, Action::None},
          {100, 2, true, false, Action::None},
          {5000, 2, true, false, Action::None}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t now = 0;
        // The clock lambda reads `now` by reference, so adding to `now` moves the policy's time. A
        // fresh policy per case keeps cases apart.
        AutosavePolicy policy(kInterval, [&] { return now; });
        policy.Start(1);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            now += s.advance;
            const Action got = policy.Tick(s.revision, s.modified, s.busy);
            // Compared as ints so a mismatch prints numbers.
            EXPECT_EQ(static_cast<int>(got), static_cast<int>(s.expect)) << "step " << i;
            // Only a Write answer is reported back. Written(revision) records the revision copied,
            // which "undone back to a copied revision" relies on to get None for revision 2.
            if (got != Action::Write) continue;
            if (s.writeFails)
                policy.WriteFailed();
            else
                policy.Written(s.revision);
        }
    }
}
