/*
 * Checks the View items for render mode and show flags, both through the window's command routing
 * and through OnViewCommand and ViewCommandCheck called directly. A table binds each item id to
 * one viewport and one render mode. Every test works on a freshly constructed window over its own
 * editor state. SameViews compares every field a View command could touch, so a test can put the
 * one expected field back and then require the rest to equal a copy taken before the command.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "app/editor_win.h"
#include "app/view_commands.h"
#include "render/viewports.h"
#include "resources/resources.h"
#include "support/recording_host.h"

namespace {

struct ModeCase {
    int id;
    int view;
    int32_t mode;
};

// The binding map of the render-mode items.
const ModeCase kModes[] = {
    {163, TopLeft, Wireframe},     {153, TopLeft, Flat},     {159, TopLeft, Texture},
    {162, TopRight, Wireframe},    {152, TopRight, Flat},    {158, TopRight, Texture},
    {160, BottomLeft, Wireframe},  {150, BottomLeft, Flat},  {156, BottomLeft, Texture},
    {161, BottomRight, Wireframe}, {151, BottomRight, Flat}, {157, BottomRight, Texture},
};

// Everything a View command could touch, for comparing a whole state before and after.
bool SameViews(const EditorState& a, const EditorState& b) {
    for (int i = 0; i < 5; ++i) {
        const ViewportState &x = a.viewports[i], &y = b.viewports[i];
        if (x.showPoints != y.showPoints || x.showTriangles != y.showTriangles || x.zoom != y.zoom ||
            x.renderMode != y.renderMode || !(x.pan == y.pan) || !(x.rotation == y.rotation))
            return false;
    }
    // Comparing the repaint counter and the undo top as well catches a View command that asks for
    // a repaint or pushes an undo step.
    return a.repaintTicks == b.repaintTicks && a.undo.undoTop == b.undo.undoTop;
}

class ViewCommands : public ::testing::Test {
protected:
    CKestruneWindow engine;
    EditorState state;
    RecordingHost host;
    CEditorWin win{state, engine, host};
    void SetUp() override { win.Construct(); }
};

TEST_F(ViewCommands, StartUpChecks) {
    // Right after Construct, exactly these ids between 150 and 163 read as checked: the Wireframe
    // items of three views, 157 (BottomRight Texture) and 154, which has no row in the mode table.
    // Every other id in that range must read 0.
    const int checked[] = {163, 162, 160, 157, 154};
    for (int id = 150; id <= 163; ++id) {
        const bool expect = std::find(std::begin(checked), std::end(checked), id) != std::end(checked);
        EXPECT_EQ(win.GetCheck(id), expect ? 1 : 0) << id;
    }
}

TEST_F(ViewCommands, EachModeItemWritesOneFieldAndMovesOneCheck) {
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.id);
        // Start from a mode other than the item's so the write is visible.
        const int32_t other = c.mode == Flat ? Texture : Flat;
        state.viewports[c.view].renderMode = other;
        // The copy takes only the viewports and the repaint counter. Its undo top stays at a fresh
        // state's value, so SameViews also requires that no undo step was pushed.
        EditorState before;
        before.viewports = state.viewports;
        before.repaintTicks = state.repaintTicks;

        EXPECT_TRUE(win.OnCommand(c.id));
        EXPECT_EQ(state.viewports[c.view].renderMode, c.mode);
        // Putting the old mode back lets SameViews prove nothing else changed. The next line sets
        // the new mode again for the check scan.
        state.viewports[c.view].renderMode = other;
        EXPECT_TRUE(SameViews(state, before)) << "wrote something besides the render mode";
        state.viewports[c.view].renderMode = c.mode;

        // Exactly one of the view's three items is checked, and it is this one.
        for (const ModeCase& d : kModes) {
            if (d.view != c.view) continue;
            EXPECT_EQ(win.GetCheck(d.id), d.id == c.id ? 1 : 0) << d.id;
        }
        // Choosing it again changes nothing.
        EXPECT_TRUE(OnViewCommand(state, c.id));
        EXPECT_EQ(state.viewports[c.view].renderMode, c.mode);
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ViewCommands, ShowFlagsToggleOnlyTheBottomRightView) {
    struct Case {
        int id;
        // A pointer to member lets one loop drive both flags. It reads and compares the chosen
        // field through `.*`.
        uint8_t ViewportState::*flag;
    };
    const Case cases[] = {{res::ID_BR_SHOW_POINTS, &ViewportState::showPoints},
                          {res::ID_BR_SHOW_TRIANGLES, &ViewportState::showTriangles}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const uint8_t first = state.viewports[BottomRight].*c.flag;
        const auto others = state.viewports;
        EXPECT_TRUE(win.OnCommand(c.id));
        EXPECT_EQ(state.viewports[BottomRight].*c.flag, first ? 0 : 1);
        EXPECT_EQ(win.GetCheck(c.id), first ? 0 : 1);
        // Viewport entries 0 to 2 must keep the value they had before the command.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(state.viewports[i].*c.flag, others[i].*c.flag);
        // A second command restores the starting value and check mark, so each item is its own
        // inverse. This holds whatever the starting value was.
        EXPECT_TRUE(win.OnCommand(c.id));
        EXPECT_EQ(state.viewports[BottomRight].*c.flag, first);
        EXPECT_EQ(win.GetCheck(c.id), first ? 1 : 0);
    }
}

TEST_F(ViewCommands, OtherIdsAreNotViewItems) {
    // These are the ids just outside 150 to 163, plus 0, 130 and -1. For each, OnViewCommand
    // returns false and ViewCommandCheck returns -1, which means the item has no check state.
    for (int id : {0, 149, 164, 130, -1}) {
        EXPECT_FALSE(OnViewCommand(state, id)) << id;
        EXPECT_EQ(ViewCommandCheck(state, id), -1) << id;
    }
}

}  // namespace
