// Long reads in the real window: the progress shows with the file's name, the window goes on
// running, and Cancel leaves the document, its name and its title exactly as they were.
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "formats/formats.h"
#include "gui_helpers.h"

namespace {

// A model whose reading alone takes well over a second in a test build (the progress shows
// after half a second of it).
void WriteBigModel(const QString& path) {
    CKestruneModel m;
    constexpr int kPoints = 3000000;
    for (int i = 0; i < kPoints; ++i)
        m.Point_Add(Vec3(float(i % 1000), float(i / 1000), float(i % 7)), false);
    for (int i = 0; i + 2 < kPoints; i += 3) m.Triangle_Add(i, i + 1, i + 2);
    std::string error;
    ASSERT_TRUE(formats::Write(m, {}, QFile::encodeName(path).toStdString(), error)) << error;
}

QProgressDialog* Progress() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

}  // namespace

TEST(LongWork, CancelledReadShowsProgressAndLeavesTheDocument) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath(QStringLiteral("ship.dat"));
    WriteFile(small, kModel);
    const QString big = dir.filePath(QStringLiteral("big.dat"));
    WriteBigModel(big);

    Frame f;
    ASSERT_TRUE(f.window.OpenFile(QFile::encodeName(small).toStdString()));
    const QString title = f.window.windowTitle();
    const int points = f.state.workingModel.Point_Get_Count();

    QString label;
    bool cancelPressed = false;
    bool tickedWhileShown = false;
    WhenShown([] { return static_cast<QWidget*>(Progress()); },
              [&](QWidget* w) {
                  auto* d = static_cast<QProgressDialog*>(w);
                  if (!d) return;
                  // The window's timer must go on while the read runs: wait for one tick of it
                  // with the progress up, however slowly a busy machine reads.
                  const int shownAt = f.ticks;
                  tickedWhileShown = QTest::qWaitFor([&] { return f.ticks > shownAt; }, 20000);
                  label = d->labelText();
                  if (auto* cancel = d->findChild<QPushButton*>()) {
                      cancel->click();
                      cancelPressed = true;
                  }
              },
              20000);
    // Any message box during the read is counted and closed; the watcher outlives this test, so
    // it holds its own state and stands down at the end.
    auto messages = std::make_shared<int>(0);
    auto watching = std::make_shared<bool>(true);
    WhenModal<QMessageBox>(
        [messages, watching](QMessageBox* box) {
            if (!box || !*watching) return;
            ++*messages;
            box->accept();
        },
        20000);
    EXPECT_FALSE(f.window.OpenFile(QFile::encodeName(big).toStdString()));

    EXPECT_TRUE(label.contains(QStringLiteral("big.dat"))) << label.toStdString();
    EXPECT_TRUE(cancelPressed) << "no Cancel button";
    EXPECT_TRUE(tickedWhileShown) << "the window's timer stood still during the read";
    EXPECT_EQ(f.window.windowTitle(), title);
    EXPECT_EQ(f.state.currentFileName, QFile::encodeName(small).toStdString());
    EXPECT_EQ(f.state.workingModel.Point_Get_Count(), points);
    EXPECT_FALSE(f.state.Modified());
    EXPECT_EQ(Progress(), nullptr);
    EXPECT_EQ(*messages, 0) << "a cancelled read is no failure to report";

    *watching = false;
}
