// What a newcomer sees in the real window: the keys and mouse reference, the mode pane, menu
// hints and confirmations in the status bar, and why a model file did not open.
#include <QDialog>
#include <QLabel>
#include <QAbstractButton>
#include <QMessageBox>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>

#include "gui_helpers.h"
#include "resources/bindings.h"
#include "resources/resources.h"

namespace {

// Presses keys with real X input; false when xdotool is missing.
bool Keys(const QString& keys) { return Xdo({"key", "--clearmodifiers", keys}) == 0; }

}  // namespace

// Help > Keys and Mouse is a scrollable table that names every accelerator of the resource
// table with its command, and the view keys and mouse actions.
TEST(FindingYourWay, KeysAndMouseListsEveryAccelerator) {
    Frame f;
    QStringList keys, what;
    bool scrolls = false;
    std::vector<int> shownHeights, fittingHeights;
    WhenModal<QDialog>([&](QDialog* d) {
        auto* table = d ? d->findChild<QTableWidget*>(QStringLiteral("referenceTable")) : nullptr;
        if (table) {
            for (int r = 0; r < table->rowCount(); ++r) {
                keys << (table->item(r, 0) ? table->item(r, 0)->text() : QString());
                what << (table->item(r, 1) ? table->item(r, 1)->text() : QString());
                shownHeights.push_back(table->rowHeight(r));
            }
            scrolls = table->verticalScrollBar()->maximum() > 0 || table->rowCount() < 20;
            // Each row as high as its text wrapped at the width the dialog gives it.
            table->resizeRowsToContents();
            for (int r = 0; r < table->rowCount(); ++r)
                fittingHeights.push_back(table->rowHeight(r));
        }
        if (d) d->reject();
    });
    f.window.CommandAction(res::ID_HELP_KEYS)->trigger();
    ASSERT_FALSE(keys.isEmpty()) << "no reference table was shown";
    EXPECT_TRUE(scrolls);
    EXPECT_EQ(shownHeights, fittingHeights);
    for (const res::Accelerator& a : res::Accelerators()) {
        const QString key = QString::fromStdString(res::KeyText(a));
        const int row = keys.indexOf(key);
        ASSERT_GE(row, 0) << key.toStdString();
        EXPECT_FALSE(what[row].isEmpty()) << key.toStdString();
    }
    for (const res::KeyBinding& k : res::KeyBindings())
        EXPECT_TRUE(keys.contains(QString::fromUtf8(k.keyName.data(), int(k.keyName.size()))))
            << k.keyName;
    EXPECT_TRUE(keys.contains(QStringLiteral("Mouse")));
}

// The mode pane names the mode the menu checks; a menu hint shows in the middle pane and the
// pane's own text comes back after it.
TEST(FindingYourWay, ModePaneAndMenuHints) {
    Frame f;
    QLabel* mode = f.window.ModePane();
    ASSERT_NE(mode, nullptr);
    const struct {
        int command;
        const char* name;
    } steps[] = {
        {res::ID_ADD_POINTS, "Add Points"},
        {res::ID_ADD_TRIANGLES, "Add Triangles"},  // the one mode replaces the other
        {res::ID_ADD_TRIANGLES, "Move"},           // the tool the editor starts with
        {res::ID_CHECK_MESHES, "Move + Check Meshes"},
        {res::ID_CHECK_MESHES, "Move"},
        {res::ID_TOOL_ROTATE, "Rotate"},
        {res::ID_ADD_POINTS, "Add Points"},  // one tool at a time
        {res::ID_TOOL_SELECT, "Select"},
    };
    for (const auto& s : steps) {
        f.window.CommandAction(s.command)->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return mode->text() == QLatin1String(s.name); }, 2000))
            << s.name << ", shown: " << mode->text().toStdString();
    }

    f.window.SetPaneText(1, "3 points");
    QAction* save = f.window.CommandAction(res::ID_FILE_SAVE);
    save->showStatusText(&f.window);  // what hovering the menu item does
    const QString tip = QString::fromUtf8(res::StatusTip(res::ID_FILE_SAVE).data());
    EXPECT_EQ(f.window.Pane(1)->text(), tip);
    f.window.statusBar()->clearMessage();
    EXPECT_EQ(f.window.Pane(1)->text(), QStringLiteral("3 points"));
    // Text set while a hint shows is what comes back.
    save->showStatusText(&f.window);
    f.window.SetPaneText(1, "4 points");
    EXPECT_EQ(f.window.Pane(1)->text(), tip);
    f.window.statusBar()->clearMessage();
    EXPECT_EQ(f.window.Pane(1)->text(), QStringLiteral("4 points"));
}

