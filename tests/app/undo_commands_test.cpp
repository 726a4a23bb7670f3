// Undo and Redo through the frame's command routing: grey state, repaint, the memory notice.

#include <gtest/gtest.h>

#include "app/editor_win.h"
#include "edit/undo.h"
#include "resources/resources.h"
#include "support/recording_host.h"

namespace {

// Each test builds its own engine, editor state and recording host, and SetUp runs Construct on
// the window before the test body, so no undo history or pane text carries over from one test to
// the next.
class UndoCommands : public ::testing::Test {
  protected:
    CKestruneWindow engine;
    EditorState state;
    RecordingHost host;
    CEditorWin win{state, engine, host};
    void SetUp() override { win.Construct(); }

    // Makes one undoable edit: the snapshot is pushed before the model changes, so undo goes back
    // to the model without the new point. The same point is added to both the working and the
    // display model, and GrowStates and MarkChanged run after that, as an edit made in the window
    // would do.
    void Edit(float x) {
        PushUndoSnapshot(state);
        state.workingModel.Point_Add(Vec3(x, 0, 0), false);
        state.displayModel.Point_Add(Vec3(x, 0, 0), false);
        state.GrowStates();
        state.MarkChanged();
    }
};

TEST_F(UndoCommands, CommandsRunAndTheItemsGreyWhenThereIsNothingToDo) {
    using namespace res;
    struct Step {
        const char* what;
        int command;  // 0: an edit; below 0: nothing
        int points;
        int undo, redo;  // GetEnabled after the step
    };
    // Rows are checked after their own step. The third undo and the third redo find nothing to do,
    // so the point count and grey state must stay as they were. The last row makes an edit after
    // an undo, and that clears the redo item.
    const Step steps[] = {
        {"start", -1, 0, 0, 0},     {"edit", 0, 1, 1, 0},           {"edit", 0, 2, 1, 0},
        {"undo", ID_UNDO, 1, 1, 1}, {"undo", ID_UNDO, 0, 0, 1},     {"undo", ID_UNDO, 0, 0, 1},
        {"redo", ID_REDO, 1, 1, 1}, {"redo", ID_REDO, 2, 1, 0},     {"redo", ID_REDO, 2, 1, 0},
        {"undo", ID_UNDO, 1, 1, 1}, {"edit ends redo", 0, 2, 1, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Reset before each step so only this step's repaint request is measured. A routed Undo or
        // Redo must set it to 50 even when the history is empty.
        state.repaintTicks = 0;
        if (s.command == 0) {
            Edit(7.0f);
        } else if (s.command > 0) {
            EXPECT_TRUE(win.OnCommand(s.command));
            EXPECT_EQ(state.repaintTicks, 50) << "even with nothing to do";
        }
        EXPECT_EQ(state.workingModel.Point_Get_Count(), s.points);
        EXPECT_EQ(win.GetEnabled(ID_UNDO), s.undo);
        EXPECT_EQ(win.GetEnabled(ID_REDO), s.redo);
    }
    // Other items have no grey state of their own.
    for (int id : {int(ID_HIDE), int(ID_FILE_SAVE), int(ID_EDIT_POINT), 163})
        EXPECT_EQ(win.GetEnabled(id), -1) << id;
}

TEST_F(UndoCommands, AStepDroppedForMemoryIsToldInTheStatusBar) {
    for (int k = 0; k < 5000; ++k) state.workingModel.Point_Add(Vec3(float(k), 0, 0), false);
    state.GrowStates();
    // The model holds 5000 points and the limit is 1, so any snapshot overflows it. Three edits
    // are expected to drop three old steps and the fourth edit one more. The newest step is always
    // kept.
    state.undo.memoryLimit = 1;  // no room for more than the newest step
    PushUndoSnapshot(state);
    // Each timer tick reports the steps dropped since the previous tick in status pane 2. Only one
    // snapshot exists at this point, so nothing is shown.
    win.OnTimer();
    EXPECT_EQ(host.paneText.count(2), 0u) << "nothing dropped yet";
    for (int k = 0; k < 3; ++k) Edit(1.0f);
    win.OnTimer();
    EXPECT_EQ(host.paneText[2], "Undo memory full: 3 oldest steps dropped");
    Edit(2.0f);
    win.OnTimer();
    EXPECT_EQ(host.paneText[2], "Undo memory full: oldest step dropped");
    // It stays a few seconds, then the credit line is back.
    for (int k = 1; k < CEditorWin::kNoticeTicks; ++k) win.OnTimer();
    EXPECT_EQ(host.paneText[2], "Undo memory full: oldest step dropped");
    win.OnTimer();
    EXPECT_EQ(host.paneText[2], "Vexmora 3D v0.76 by Kestrune");
    EXPECT_TRUE(win.OnCommand(res::ID_UNDO));
    // The model has 5000 points plus four edits, 5004 in all, and undoing the newest kept step
    // leaves 5003.
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 5003) << "the newest step is kept";
}

}  // namespace
