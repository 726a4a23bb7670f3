// Autosave that cannot write: the window says so until a copy succeeds again, and copies left
// by a crash are still offered from a folder this instance cannot write to.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>

#include "gui_helpers.h"
#include "platform/recovery.h"

namespace {

void Edit(EditorState& s, float x) {
    s.workingModel.Point_Add(Vec3(x, 0, 0), false);
    s.displayModel.Point_Add(Vec3(x, 0, 0), false);
    s.GrowStates();
    s.MarkChanged();
}

bool WarningShown(MainWindow& w) {
    auto* label = w.findChild<QLabel*>(QStringLiteral("autosaveWarning"));
    return label && label->isVisible();
}

}  // namespace

TEST(AutosaveFailure, WarnsOnceStaysInTheStatusBarAndClearsWhenACopySucceeds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString model = dir.filePath(QStringLiteral("ship.dat"));
    WriteFile(model, kModel);
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    const QString moved = dir.filePath(QStringLiteral("moved"));

    Frame f;
    int64_t now = 0;
    f.window.Autosaving() = AutosavePolicy(300, [&] { return now; });
    RecoveryStore store(folder);
    ASSERT_TRUE(store.Valid());
    f.window.AttachRecovery(&store);
    ASSERT_TRUE(f.window.OpenFile(QFile::encodeName(model).toStdString()));

    // The folder is gone and a file stands in its way: no copy can be written there (even by
    // root, which a read-only folder would not stop).
    ASSERT_TRUE(QDir().rename(folder, moved));
    WriteFile(folder, "in the way");

    int boxes = 0;
    QString text;
    const auto answer = [&](QMessageBox* box) {
        if (!box) return;
        ++boxes;
        text = box->text();
        box->accept();
    };
    WhenModal<QMessageBox>(answer);
    Edit(f.state, 5);
    ASSERT_TRUE(f.WaitTicks(2));
    now += 300;
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes == 1; }, 10000)) << "no message";
    EXPECT_TRUE(text.contains(folder)) << text.toStdString();
    EXPECT_TRUE(WarningShown(f.window));

    // Failing again: still shown, no second message.
    WhenModal<QMessageBox>(answer, 1500);
    Edit(f.state, 6);
    ASSERT_TRUE(f.WaitTicks(2));
    now += 300;
    ASSERT_TRUE(f.WaitTicks(2));
    now += 300;
    QTest::qWait(1600);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(WarningShown(f.window));

    // Room again: the next copy is written and the warning goes.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(moved, folder));
    now += 300;
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(store.CopyPath()); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !WarningShown(f.window); }, 2000));
    f.window.AttachRecovery(nullptr);
}

// A user whose recovery folder became read-only still gets the copy a crash left there.
TEST(AutosaveFailure, CopiesLeftByACrashAreFoundInAFolderThisInstanceCannotWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Readable by everyone, writable by its owner (root) only.
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    WriteFile(folder + QStringLiteral("/11-1.dat"), kModel);
    ASSERT_EQ(::chmod(QFile::encodeName(folder + QStringLiteral("/11-1.dat")).constData(), 0644), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        RecoveryStore store(folder);
        if (store.Valid()) ::_exit(3);  // the folder was meant to be read-only for this user
        std::vector<RecoveryStore::Orphan> found = store.FindOrphans();
        if (found.size() != 1 || !found[0].copy.endsWith(QStringLiteral("11-1.dat"))) ::_exit(4);
        RecoveryStore::Release(found[0]);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no other user, 3: writable, 4: copy not offered";
}

// A copy's images go with the copy, whether it is removed after a save or deleted when offered;
// another copy's images stay.
TEST(RecoveryImages, GoWithTheirCopyOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    RecoveryStore store(folder);
    ASSERT_TRUE(store.Valid());
    const QString own = QFileInfo(store.CopyPath()).completeBaseName();
    for (const QString& name : {own + ".dat", own + "_checker.png", QStringLiteral("11-1.dat"),
                                QStringLiteral("11-1_checker.png"), QStringLiteral("11-10_x.png")})
        WriteFile(QDir(folder).filePath(name), "x");
    store.Remove();
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(own + "_checker.png")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("11-1_checker.png")));

    std::vector<RecoveryStore::Orphan> found = store.FindOrphans();
    ASSERT_EQ(found.size(), 1u);
    store.Delete(found[0]);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("11-1_checker.png")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("11-10_x.png")));
}
