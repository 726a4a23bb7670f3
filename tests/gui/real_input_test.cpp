// Real X input (xdotool through the X server) on this process's main window: hover, press,
// drag and release, a held Ctrl, keys and the right-click menu, checked in the editor state.
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <array>
#include <cmath>

#include "gui_helpers.h"
#include "platform/template_dialog.h"
#include "resources/resources.h"

namespace {

class RealInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XdotoolAvailable()) GTEST_SKIP() << "xdotool is not installed";
        f = std::make_unique<Frame>();
        // A drawing area of whole quarters, so the views' centres fall on pixels.
        QWidget* canvas = f->window.Canvas();
        const QSize off(canvas->width() % 4, canvas->height() % 4);
        if (off.width() != 0 || off.height() != 0) {
            const QSize want = canvas->size() - off;
            f->window.setGeometry(QRect(f->window.geometry().topLeft(), f->window.size() - off));
            EXPECT_TRUE(QTest::qWaitFor([&] { return canvas->size() == want; }, 5000));
        }
        W = canvas->width();
        H = canvas->height();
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
    // Real keys, with whatever modifier the pointer tests left down released first.
    bool Keys(const QString& keys) { return Xdo({"key", "--clearmodifiers", keys}) == 0; }
    // The canvas pixel where view `view` shows model point (u, v) of its own two coordinates.
    QPointF PixelOf(int view, double u, double v) const {
        const ViewportState& s = f->state.viewports[static_cast<size_t>(view)];
        const QPoint c = Centre(view);
        return {c.x() + (u + s.pan.x) / (0.005 * s.zoom), c.y() - (v + s.pan.y) / (0.005 * s.zoom)};
    }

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

// A real drag over a textured grid: the window's frames redraw each view only around the moved
// point, and what the canvas shows after it is what drawing every view anew shows.
TEST_F(RealInput, ADragInTheWindowShowsWhatAFullRedrawShows) {
    EditorState& s = f->state;
    const int n = 12;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            s.workingModel.Point_Add(Vec3(0.25f * (x - n / 2), 0.25f * (y - n / 2),
                                          0.1f * static_cast<float>((x * y) % 3)),
                                     false);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x;
            for (const auto& corners :
                 {std::array{a, a + 1, a + n + 2}, std::array{a, a + n + 2, a + n + 1}}) {
                MeshTriangle t = DefaultTriangle();
                for (int k = 0; k < 3; ++k) t.point_index[k] = corners[static_cast<size_t>(k)];
                t.texture = -1;
                s.workingModel.triangles.push_back(t);
            }
        }
    s.workingModel.Update_Centers_And_Normals();
    s.GrowStates();
    const size_t origin = static_cast<size_t>((n / 2) * (n + 1) + n / 2);
    s.pointState[origin] = Selected;

    const QPoint c = Centre(TopRight);
    ASSERT_TRUE(MoveTo(c));
    Xdo({"mousedown", "1"});
    ASSERT_TRUE(Until([&] { return f->window.HasCapture(); }));
    int patched = 0;
    for (int step = 1; step <= 8; ++step) {
        ASSERT_TRUE(MoveTo(c + QPoint(3 * step, step)));
        ASSERT_TRUE(f->WaitTicks(2));
        patched += f->window.Editor().Frames().ViewsPatchedLastFrame();
    }
    EXPECT_GT(patched, 0);
    // Still held: the picture the drag's frames left, then every view drawn anew (Check Meshes
    // on and off) from the same state.
    const QImage shown = f->window.Canvas()->grabFramebuffer();
    s.checkMeshesMode = 1;
    f->window.Canvas()->grabFramebuffer();
    s.checkMeshesMode = 0;
    const QImage anew = f->window.Canvas()->grabFramebuffer();
    EXPECT_EQ(f->window.Editor().Frames().ViewsRedrawnLastFrame(), 4);
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(Until([&] { return !f->window.HasCapture(); }));
    EXPECT_TRUE(shown == anew);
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