// Ctrl+S confirms in the status bar with the file name, and the confirmation goes by itself.
TEST(FindingYourWay, SaveConfirmsWithTheFileName) {
    if (!XdotoolAvailable()) GTEST_SKIP() << "xdotool is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("house.dat"));
    WriteFile(path, kModel);
    Frame f;
    ASSERT_TRUE(f.window.OpenFile(QFile::encodeName(path).toStdString()));
    ASSERT_TRUE(Keys(QStringLiteral("ctrl+s")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return f.window.Pane(1)->text() == QStringLiteral("Saved house.dat"); }, 5000))
        << f.window.Pane(1)->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return f.window.Pane(1)->text() != QStringLiteral("Saved house.dat"); }, 10000));
}

// A damaged model file keeps "Could not load file." and says what is wrong on which line; the
// document stays as it was.
TEST(FindingYourWay, DamagedModelFileNamesItsLine) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.dat"));
    const QString bad = dir.filePath(QStringLiteral("bad.dat"));
    WriteFile(good, kModel);
    std::string damaged = kModel;
    damaged.replace(damaged.find("1.000000 0.000000 0.000000"), 8, "1,000000");
    WriteFile(bad, damaged);
    Frame f;
    ASSERT_TRUE(f.window.OpenFile(QFile::encodeName(good).toStdString()));
    QString text;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        if (!box) return;
        text = box->text();
        box->accept();
    });
    EXPECT_FALSE(f.window.OpenFile(QFile::encodeName(bad).toStdString()));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Could not load file.\n\nbad.dat: line 7: ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("point 2"))) << text.toStdString();
    EXPECT_EQ(f.state.workingModel.Point_Get_Count(), 3);
}

// Ctrl+Q quits, asking first when the document is modified; Cancel keeps the window.
TEST(FindingYourWay, CtrlQQuitsAfterAsking) {
    if (!XdotoolAvailable()) GTEST_SKIP() << "xdotool is not installed";
    Frame f;
    f.state.workingModel.Point_Add(Vec3(0, 0, 0), false);
    f.state.MarkChanged();
    QString asked;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        if (!box) return;
        asked = box->text();
        box->button(QMessageBox::Cancel)->click();
    });
    ASSERT_TRUE(Keys(QStringLiteral("ctrl+q")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(f.window.isVisible());

    f.state.MarkSaved();
    ASSERT_TRUE(Keys(QStringLiteral("ctrl+q")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.window.isVisible(); }, 5000));
}

// Each view names what it shows in its own corner.
TEST(FindingYourWay, ViewsSayWhatTheyAre) {
    Frame f;
    const char* names[4] = {"Front (X/Z)", "Top (X/Y)", "Side (Y/Z)", "3D"};
    const int w = f.window.Canvas()->width() / 2, h = f.window.Canvas()->height() / 2;
    for (int i = 0; i < 4; ++i) {
        QLabel* name = f.window.ViewName(i);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QLatin1String(names[i]));
        EXPECT_TRUE(name->isVisible());
        const QRect quadrant(i % 2 == 0 ? 0 : w, i < 2 ? 0 : h, w, h);
        EXPECT_TRUE(quadrant.contains(name->geometry())) << names[i];
    }
}
