// The real main window: title, menus with their ids and shortcuts, check marks, status panes,
// the canvas and the accelerators.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolBar>
#include <set>

#include "gui_helpers.h"
#include "resources/resources.h"

namespace {

// Every item of the menu bar, depth first: "Menu/Submenu|label|id|shortcut"; separators "-".
void Flatten(QMenu* menu, const QString& path, QStringList& out) {
    // Recurses over the menu's own actions in order, so each submenu's items are listed right
    // after the line that opens it; the path grows by "/" plus the submenu label, as in
    // "&File/Recent &Files".
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            // Separators carry no label or id, so only the path and "-" are written; this still
            // keeps separator positions comparable.
            out << path + QStringLiteral("|-");
        } else if (a->menu()) {
            // A submenu line is marked with ">" before its label and gets no id or shortcut field.
            out << path + QStringLiteral("|>") + a->text();
            Flatten(a->menu(), path + QLatin1Char('/') + a->text(), out);
        } else {
            // The id comes from the action's data read as an int; an empty shortcut leaves the
            // last field empty, as in "&File/Recent &Files|&1|170|".
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(path, a->text(), QString::number(a->data().toInt()),
                            a->shortcut().toString());
        }
    }
}

QStringList MenuBarItems(MainWindow& w) {
    QStringList out;
    // Each top-level action's text, such as "&File", becomes the path prefix of every item under
    // it, and the menus follow in menu-bar order.
    for (QAction* top : w.menuBar()->actions()) Flatten(top->menu(), top->text(), out);
    return out;
}

// The checked items of a menu after it has been opened, by command id.
std::set<int> CheckedAfterOpening(QMenu* menu) {
    // The menu is popped up before reading because the marks are expected to be refreshed when a
    // menu opens; the final check of the state-driven test depends on this.
    menu->popup(QPoint(10, 10));
    std::set<int> checked;
    for (QAction* a : menu->actions())
        if (a->isChecked()) checked.insert(a->data().toInt());
    // Hidden again so the next call opens it fresh and no popup stays open between steps.
    menu->hide();
    return checked;
}

}  // namespace

// Checks the window at start-up: title, maximised state, icon, a running frame timer and three
// status panes with fixed texts and widths.
TEST(MainWindow, OpensMaximisedWithTitleIconAndStatusPanes) {
    Frame f;
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Vexmora 3D"));
    EXPECT_TRUE(f.window.isMaximized());
    EXPECT_FALSE(f.window.windowIcon().isNull());
    EXPECT_TRUE(f.window.FrameTimer()->isActive());
    // A 20 ms interval allows up to 50 timer ticks per second.
    EXPECT_EQ(f.window.FrameTimer()->interval(), 20);

    const char* texts[3] = {"Coordinates", "Information goes here", "Vexmora 3D v0.76 by Kestrune"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.window.Pane(i)->text(), QString::fromUtf8(texts[i]));
    // Only the outer panes have fixed widths, 90 and 285; the middle one is checked against the
    // remainder instead.
    EXPECT_EQ(f.window.Pane(0)->width(), 90);
    EXPECT_EQ(f.window.Pane(2)->width(), 285);
    // Left to right, the middle pane taking the rest of the bar.
    const int x0 = f.window.Pane(0)->x(), x1 = f.window.Pane(1)->x(), x2 = f.window.Pane(2)->x();
    EXPECT_LT(x0, x1);
    EXPECT_LT(x1, x2);
    // The mode pane stands between the middle pane and the credit line.
    EXPECT_EQ(f.window.ModePane()->text(), QStringLiteral("Move"));
    EXPECT_GT(f.window.ModePane()->x(), x1);
    EXPECT_LT(f.window.ModePane()->x(), x2);
    // Lower bound for the middle pane: the window width minus both fixed panes, the mode pane and
    // 40 pixels of slack; for example 1920 - 90 - 285 - 60 - 40 = 1445 with a 60-pixel mode pane.
    EXPECT_GT(f.window.Pane(1)->width(),
              f.window.width() - 90 - 285 - f.window.ModePane()->width() - 40);
    // The credit pane's right edge must sit within 12 pixels of the status bar's right end.
    EXPECT_NEAR(x2 + 285, f.window.statusBar()->width(), 12);

    // A long text is cut, never widening the window.
    const int width = f.window.width();
    // If the label sized itself to its text, 2000 characters would need far more than the window's
    // width.
    f.window.SetPaneText(1, std::string(2000, 'x'));
    // The markup checks that the pane stays plain text rather than rendering it in bold.
    f.window.SetPaneText(0, "<b>1.000, 2.000</b>");
    // The wait lets queued layout passes run before the width is compared.
    QTest::qWait(50);
    EXPECT_EQ(f.window.width(), width);
    EXPECT_EQ(f.window.Pane(0)->textFormat(), Qt::PlainText);
}