namespace {

// Opens `path` as a dropped or handed-over file does.
bool Open(Frame& f, const QString& path) { return f.window.OpenFile(QFile::encodeName(path).toStdString()); }

// A two-triangle model file whose points are not those of kModel.
const std::string kOtherModel =
    "0.5\n\n0 4 2\n\n\n0\t-2.000000 1.000000 0.500000\n1\t3.000000 1.000000 0.500000\n"
    "2\t3.000000 2.000000 -1.000000\n3\t-2.000000 2.000000 4.000000\n\n"
    "0\t-1 0 0 1 2 0.000000 0.000000 1.000000 0.000000 1.000000 1.000000\n"
    "1\t-1 0 0 2 3 0.000000 0.000000 1.000000 1.000000 0.000000 1.000000\n";

std::vector<Vec3> Positions(const EditorState& s) {
    std::vector<Vec3> out;
    for (const MeshPoint& p : s.workingModel.points) out.push_back(p.position);
    return out;
}

}  // namespace

// Move the open model, open another file and discard the move, press Ctrl+Z: the new document
// keeps its own points and stays unmodified, so Save cannot write the old model over it.
TEST_F(RealInput, UndoAfterOpenLeavesTheNewDocumentAlone) {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.dat"));
    const QString other = dir.filePath(QStringLiteral("other.dat"));
    WriteFile(first, kModel);
    WriteFile(other, kOtherModel);
    ASSERT_TRUE(Open(*f, first));
    for (int32_t& st : f->state.pointState) st = Selected;

    // Drag the selection in the top-right view: one undo step, the document modified.
    const QPoint c = Centre(TopRight) + QPoint(W / 8, H / 8);  // away from the points
    ASSERT_TRUE(MoveTo(c));
    Xdo({"mousedown", "1"});
    ASSERT_TRUE(Until([&] { return f->window.HasCapture(); }));
    ASSERT_TRUE(MoveTo(c + QPoint(4, 0)));
    ASSERT_TRUE(MoveTo(c + QPoint(40, 0)));
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(Until([&] { return !f->window.HasCapture(); }));
    ASSERT_TRUE(f->state.Modified());
    ASSERT_NE(f->state.workingModel.points[1].position.x, 1.0f);

    // Ctrl+O: Discard the move, then choose the other file.
    bool asked = false, chosen = false;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        ASSERT_NE(box, nullptr) << "no question about the unsaved move";
        asked = true;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            ASSERT_NE(d, nullptr) << "no Open dialog";
            chosen = true;
            ChooseFile(d, other);
        });
        box->button(QMessageBox::Discard)->click();
    });
    ASSERT_TRUE(Keys(QStringLiteral("ctrl+o")));
    ASSERT_TRUE(Until([&] { return chosen && f->state.workingModel.Point_Get_Count() == 4; }));
    EXPECT_TRUE(asked);
    const std::vector<Vec3> opened = Positions(f->state);
    const QString title = f->window.windowTitle();
    EXPECT_FALSE(title.endsWith('*')) << title.toStdString();

    const int framesBefore = f->ticks;
    ASSERT_TRUE(Keys(QStringLiteral("ctrl+z")));
    ASSERT_TRUE(Until([&] { return f->ticks > framesBefore + 10; }));
    EXPECT_EQ(Positions(f->state), opened);
    EXPECT_FALSE(f->state.Modified());
    EXPECT_EQ(f->window.windowTitle(), title);
    EXPECT_EQ(ReadFile(other), kOtherModel);
}

// Two clicks in Add Points are two undo steps: Ctrl+Z takes back the second point only.
TEST_F(RealInput, CtrlZAfterTwoAddedPointsTakesBackTheSecond) {
    f->window.CommandAction(res::ID_ADD_POINTS)->trigger();
    ASSERT_EQ(f->state.addPointsMode, 1);
    const QPoint at[2] = {Centre(TopLeft) + QPoint(20, -10), Centre(TopLeft) + QPoint(-40, 20)};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(MoveTo(at[i]));
        Xdo({"click", "1"});
        ASSERT_TRUE(Until([&] {
            return f->state.workingModel.Point_Get_Count() == i + 1 && !f->window.HasCapture();
        }));
    }
    ASSERT_TRUE(MoveTo(Centre(TopLeft) + QPoint(60, 60)));  // no click lands here
    ASSERT_TRUE(Keys(QStringLiteral("ctrl+z")));
    ASSERT_TRUE(Until([&] { return f->state.workingModel.Point_Get_Count() == 1; }));
    f->WaitTicks(5);
    ASSERT_EQ(f->state.workingModel.Point_Get_Count(), 1);
    // The first click's point: twenty pixels right, ten up at zoom 5 in the X/Z view.
    const Vec3 p = f->state.workingModel.points[0].position;
    EXPECT_NEAR(p.x, 0.5f, 1e-4);
    EXPECT_NEAR(p.z, 0.25f, 1e-4);
    // And once more: the first point goes too.
    ASSERT_TRUE(Keys(QStringLiteral("ctrl+z")));
    ASSERT_TRUE(Until([&] { return f->state.workingModel.Point_Get_Count() == 0; }));
}

