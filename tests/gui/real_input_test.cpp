// Real X input (xdotool through the X server) on this process's main window: hover, press,
// drag and release, a held Ctrl, keys and the right-click menu, checked in the editor state.
#include <QLabel>
#include <QMenu>

#include "gui_helpers.h"

namespace {

class RealInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XdotoolAvailable()) GTEST_SKIP() << "xdotool is not installed";
        f = std::make_unique<Frame>();
        W = f->window.Canvas()->width();
        H = f->window.Canvas()->height();
    }
    void TearDown() override {
        // Never leave a button or a modifier down for the next test.
        if (f) Xdo({"mouseup", "1", "keyup", "Control_L", "Shift_L"});
    }
    QPoint Centre(int view) const {
        return {view % 2 == 0 ? W / 4 : 3 * W / 4, view < 2 ? H / 4 : 3 * H / 4};
    }
    // Moves the pointer to a canvas pixel and waits until the editor has seen it there. Qt drops
    // a move onto the position it saw last (the previous window's, too): then go by a detour.
    bool MoveTo(QPoint p) {
        const ViewportState& w = f->state.viewports[Window];
        auto go = [&](QPoint to) {
            const QPoint g = f->window.Canvas()->mapToGlobal(to);
            Xdo({"mousemove", QString::number(g.x()), QString::number(g.y())});
            return QTest::qWaitFor(
                [&] { return int(w.cursorView.x) == to.x() && int(w.cursorView.y) == to.y(); }, 3000);
        };
        if (go(p)) return true;
        for (int attempt = 0; attempt < 2; ++attempt) {
            go(p + QPoint(3, 3));
            if (go(p)) return true;
        }
        ADD_FAILURE() << "pointer at canvas " << p.x() << "," << p.y() << ", editor saw "
                      << w.cursorView.x << "," << w.cursorView.y;
        return false;
    }
    bool Until(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }
    QString PaneText(int i) const { return f->window.Pane(i)->text(); }

    std::unique_ptr<Frame> f;
    int W = 0, H = 0;
};

void AddSelectedPoint(EditorState& s, Vec3 p) {
    s.workingModel.Point_Add(p, false);
    s.displayModel.Point_Add(p, false);
    s.GrowStates();
    s.pointState[static_cast<size_t>(s.workingModel.Point_Get_Count() - 1)] = Selected;
}

}  // namespace

TEST_F(RealInput, HoverPressDragAndReleaseMoveTheSelection) {
    AddSelectedPoint(f->state, Vec3(0, 0, 0));
    const QPoint c = Centre(TopRight);
    ASSERT_TRUE(MoveTo(c));
    EXPECT_EQ(f->window.Editor().cursor.activeViewport, TopRight);
    EXPECT_EQ(PaneText(0), QStringLiteral("0.000, 0.000"));
    EXPECT_EQ(PaneText(1), QStringLiteral("1 points (1 selected) ... 0 triangles (0 selected)"));
    EXPECT_FALSE(f->window.HasCapture());

    Xdo({"mousedown", "1"});
    ASSERT_TRUE(Until([&] { return f->window.HasCapture(); }));
    ASSERT_TRUE(MoveTo(c + QPoint(4, 0)));
    ASSERT_TRUE(MoveTo(c + QPoint(10, 0)));
    // Crossing into another view keeps the drag in the view where it began.
    ASSERT_TRUE(MoveTo(c + QPoint(10, H / 2)));
    EXPECT_EQ(f->window.Editor().cursor.activeViewport, TopRight);
    ASSERT_TRUE(MoveTo(c + QPoint(10, 0)));
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(Until([&] { return !f->window.HasCapture(); }));

    // Ten pixels at zoom 5 are 0.25 model units along X; one undo step for the whole drag.
    const Vec3 p = f->state.workingModel.points[0].position;
    EXPECT_NEAR(p.x, 0.25f, 1e-4);
    EXPECT_NEAR(p.y, 0.0f, 1e-4);
    EXPECT_NEAR(p.z, 0.0f, 1e-4);
    EXPECT_EQ(f->state.undo.undoTop, 0);
    EXPECT_EQ(PaneText(1), QStringLiteral("Change : 50.000, 0.000"));
    EXPECT_EQ(f->state.dragging, 0);
}

TEST_F(RealInput, CtrlHeldForLongerThanTheCountdownKeepsRotating) {
    ASSERT_TRUE(MoveTo(Centre(BottomRight)));
    Xdo({"keydown", "Control_L"});
    ASSERT_TRUE(Until([&] { return f->state.ctrlHeldTicks > 0; }));
    // X11 sends no repeats for Ctrl; after 80 ticks the 50-tick countdown would be over.
    ASSERT_TRUE(f->WaitTicks(80));
    EXPECT_TRUE(f->state.CtrlHeld());

    Xdo({"mousedown", "1"});
    ASSERT_TRUE(Until([&] { return f->window.HasCapture(); }));
    ASSERT_TRUE(MoveTo(Centre(BottomRight) + QPoint(20, 0)));
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(Until([&] { return !f->window.HasCapture(); }));
    // Half a degree per pixel about the vertical axis.
    EXPECT_NEAR(f->state.displayRotation.y, 10.0f, 1e-3);
    EXPECT_NEAR(f->state.displayRotation.x, 0.0f, 1e-3);

    Xdo({"keyup", "Control_L"});
    ASSERT_TRUE(Until([&] { return f->state.ctrlHeldTicks == 0; }));
}