// The canvas must fit exactly between the tool bar and the status bar, and the viewport record
// named Window must match its size in device pixels.
TEST(MainWindow, CanvasFillsTheAreaAboveTheStatusBarAndIsTheWindowRecord) {
    Frame f;
    GLCanvas* canvas = f.window.Canvas();
    const QRect c(canvas->mapTo(&f.window, QPoint(0, 0)), canvas->size());
    const QRect bar = f.window.statusBar()->geometry();
    EXPECT_EQ(c.left(), 0);
    EXPECT_EQ(c.width(), f.window.width());
    // QRect::bottom() is inclusive, so the first row below the canvas is bottom()+1; equality
    // means there is no gap and no overlap.
    EXPECT_EQ(c.bottom() + 1, bar.top());
    // Below the menu bar and the tool bar.
    EXPECT_EQ(c.top(), f.window.ToolBar()->geometry().bottom() + 1);
    EXPECT_EQ(f.window.ToolBar()->geometry().top(), f.window.menuBar()->geometry().bottom() + 1);

    // The record holds physical pixels, so logical sizes are scaled by the device pixel ratio and
    // rounded; for example 800 logical pixels at ratio 1.25 give 1000.
    const qreal dpr = canvas->devicePixelRatioF();
    const ViewportState& w = f.state.viewports[Window];
    EXPECT_EQ(static_cast<int>(w.right), qRound(canvas->width() * dpr));
    EXPECT_EQ(static_cast<int>(w.bottom), qRound(canvas->height() * dpr));
}

