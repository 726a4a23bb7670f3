// Undo and Redo in the real window: their shortcuts and the Edit menu's grey items.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

#include "edit/undo.h"
#include "gui_helpers.h"
#include "resources/resources.h"

namespace {

// Whether the Undo and Redo items are enabled while the Edit menu is open.
std::pair<bool, bool> EnabledWhileOpen(Frame& f) {
    QMenu* edit = f.window.menuBar()->actions().at(1)->menu();
    edit->popup(QPoint(10, 10));
    const std::pair<bool, bool> shown{f.window.CommandAction(res::ID_UNDO)->isEnabled(),
                                      f.window.CommandAction(res::ID_REDO)->isEnabled()};
    edit->hide();
    return shown;
}

// One undo step: the point count before it, then one more point.
void Step(Frame& f, float x) {
    PushUndoSnapshot(f.state);
    f.state.workingModel.Point_Add(Vec3(x, 0, 0), false);
    f.state.displayModel.Point_Add(Vec3(x, 0, 0), false);
    f.state.GrowStates();
}

void Keys(Frame& f, Qt::KeyboardModifiers mods, Qt::Key key = Qt::Key_Z) {
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClick(f.window.Canvas(), key, mods);
}

TEST(Redo, ShortcutsWalkTheHistoryBothWays) {
    Frame f;
    for (int k = 0; k < 3; ++k) Step(f, float(k));
    struct Row {
        const char* keys;
        Qt::KeyboardModifiers mods;
        Qt::Key key;
        int points;
    };
    const Row rows[] = {
        {"Ctrl+Z", Qt::ControlModifier, Qt::Key_Z, 2},
        {"Ctrl+Z", Qt::ControlModifier, Qt::Key_Z, 1},
        {"Ctrl+Y", Qt::ControlModifier, Qt::Key_Y, 2},
        {"Ctrl+Shift+Z", Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z, 3},
        {"Ctrl+Y with nothing to redo", Qt::ControlModifier, Qt::Key_Y, 3},
        {"Ctrl+Z", Qt::ControlModifier, Qt::Key_Z, 2},
        {"Ctrl+Shift+Z", Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.keys);
        Keys(f, r.mods, r.key);
        EXPECT_EQ(f.state.workingModel.Point_Get_Count(), r.points);
    }
}

TEST(Redo, EditMenuGreysUndoAndRedoAndTheShortcutsStillWork) {
    Frame f;
    QSignalSpy undos(f.window.CommandAction(res::ID_UNDO), &QAction::triggered);
    EXPECT_EQ(EnabledWhileOpen(f), std::make_pair(false, false));
    // Greyed in the open menu, the shortcut still reaches Undo once the menu is closed.
    Keys(f, Qt::ControlModifier);
    EXPECT_EQ(undos.count(), 1);

    Step(f, 1.0f);
    EXPECT_EQ(EnabledWhileOpen(f), std::make_pair(true, false));
    Keys(f, Qt::ControlModifier);
    EXPECT_EQ(f.state.workingModel.Point_Get_Count(), 0);
    EXPECT_EQ(EnabledWhileOpen(f), std::make_pair(false, true));
    Keys(f, Qt::ControlModifier, Qt::Key_Y);
    EXPECT_EQ(f.state.workingModel.Point_Get_Count(), 1);
    EXPECT_EQ(EnabledWhileOpen(f), std::make_pair(true, false));

    // Choosing the items in the open menu runs them.
    QMenu* edit = f.window.menuBar()->actions().at(1)->menu();
    edit->popup(QPoint(10, 10));
    f.window.CommandAction(res::ID_UNDO)->trigger();
    edit->hide();
    EXPECT_EQ(f.state.workingModel.Point_Get_Count(), 0);
    edit->popup(QPoint(10, 10));
    f.window.CommandAction(res::ID_REDO)->trigger();
    edit->hide();
    EXPECT_EQ(f.state.workingModel.Point_Get_Count(), 1);
}

}  // namespace