// The wheel zooms towards the point under the cursor: a point of the model stays under it, in a
// fixed view and in the 3D view, where it stays the one marked as under the cursor.
TEST_F(RealInput, WheelKeepsThePointUnderTheCursor) {
    AddSelectedPoint(f->state, Vec3(1.5f, 0.75f, 0));
    f->state.pointState[0] = Normal;
    struct Case {
        int view;
        const char* wheel;  // 4 away from the user: closer; 5 towards: farther
    };
    for (const Case& c : {Case{TopRight, "4"}, Case{BottomRight, "4"}, Case{BottomRight, "5"}}) {
        SCOPED_TRACE(c.view);
        const QPointF before = PixelOf(c.view, 1.5, 0.75);
        const QPoint cursor = before.toPoint();
        ASSERT_TRUE(MoveTo(cursor));
        const float zoom = f->state.viewports[static_cast<size_t>(c.view)].zoom;
        Xdo({"click", "--repeat", "3", "--delay", "30", c.wheel});
        ASSERT_TRUE(Until([&] {
            const float now = f->state.viewports[static_cast<size_t>(c.view)].zoom;
            return std::abs(now - zoom) > 0.4f * zoom;
        }));
        ASSERT_TRUE(f->WaitTicks(3));
        const QPointF after = PixelOf(c.view, 1.5, 0.75);
        EXPECT_LT(std::hypot(after.x() - before.x(), after.y() - before.y()), 1.0)
            << after.x() << "," << after.y() << " was " << before.x() << "," << before.y();
        if (c.view == BottomRight) EXPECT_EQ(f->state.pointState[0], Highlighted);
    }
}

// A file opens framed, and Home frames it again after the views were moved away: the model's
// bounding box fills every view within a margin. What is checked is what is on screen: the point
// markers span most of each view along one side, inside it, around its centre.
TEST_F(RealInput, OpenAndHomeFrameTheModelInEveryView) {
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.dat"));
    WriteFile(other, kOtherModel);
    auto expectFramed = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(MoveTo({W / 2, 2}));  // the cursor marks no point
        ASSERT_TRUE(f->WaitTicks(5));
        const QImage shot = f->window.Canvas()->grabFramebuffer();
        ASSERT_FALSE(shot.isNull());
        const int w = shot.width() / 2, h = shot.height() / 2;
        for (int v = TopLeft; v <= BottomRight; ++v) {
            SCOPED_TRACE(v);
            const QRect quadrant((v % 2) * w, (v / 2) * h, w, h);
            // The point markers: cyan squares of six pixels around each point.
            QRect markers;
            for (int y = quadrant.top(); y <= quadrant.bottom(); ++y)
                for (int x = quadrant.left(); x <= quadrant.right(); ++x)
                    if (shot.pixel(x, y) == qRgb(0, 255, 255)) markers |= QRect(x, y, 1, 1);
            ASSERT_FALSE(markers.isEmpty());
            EXPECT_TRUE(quadrant.adjusted(2, 2, -2, -2).contains(markers));
            const double fill =
                std::max(double(markers.width()) / w, double(markers.height()) / h);
            EXPECT_GT(fill, 0.8);
            EXPECT_LT(fill, 0.98);
            EXPECT_LT((markers.center() - quadrant.center()).manhattanLength(), 6);
        }
    };
    ASSERT_TRUE(Open(*f, other));
    expectFramed("opened");

    // Somewhere else, small and off to the side in every view.
    for (int v = TopLeft; v <= BottomRight; ++v) {
        f->state.viewports[static_cast<size_t>(v)].zoom = 40.0f;
        f->state.viewports[static_cast<size_t>(v)].pan = Vec3(30, -20, 0);
    }
    ASSERT_TRUE(MoveTo(Centre(TopLeft)));
    ASSERT_TRUE(Keys(QStringLiteral("Home")));
    ASSERT_TRUE(Until([&] { return f->state.viewports[TopLeft].zoom < 10.0f; }));
    expectFramed("Home");
}