TEST_F(RealInput, KeysArriveAsWindowsVirtualKeys) {
    ASSERT_TRUE(MoveTo(Centre(TopLeft)));
    float& zoom = f->state.viewports[TopLeft].zoom;
    Xdo({"key", "a"});
    EXPECT_TRUE(Until([&] { return std::abs(zoom - 4.8f) < 1e-4; }));
    Xdo({"key", "x"});
    EXPECT_TRUE(Until([&] { return std::abs(zoom - 6.8f) < 1e-4; }));

    // Digits of the main row choose the group, with or without Shift; the keypad does not.
    f->state.checkMeshesMode = 1;
    struct Step {
        const char* keys;
        int group;
    };
    const Step steps[] = {{"7", 7}, {"shift+3", 3}, {"KP_5", 3}, {"0", 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys);
        const float before = zoom;
        Xdo({"key", s.keys, "z"});
        // 'z' zooms out: once it has arrived, so have the keys before it.
        ASSERT_TRUE(Until([&] { return zoom > before + 0.1f; }));
        EXPECT_EQ(f->state.checkedGroup, s.group);
    }

    const int undoBefore = f->state.undo.undoTop;
    Xdo({"key", "Delete"});
    EXPECT_TRUE(Until([&] { return f->state.undo.undoTop == undoBefore + 1; }));
}

TEST_F(RealInput, RightClickOpensThatViewsMenuWithItsMarks) {
    ASSERT_TRUE(MoveTo(Centre(TopLeft)));
    f->state.viewports[TopLeft].renderMode = Flat;
    QMenu* shown = nullptr;
    std::vector<QString> checked;
    WhenShown([] { return QApplication::activePopupWidget(); },
              [&](QWidget* w) {
                  shown = qobject_cast<QMenu*>(w);
                  ASSERT_NE(shown, nullptr);
                  for (QAction* a : shown->actions())
                      if (a->isChecked()) checked.push_back(a->text());
                  EXPECT_LT((shown->geometry().topLeft() -
                             f->window.Canvas()->mapToGlobal(Centre(TopLeft)))
                                .manhattanLength(),
                            8);
                  // Choose "Texture" with the mouse.
                  QAction* texture = shown->actions().at(2);
                  const QPoint g = shown->mapToGlobal(shown->actionGeometry(texture).center());
                  Xdo({"mousemove", QString::number(g.x()), QString::number(g.y()), "click", "1"});
              });
    Xdo({"click", "3"});
    ASSERT_TRUE(Until([&] { return shown != nullptr && !shown->isVisible(); }));
    EXPECT_EQ(shown, f->window.ViewSubmenu(TopLeft));
    EXPECT_EQ(checked, std::vector<QString>{QStringLiteral("Flat")});
    EXPECT_EQ(f->state.viewports[TopLeft].renderMode, Texture);
}

TEST_F(RealInput, EveryClickOfADoubleClickCounts) {
    f->state.addPointsMode = 1;
    ASSERT_TRUE(MoveTo(Centre(TopLeft) + QPoint(20, -10)));
    Xdo({"click", "--repeat", "2", "--delay", "60", "1"});
    ASSERT_TRUE(Until(
        [&] { return f->state.workingModel.Point_Get_Count() >= 2 && !f->window.HasCapture(); }));
    f->WaitTicks(5);
    // Twenty pixels right and ten up at zoom 5 in the X/Z view, twice.
    ASSERT_EQ(f->state.workingModel.Point_Get_Count(), 2);
    for (const MeshPoint& p : f->state.workingModel.points) {
        EXPECT_NEAR(p.position.x, 0.5f, 1e-4);
        EXPECT_NEAR(p.position.z, 0.25f, 1e-4);
    }
}

TEST_F(RealInput, SelectionRectangleGoesWithTheRelease) {
    // A press on empty space in the selection view starts a rectangle.
    ASSERT_TRUE(MoveTo(Centre(BottomRight)));
    Xdo({"mousedown", "1"});
    ASSERT_TRUE(Until([&] { return f->window.HasCapture(); }));
    ASSERT_TRUE(MoveTo(Centre(BottomRight) + QPoint(40, 30)));
    ASSERT_TRUE(f->WaitTicks(3));  // the frame with the rectangle is on screen
    ASSERT_EQ(f->state.rectSelecting, 1);
    const uint64_t withRectangle = f->window.Editor().Frames().LastFrameDigest();
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(Until([&] { return !f->window.HasCapture(); }));
    // The next ticks draw the views without it, not a second later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f->window.Editor().Frames().LastFrameDigest() != withRectangle; }, 200));
}