// Compares the whole menu bar with a fixed list of "path|label|id|shortcut" strings, so any item
// that is added, moved or renumbered fails the test.
TEST(MainWindow, MenuBarHoldsEveryItemWithItsIdAndShortcut) {
    // Settings are cleared first so Recent Files shows its eight entries as bare "&1" to "&8" with
    // ids 170 to 177.
    ForgetSettings();  // no recent files
    Frame f(false);
    const QStringList expected = {
        "&File|&New\tCtrl+N|120|Ctrl+N",
        "&File|&Open\tCtrl+O|121|Ctrl+O",
        "&File|-",
        "&File|&Save\tCtrl+S|122|Ctrl+S",
        "&File|Save &As\tCtrl+A|123|Ctrl+A",
        "&File|&Import...\tCtrl+I|125|Ctrl+I",
        "&File|E&xport...\tCtrl+Shift+E|126|Ctrl+Shift+E",
        "&File|-",
        "&File|>Recent &Files",
        "&File/Recent &Files|&1|170|",
        "&File/Recent &Files|&2|171|",
        "&File/Recent &Files|&3|172|",
        "&File/Recent &Files|&4|173|",
        "&File/Recent &Files|&5|174|",
        "&File/Recent &Files|&6|175|",
        "&File/Recent &Files|&7|176|",
        "&File/Recent &Files|&8|177|",
        "&File|-",
        "&File|Exit\tCtrl+Q|124|Ctrl+Q",
        "&Edit|Info|104|",
        "&Edit|Check Meshes|103|",
        "&Edit|Remove Duplicates|109|",
        "&Edit|Reverse Triangles|110|",
        "&Edit|-",
        "&Edit|&Edit Point\tCtrl+E|105|Ctrl+E",
        "&Edit|Extrude Points|107|",
        "&Edit|Scale Points|111|",
        "&Edit|-",
        "&Edit|Add Points|101|",
        "&Edit|Add Triangles|102|",
        "&Edit|&Hide\tCtrl+H|108|Ctrl+H",
        "&Edit|Unhide &All\tCtrl+U|113|Ctrl+U",
        "&Edit|&Undo\tCtrl+Z|112|Ctrl+Z",
        "&Edit|&Redo\tCtrl+Y|114|Ctrl+Y",
        "&Edit|-",
        "&Edit|Select All\tCtrl+Shift+A|180|Ctrl+Shift+A",
        "&Edit|Select None\tCtrl+D|181|Ctrl+D",
        "&Edit|Invert Selection\tCtrl+Shift+I|182|Ctrl+Shift+I",
        "&Edit|Delete\tDel|183|",
        "&Edit|-",
        "&Edit|&Transform...\tCtrl+Shift+T|210|Ctrl+Shift+T",
        "&Mesh|Weld Selected|220|",
        "&Mesh|Weld by Distance\u2026|221|",
        "&Mesh|-",
        "&Mesh|Mirror X|222|",
        "&Mesh|Mirror Y|223|",
        "&Mesh|Mirror Z|224|",
        "&Mesh|Duplicate\tCtrl+Shift+D|225|Ctrl+Shift+D",
        "&Mesh|-",
        "&Mesh|Extrude Faces|226|",
        "&Mesh|Subdivide|227|",
        "&Mesh|Make Triangle|228|",
        "&Mesh|-",
        "&Mesh|Flip Normals|229|",
        "&Mesh|Make Normals Consistent|230|",
        "&Mesh|Delete Loose Points|231|",
        "&Texture|&Edit Texture\tCtrl+T|130|Ctrl+T",
        "&Texture|Load Texture|131|",
        "&Texture|>Set Texture",
        "&Texture/Set Texture|Not Loaded|136|",
        "&Texture/Set Texture|Not Loaded|137|",
        "&Texture/Set Texture|Not Loaded|138|",
        "&Texture/Set Texture|Not Loaded|139|",
        "&Texture/Set Texture|Not Loaded|140|",
        "&Texture|>Remove Texture",
        "&Texture/Remove Texture|Not Loaded|141|",
        "&Texture/Remove Texture|Not Loaded|142|",
        "&Texture/Remove Texture|Not Loaded|143|",
        "&Texture/Remove Texture|Not Loaded|144|",
        "&Texture/Remove Texture|Not Loaded|145|",
        "&Texture|-",
        "&Texture|Remap Texture (X Y)|133|",
        "&Texture|Remap Texture (X Z)|134|",
        "&Texture|Remap Texture (Y Z)|135|",
        "&Texture|Remap Texture (Side)|132|",
        "&View|>Top Left",
        "&View/Top Left|Wireframe|163|",
        "&View/Top Left|Flat|153|",
        "&View/Top Left|Texture|159|",
        "&View|>Top Right",
        "&View/Top Right|Wireframe|162|",
        "&View/Top Right|Flat|152|",
        "&View/Top Right|Texture|158|",
        "&View|>Bottom Left",
        "&View/Bottom Left|Wireframe|160|",
        "&View/Bottom Left|Flat|150|",
        "&View/Bottom Left|Texture|156|",
        "&View|>Bottom Right",
        "&View/Bottom Right|Wireframe|161|",
        "&View/Bottom Right|Flat|151|",
        "&View/Bottom Right|Texture|157|",
        "&View/Bottom Right|-",
        "&View/Bottom Right|Show Points|154|",
        "&View/Bottom Right|Show Triangles|155|",
        "&View|-",
        "&View|Frame All\tHome|184|",
        "&View|Frame Selected\tNum .|185|",
        "T&ools|&Select\tQ|211|",
        "T&ools|&Move\tW|212|",
        "T&ools|&Rotate\tE|213|",
        "T&ools|S&cale\tR|214|",
        "T&ools|-",
        "T&ools|Add &Points|101|",
        "T&ools|Add &Triangles|102|",
        "T&ools|-",
        "T&ools|Select P&oints|215|",
        "T&ools|Select Tri&angles|216|",
        "T&ools|-",
        "T&ools|Pivot at Selection &Centre|217|",
        "T&ools|Pivot at Model &Origin|218|",
        "&Help|Keys and Mouse\u2026|190|",
        "&Help|About Vexmora 3D|191|",
    };
    EXPECT_EQ(MenuBarItems(f.window), expected);
    // The menu bar must be drawn inside the window rather than handed to a platform menu.
    EXPECT_FALSE(f.window.menuBar()->isNativeMenuBar());

    // Items with a check mark are exactly the modes and the view settings.
    std::set<int> checkable;
    // Only ids 100 to 169 are scanned; an id without an action gives null and is skipped.
    for (int id = 100; id < 170; ++id)
        if (QAction* a = f.window.CommandAction(id); a && a->isCheckable()) checkable.insert(id);
    std::set<int> modes = {101, 102, 103, 130};
    // Every view id from 150 to 163 is expected to be checkable, along with the four mode
    // commands.
    for (int id = 150; id <= 163; ++id) modes.insert(id);
    EXPECT_EQ(checkable, modes);
}