// The tools with real input: a face of the front view picked by a click with the Select tool,
// turned a quarter with the Rotate tool, moved with Transform..., and saved.
TEST_F(RealInput, SelectAFaceRotateItTransformItAndSave) {
    EditorState& s = f->state;
    for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(2, 0, 0),
                          Vec3(3, 0, 0), Vec3(2, 0, 1)}) {
        s.workingModel.Point_Add(p, false);
        s.displayModel.Point_Add(p, false);
    }
    for (int t = 0; t < 2; ++t) {
        s.workingModel.Triangle_Add(3 * t, 3 * t + 1, 3 * t + 2);
        s.displayModel.Triangle_Add(3 * t, 3 * t + 1, 3 * t + 2);
    }
    s.GrowStates();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("turned.dat"));
    s.currentFileName = path.toStdString();

    // Select tool by its key, Triangles by its tool bar button.
    ASSERT_TRUE(MoveTo(Centre(TopLeft)));
    ASSERT_TRUE(Keys(QStringLiteral("q")));
    ASSERT_TRUE(Until([&] { return f->window.ModePane()->text() == QStringLiteral("Select"); }));
    QWidget* button = f->window.ToolBar()->widgetForAction(f->window.CommandAction(res::ID_ELEMENTS_TRIANGLES));
    ASSERT_NE(button, nullptr);
    const QPoint b = button->mapToGlobal(button->rect().center());
    Xdo({"mousemove", QString::number(b.x()), QString::number(b.y()), "click", "1"});
    ASSERT_TRUE(Until([&] { return s.selectElements == SelectElements::Triangles; }));

    // A click inside the first face, away from its centre marker.
    ASSERT_TRUE(MoveTo(PixelOf(TopLeft, 0.2, 0.15).toPoint()));
    Xdo({"click", "1"});
    ASSERT_TRUE(Until([&] { return IsSelected(s.triangleState[0]); }));
    EXPECT_FALSE(IsSelected(s.triangleState[1]));

    // Rotate: from right of the face's centre (0.5, 0.5) to above it, snapped by Shift to a
    // quarter turn counter-clockwise on the screen.
    ASSERT_TRUE(Keys(QStringLiteral("e")));
    ASSERT_TRUE(Until([&] { return f->window.ModePane()->text() == QStringLiteral("Rotate"); }));
    ASSERT_TRUE(MoveTo(PixelOf(TopLeft, 1.5, 0.5).toPoint()));
    Xdo({"keydown", "Shift_L", "mousedown", "1"});
    ASSERT_TRUE(Until([&] { return f->window.HasCapture(); }));
    ASSERT_TRUE(MoveTo(PixelOf(TopLeft, 1.2, 1.2).toPoint()));
    ASSERT_TRUE(MoveTo(PixelOf(TopLeft, 0.52, 1.5).toPoint()));
    Xdo({"mouseup", "1", "keyup", "Shift_L"});
    ASSERT_TRUE(Until([&] { return !f->window.HasCapture(); }));
    EXPECT_EQ(s.undo.undoTop, 0);

    // Transform...: up by 2 in Z.
    WhenModal<TemplateDialog>([&](TemplateDialog* d) {
        ASSERT_NE(d, nullptr);
        d->Field(12)->setText(QStringLiteral("2"));
        QTest::mouseClick(d->Button(IDOK_), Qt::LeftButton);
    });
    ASSERT_TRUE(Keys(QStringLiteral("ctrl+shift+t")));
    ASSERT_TRUE(Until([&] { return s.undo.undoTop == 1; }));
    // The keys go to whichever window has the focus, and without a window manager nothing
    // hands it back to the editor when the dialog closes.
    ASSERT_TRUE(Until([&] { return !QApplication::activeModalWidget(); }));
    f->window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f->window, 10000));
    ASSERT_TRUE(Keys(QStringLiteral("ctrl+s")));
    ASSERT_TRUE(Until([&] { return !s.Modified(); }));

    CKestruneModel saved;
    CKestruneWindow services;
    ASSERT_TRUE(saved.File_Load(path.toStdString(), services));
    ASSERT_EQ(saved.Point_Get_Count(), 6);
    const Vec3 want[6] = {{1, 0, 2}, {1, 0, 3}, {0, 0, 2}, {2, 0, 0}, {3, 0, 0}, {2, 0, 1}};
    for (int k = 0; k < 6; ++k) {
        const Vec3 p = saved.points[static_cast<size_t>(k)].position;
        EXPECT_NEAR(p.x, want[k].x, 1e-5) << k;
        EXPECT_NEAR(p.y, want[k].y, 1e-5) << k;
        EXPECT_NEAR(p.z, want[k].z, 1e-5) << k;
    }
}