// Each step triggers a command, opens the menu that holds it and compares the full set of checked
// ids, so marks that must vanish are covered as well as new ones.
TEST(MainWindow, CheckMarksFollowTheStateWhenAMenuOpens) {
    Frame f;
    QMenu* tl = f.window.ViewSubmenu(TopLeft);
    QMenu* tr = f.window.ViewSubmenu(TopRight);
    QMenu* bl = f.window.ViewSubmenu(BottomLeft);
    QMenu* br = f.window.ViewSubmenu(BottomRight);
    // Takes the second menu-bar entry as the Edit menu, by position.
    QMenu* edit = f.window.menuBar()->actions().at(1)->menu();

    // Start-up marks.
    EXPECT_EQ(CheckedAfterOpening(tl), std::set<int>{163});
    EXPECT_EQ(CheckedAfterOpening(tr), std::set<int>{162});
    EXPECT_EQ(CheckedAfterOpening(bl), std::set<int>{160});
    // Bottom Right starts with two marks, a render mode (157) and the Show Points toggle (154),
    // which are independent of each other.
    EXPECT_EQ(CheckedAfterOpening(br), (std::set<int>{157, 154}));
    EXPECT_EQ(CheckedAfterOpening(edit), std::set<int>{});

    struct Step {
        int command;
        QMenu* menu;
        std::set<int> checked;
    };
    // The steps run in order and each expectation builds on the ones before; for example, the
    // first 154 step expects {161} only because 161 and 154 were already marked.
    const Step steps[] = {
        {152, tr, {152}},  // Flat in Top Right moves the mark there
        {152, tr, {152}},  // choosing it again changes nothing
        {163, tl, {163}},  // other submenus keep theirs
        {156, bl, {156}},           {161, br, {161, 154}},
        {154, br, {161}},                                // Show Points toggles off ...
        {155, br, {161, 155}},                           // ... Show Triangles on
        {154, br, {161, 154, 155}}, {101, edit, {101}},  // Add Points
        {102, edit, {102}},                              // Add Triangles turns Add Points off
        {103, edit, {102, 103}},                         // Check Meshes
        {102, edit, {103}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        f.window.CommandAction(s.command)->trigger();
        EXPECT_EQ(CheckedAfterOpening(s.menu), s.checked);
    }
    // The render modes chosen from the menus must also be written to the state, not only shown as
    // marks.
    EXPECT_EQ(f.state.viewports[TopRight].renderMode, Flat);
    EXPECT_EQ(f.state.viewports[BottomLeft].renderMode, Texture);

    // Marks come from the state, also when something else changed it.
    f.state.viewports[TopLeft].renderMode = Texture;
    // No command was triggered here, so the mark on Texture (159) can only come from reading the
    // state when the menu opens.
    EXPECT_EQ(CheckedAfterOpening(tl), std::set<int>{159});
}

// Each Ctrl+key pressed on the canvas must fire its action exactly once; a modal dialog the
// command opens is rejected so the loop can go on.
TEST(MainWindow, AcceleratorsRunTheirCommands) {
    Frame f;
    struct Row {
        Qt::Key key;
        int command;
        bool opensDialog;  // file dialog or message box, dismissed here
    };
    const Row rows[] = {
        {Qt::Key_N, 120, false}, {Qt::Key_O, 121, true},  {Qt::Key_S, 122, true},
        {Qt::Key_A, 123, true},  {Qt::Key_E, 105, true},  {Qt::Key_H, 108, false},
        {Qt::Key_U, 113, false}, {Qt::Key_T, 130, false}, {Qt::Key_Z, 112, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        // Shortcuts only reach an active window; without a window manager nothing gives the
        // activation back after a modal box closes.
        f.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
        QSignalSpy spy(f.window.CommandAction(r.command), &QAction::triggered);
        bool dismissed = false;
        // Registered before the key press, since a modal dialog opened by the command would hold
        // control until it is closed.
        if (r.opensDialog)
            WhenModal<QDialog>([&](QDialog* d) {
                // A null dialog leaves dismissed false, so the wait below times out and the row
                // fails.
                dismissed = d != nullptr;
                if (d) d->reject();
            });
        QTest::keyClick(f.window.Canvas(), r.key, Qt::ControlModifier);
        // Exactly one: zero means the shortcut never reached the action, and two means it fired
        // twice.
        EXPECT_EQ(spy.count(), 1);
        if (r.opensDialog) {
            // Allows up to 15 seconds for the dialog to appear and be rejected before the next row
            // starts.
            EXPECT_TRUE(QTest::qWaitFor([&] { return dismissed; }, 15000));
        }
    }

    // And the command really runs: Ctrl+H hides the selected point, Ctrl+U shows it again.
    f.state.workingModel.Point_Add(Vec3(1, 2, 3), false);
    // The same point is added to both models so that index 0 exists in each before its state is
    // set.
    f.state.displayModel.Point_Add(Vec3(1, 2, 3), false);
    f.state.pointState[0] = Selected;
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClick(f.window.Canvas(), Qt::Key_H, Qt::ControlModifier);
    // The selected point's state is replaced by Hidden, not merely cleared.
    EXPECT_EQ(f.state.pointState[0], Hidden);
    QTest::keyClick(f.window.Canvas(), Qt::Key_U, Qt::ControlModifier);
    // After unhiding, the point is only required to be no longer Hidden; whether it is still
    // selected is not checked.
    EXPECT_NE(f.state.pointState[0], Hidden);
}

// Window titles and menu texts must show characters that Qt would otherwise treat specially.
TEST(MainWindow, TitleAndMenuLabelsAreShownAsGiven) {
    Frame f(false);
    // "[*]" in a file name is not Qt's modified marker.
    f.window.SetTitle("Vexmora 3D - /tmp/a[*].dat");
    f.window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    // Read from the native window handle, where Qt would have removed or replaced "[*]" if it had
    // taken it as the modified placeholder.
    EXPECT_EQ(f.window.windowHandle()->title(), QStringLiteral("Vexmora 3D - /tmp/a[*].dat"));

    // A texture name with '&' keeps it: it is not a mnemonic.
    f.window.SetMenuText(137, "/img/wood&stone.png");
    // A doubled '&' is how Qt keeps a literal ampersand in action text, and the id in the action's
    // data must survive the new label.
    EXPECT_EQ(f.window.CommandAction(137)->text(), QStringLiteral("/img/wood&&stone.png"));
    EXPECT_EQ(f.window.CommandAction(137)->data().toInt(), 137);
}

// Exiting with no unsaved changes must close the window within 5 seconds and leave no modal box
// open.
TEST(MainWindow, ExitOfAnUnmodifiedDocumentClosesWithoutAsking) {
    Frame f;
    f.window.CommandAction(res::ID_EXIT)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.window.isVisible(); }, 5000));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
