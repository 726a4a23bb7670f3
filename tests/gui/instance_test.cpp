// The built program as a user starts it: one instance per user at a time, a killed instance
// does not block, a second start hands its file over, recovery after a kill, recent files across
// starts, no GL means a message and exit code 1, and Exit ends the process normally.
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fstream>
#include <optional>
#include <sstream>

#include "gui_helpers.h"
#include "platform/instance_lock.h"
#include "resources/resources.h"

namespace {

struct WindowInfo {
    QString id;
    int width = 0, height = 0;
};

// The visible top-level windows of a process whose title matches `name` (a regular expression;
// empty: every window, popups included).
QList<WindowInfo> WindowsOf(qint64 pid, const QString& name = {}) {
    QString out;
    QStringList args = {"search", "--onlyvisible", "--pid", QString::number(pid)};
    // Without --all a window matching either the process or the name would do.
    if (!name.isEmpty())
        args << "--all"
             << "--name" << name;
    RunTool(QStringLiteral("xdotool"), args, &out, 5000);
    QList<WindowInfo> list;
    for (const QString& id : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString geometry;
        RunTool(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", id}, &geometry, 5000);
        WindowInfo w{id};
        for (const QString& line : geometry.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("WIDTH="))) w.width = line.mid(6).toInt();
            if (line.startsWith(QLatin1String("HEIGHT="))) w.height = line.mid(7).toInt();
        }
        list << w;
    }
    return list;
}

// Waits for a window of the process: the main window fills the screen, a message box is small.
std::optional<WindowInfo> WaitForWindow(QProcess& p, const QString& name, bool big,
                                        int timeoutMs = 60000) {
    std::optional<WindowInfo> found;
    (void)QTest::qWaitFor(
        [&] {
            if (p.state() != QProcess::Running) return true;
            for (const WindowInfo& w : WindowsOf(p.processId(), name))
                if ((w.width >= 800) == big) {
                    found = w;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

// Presses Return in the window and waits until it has gone.
void PressReturnIn(QProcess& p, const WindowInfo& w) {
    EXPECT_EQ(Xdo({"windowfocus", "--sync", w.id}), 0);
    EXPECT_EQ(Xdo({"key", "Return"}), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (p.state() != QProcess::Running) return true;
            for (const WindowInfo& open : WindowsOf(p.processId()))
                if (open.id == w.id) return false;
            return true;
        },
        10000));
}

class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        bin = QString::fromLocal8Bit(qgetenv("VEXMORA_BIN"));
        if (bin.isEmpty() || !QFileInfo::exists(bin)) GTEST_SKIP() << "VEXMORA_BIN is not set";
        if (!XdotoolAvailable()) GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(elsewhere.isValid());
        // The user's folders, shared by every start in one test as by one user's sessions.
        for (const char* sub : {"run", "home", "data", "config"})
            ASSERT_TRUE(QDir(tmp.path()).mkpath(QString::fromLatin1(sub)));
        ::chmod(QFile::encodeName(Folder("run")).constData(), 0700);
    }
    void TearDown() override {
        for (auto& p : running)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }
    // Started from another folder, with its own temporary folder so the lock is this test's.
    QString Folder(const char* sub) const {
        return tmp.path() + QLatin1Char('/') + QLatin1String(sub);
    }
    QProcessEnvironment Env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder("run"));
        env.insert(QStringLiteral("HOME"), Folder("home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Folder("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder("config"));
        return env;
    }
    // `inChild` runs in the new process before the editor starts (limits, signals).
    QProcess& Start(QProcessEnvironment env, const QStringList& args = {},
                    std::function<void()> inChild = {}) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        auto p = std::make_unique<QProcess>();
        if (inChild) p->setChildProcessModifier(inChild);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(elsewhere.path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(bin, args);
        EXPECT_TRUE(p->waitForStarted(10000));
        running.push_back(std::move(p));
        return *running.back();
    }
    QProcess& Start(const QStringList& args = {}) { return Start(Env(), args); }
    static int ExitCode(QProcess& p, int timeoutMs = 30000) {
        if (p.state() != QProcess::NotRunning && !p.waitForFinished(timeoutMs)) return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString bin;
    QTemporaryDir tmp, elsewhere;
    std::vector<std::unique_ptr<QProcess>> running;
};

const QString kTitle = QStringLiteral("^Vexmora 3D$");

}  // namespace

TEST_F(Program, SecondInstanceSaysSoAndExitsWithCodeOne) {
    QProcess& first = Start();
    ASSERT_TRUE(WaitForWindow(first, kTitle, true)) << "the main window did not appear";
    // The program's folder is the working directory, wherever it was started from.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(first.processId())).canonicalFilePath(),
              QFileInfo(bin).canonicalPath());

    QProcess& second = Start();
    const auto box = WaitForWindow(second, kTitle, false);
    ASSERT_TRUE(box) << "no message box from the second instance";
    EXPECT_EQ(WindowsOf(second.processId()).size(), 1);  // no main window
    PressReturnIn(second, *box);
    EXPECT_EQ(ExitCode(second), 1);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(WaitForWindow(first, kTitle, true, 5000));
}

TEST_F(Program, LockOfAKilledInstanceDoesNotBlockTheNextStart) {
    QProcess& first = Start();
    ASSERT_TRUE(WaitForWindow(first, kTitle, true));
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGKILL), 0);
    first.waitForFinished(10000);
    // The lock lives in the user's runtime folder, not in the shared temporary folder.
    EXPECT_FALSE(QDir(Folder("run")).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(tmp.path()).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty());

    QProcess& next = Start();
    EXPECT_TRUE(WaitForWindow(next, kTitle, true)) << "the next start did not open its window";
    EXPECT_EQ(next.state(), QProcess::Running);
}

TEST_F(Program, WithoutOpenGLTwoErrorsAndExitCodeOne) {
    QProcessEnvironment env = Env();
    env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    QProcess& p = Start(env);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto box = WaitForWindow(p, QStringLiteral("^Error$"), false);
        ASSERT_TRUE(box) << "no error message";
        PressReturnIn(p, *box);
    }
    EXPECT_EQ(ExitCode(p), 1);
}

TEST_F(Program, ExitFromTheFileMenuEndsWithCodeZero) {
    QProcess& p = Start();
    const auto main = WaitForWindow(p, kTitle, true);
    ASSERT_TRUE(main);
    EXPECT_EQ(Xdo({"windowfocus", "--sync", main->id}), 0);
    // Alt+F opens File; Up from the top wraps to its last item, Exit.
    EXPECT_EQ(Xdo({"key", "alt+f"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return WindowsOf(p.processId()).size() >= 2; }, 10000));
    EXPECT_EQ(Xdo({"key", "Up", "Return"}), 0);
    EXPECT_EQ(ExitCode(p), 0);
}

namespace {

QString TitleOf(const QString& path, bool modified = false) {
    return QStringLiteral("^Vexmora 3D - ") + QRegularExpression::escape(path) +
           (modified ? QStringLiteral("\\*$") : QStringLiteral("$"));
}

// Every recovery copy under `folder`.
QStringList CopiesUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, {QStringLiteral("*.dat")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

}  // namespace

TEST_F(Program, SecondStartWithAFileHandsItToTheRunningWindow) {
    QProcess& first = Start();
    ASSERT_TRUE(WaitForWindow(first, kTitle, true));
    // Named relative to the folder the second start runs in.
    WriteFile(elsewhere.filePath(QStringLiteral("handed.dat")), kModel);
    QProcess& second = Start({QStringLiteral("handed.dat")});
    EXPECT_EQ(ExitCode(second), 0);
    EXPECT_TRUE(WaitForWindow(first, TitleOf(elsewhere.filePath(QStringLiteral("handed.dat"))),
                              true, 20000))
        << "the running window did not open the handed-over file";
}

TEST_F(Program, FileOnTheCommandLineOpensAndABadOneLeavesAnEmptyDocument) {
    const QString bad = elsewhere.filePath(QStringLiteral("bad.dat"));
    WriteFile(bad, "no model here");
    QProcess& p = Start({QStringLiteral("bad.dat")});
    const auto box = WaitForWindow(p, kTitle, false);
    ASSERT_TRUE(box) << "no message about the file";
    PressReturnIn(p, *box);
    EXPECT_TRUE(WaitForWindow(p, kTitle, true, 10000)) << "no empty document";
    p.kill();
    p.waitForFinished(5000);

    const QString good = elsewhere.filePath(QStringLiteral("good.dat"));
    WriteFile(good, kModel);
    QProcess& q = Start({QStringLiteral("good.dat")});
    EXPECT_TRUE(WaitForWindow(q, TitleOf(good), true));
}

TEST_F(Program, RecentFilesSurviveARestart) {
    const QString model = elsewhere.filePath(QStringLiteral("recent.dat"));
    WriteFile(model, kModel);
    QProcess& p = Start({model});
    const auto main = WaitForWindow(p, TitleOf(model), true);
    ASSERT_TRUE(main);
    EXPECT_EQ(Xdo({"windowfocus", "--sync", main->id}), 0);
    EXPECT_EQ(Xdo({"key", "alt+f"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return WindowsOf(p.processId()).size() >= 2; }, 10000));
    EXPECT_EQ(Xdo({"key", "Up", "Return"}), 0);  // Exit
    ASSERT_EQ(ExitCode(p), 0);

    QProcess& next = Start();
    const auto again = WaitForWindow(next, kTitle, true);
    ASSERT_TRUE(again);
    EXPECT_EQ(Xdo({"windowfocus", "--sync", again->id}), 0);
    EXPECT_EQ(Xdo({"key", "alt+f"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return WindowsOf(next.processId()).size() >= 2; }, 10000));
    // Up from New wraps to Exit, the next Up is Recent Files; its first entry is the file.
    EXPECT_EQ(Xdo({"key", "Up", "Up", "Right"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return WindowsOf(next.processId()).size() >= 3; }, 10000));
    EXPECT_EQ(Xdo({"key", "Return"}), 0);
    EXPECT_TRUE(WaitForWindow(next, TitleOf(model), true, 20000)) << "the recent file did not open";
}

// The work of a killed editor comes back at the next start, under its own name and modified,
// and saves to exactly what the recovery copy held.
TEST_F(Program, KilledEditorsWorkIsRecoveredAtTheNextStart) {
    const QString model = elsewhere.filePath(QStringLiteral("ship.dat"));
    WriteFile(model, kModel);
    const QString image = elsewhere.filePath(QStringLiteral("wood.png"));
    QImage pixels(2, 2, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    ASSERT_TRUE(pixels.save(image));

    QProcessEnvironment env = Env();
    env.insert(QStringLiteral("VEXMORA_AUTOSAVE_SECONDS"), QStringLiteral("1"));
    QProcess& first = Start(env, {model});
    const auto main = WaitForWindow(first, TitleOf(model), true);
    ASSERT_TRUE(main);
    // An edit from the keyboard: Texture > Load Texture, the image's path typed into the dialog.
    EXPECT_EQ(Xdo({"windowfocus", "--sync", main->id}), 0);
    EXPECT_EQ(Xdo({"key", "alt+t"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return WindowsOf(first.processId()).size() >= 2; }, 10000));
    EXPECT_EQ(Xdo({"key", "Down", "Return"}), 0);
    const auto dialog = WaitForWindow(first, QStringLiteral("."), false, 20000);
    ASSERT_TRUE(dialog) << "no file dialog";
    QTest::qWait(500);
    EXPECT_EQ(Xdo({"type", "--delay", "10", image}), 0);
    EXPECT_EQ(Xdo({"key", "Return"}), 0);
    ASSERT_TRUE(WaitForWindow(first, TitleOf(model, true), true, 20000)) << "no unsaved edit";

    // One idle second later the copy is there.
    QString copy;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList copies = CopiesUnder(Folder("data"));
            if (copies.size() == 1 && ReadFile(copies[0]).find("wood.png") != std::string::npos &&
                QFileInfo::exists(copies[0].chopped(4) + QStringLiteral(".info")))
                copy = copies[0];
            return !copy.isEmpty();
        },
        20000))
        << "no recovery copy: " << CopiesUnder(Folder("data")).join(' ').toStdString();
    const std::string copied = ReadFile(copy);
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGKILL), 0);
    first.waitForFinished(10000);

    QProcess& next = Start(env);
    const auto question = WaitForWindow(next, kTitle, false);
    ASSERT_TRUE(question) << "no recovery question";
    PressReturnIn(next, *question);  // Recover
    const auto recovered = WaitForWindow(next, TitleOf(model, true), true, 20000);
    ASSERT_TRUE(recovered) << "not recovered under the original name";
    EXPECT_EQ(ReadFile(model), kModel);  // nothing written before the user saves

    EXPECT_EQ(Xdo({"windowfocus", "--sync", recovered->id}), 0);
    EXPECT_EQ(Xdo({"key", "ctrl+s"}), 0);
    const auto saved = WaitForWindow(next, TitleOf(model), true, 20000);
    EXPECT_TRUE(saved);
    QString title;
    if (saved) RunTool(QStringLiteral("xdotool"), {"getwindowname", saved->id}, &title, 5000);
    EXPECT_EQ(ReadFile(model), copied) << title.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return CopiesUnder(Folder("data")).isEmpty(); }, 5000))
        << CopiesUnder(Folder("data")).join(' ').toStdString();
}

// The lock itself: held by one process of a user, free for another user, and free again the
// moment its holder is killed.
TEST(InstanceLockTest, PerUserFolderAndReleasedWhenTheHolderIsKilled) {
    QTemporaryDir mine;
    ASSERT_TRUE(mine.isValid());

    InstanceLock held(res::kInstanceLockName, mine.path());
    // The child holds the lock until it is killed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const char ok = held.Acquire() ? 1 : 0;
        (void)!::write(ready[1], &ok, 1);
        for (;;) ::pause();
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(ok, 1);
    InstanceLock second(res::kInstanceLockName, mine.path());
    EXPECT_FALSE(second.Acquire());
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(second.Acquire()) << "a killed holder still blocks";

    // Another user, with that user's own runtime folder, starts while this one runs.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    QTemporaryDir theirs;
    ASSERT_TRUE(theirs.isValid());
    const QByteArray folder = QFile::encodeName(theirs.path());
    ASSERT_EQ(::chown(folder.constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    InstanceLock other(res::kInstanceLockName, theirs.path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        // This user's lock is not reachable for the other user at all: it cannot block it.
        const int blocked = ::open(QFile::encodeName(second.Path()).constData(), O_RDWR);
        if (blocked >= 0) ::_exit(3);
        ::_exit(other.Acquire() && QFileInfo(other.Path()).exists() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Only a runtime folder private to the user holds the lock and the hand-over socket: in any
// other, another user could plant a listener that takes the file names handed over.
TEST(InstanceLockTest, OnlyAPrivateRuntimeFolderIsUsed) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString good = root.filePath("good"), open = root.filePath("open"),
                  link = root.filePath("link"), theirs = root.filePath("theirs");
    for (const QString& f : {good, open, theirs}) ASSERT_TRUE(QDir().mkdir(f));
    ASSERT_EQ(::chmod(QFile::encodeName(good).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 01777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(good, link));
    const bool root_ = ::geteuid() == 0;
    if (root_) {
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    }
    struct Case {
        const char* what;
        std::optional<QString> env;  // unset when empty
        bool used;
        const char* why;
    };
    const Case cases[] = {
        {"unset", std::nullopt, false, "is not set"},
        {"relative", QStringLiteral("run"), false, "is not an absolute path"},
        {"a link", link, false, "is not a folder"},
        {"writable by all", open, false, "may be written by other users"},
        {"another user's", theirs, false, "belongs to another user"},
        {"private", good, true, ""},
    };
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    for (const Case& c : cases) {
        if (std::string(c.what) == "another user's" && !root_) continue;  // needs chown
        if (c.env) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*c.env));
        else qunsetenv("XDG_RUNTIME_DIR");
        QString why;
        const QString folder = InstanceLock::PrivateRuntimeFolder(why);
        InstanceLock lock(res::kInstanceLockName);
        EXPECT_EQ(lock.Private(), c.used) << c.what;
        EXPECT_EQ(folder.isEmpty(), !c.used) << c.what;
        EXPECT_TRUE(why.contains(QLatin1String(c.why))) << c.what << ": " << why.toStdString();
        if (!c.used) {
            EXPECT_TRUE(lock.Acquire()) << c.what;  // every start is an editor of its own
            EXPECT_TRUE(lock.Path().isEmpty()) << c.what;
        }
    }
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
    // Nothing was made in the folders that were not used.
    for (const QString& f : {open, theirs})
        EXPECT_TRUE(QDir(f).isEmpty()) << f.toStdString();
}

// A second start succeeds only once the running window has opened its file: a window that quits
// first, or refuses the file, ends it with a failure.
TEST_F(Program, HandOverWhileTheFirstWindowQuitsEndsTheSecondStartWithOne) {
    QProcess& first = Start();
    const auto main = WaitForWindow(first, kTitle, true);
    ASSERT_TRUE(main);
    EXPECT_EQ(Xdo({"windowfocus", "--sync", main->id}), 0);
    // An open menu holds a handed-over file back.
    EXPECT_EQ(Xdo({"key", "alt+f"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return WindowsOf(first.processId()).size() >= 2; }, 10000));
    WriteFile(elsewhere.filePath(QStringLiteral("handed.dat")), kModel);
    QProcess& second = Start({QStringLiteral("handed.dat")});
    QTest::qWait(3000);
    EXPECT_EQ(second.state(), QProcess::Running) << "answered before the file was opened";
    EXPECT_EQ(Xdo({"key", "Up", "Return"}), 0);  // Exit
    EXPECT_EQ(ExitCode(first), 0);
    EXPECT_EQ(ExitCode(second), 1);
}

TEST_F(Program, HandedOverFileThatCannotBeOpenedEndsTheSecondStartWithOne) {
    QProcess& first = Start();
    ASSERT_TRUE(WaitForWindow(first, kTitle, true));
    WriteFile(elsewhere.filePath(QStringLiteral("bad.dat")), "no model here");
    QProcess& second = Start({QStringLiteral("bad.dat")});
    const auto box = WaitForWindow(first, kTitle, false);
    ASSERT_TRUE(box) << "no message about the file";
    EXPECT_EQ(second.state(), QProcess::Running) << "answered before the file was refused";
    PressReturnIn(first, *box);
    EXPECT_EQ(ExitCode(second), 1);
    EXPECT_EQ(first.state(), QProcess::Running);
}

// No room for recovery copies (every file write past a few bytes fails, as on a full disk): the
// window says so instead of losing the copies without a word.
TEST_F(Program, AutosaveIntoAFullRecoveryFolderShowsTheWarning) {
    const QString model = elsewhere.filePath(QStringLiteral("ship.dat"));
    WriteFile(model, kModel);
    const QString image = elsewhere.filePath(QStringLiteral("wood.png"));
    QImage pixels(2, 2, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    ASSERT_TRUE(pixels.save(image));

    QProcessEnvironment env = Env();
    env.insert(QStringLiteral("VEXMORA_AUTOSAVE_SECONDS"), QStringLiteral("1"));
    QProcess& p = Start(env, {model}, [] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit full{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &full);
    });
    const auto main = WaitForWindow(p, TitleOf(model), true);
    ASSERT_TRUE(main);
    // An unsaved edit: Texture > Load Texture with the image's path typed into the dialog.
    EXPECT_EQ(Xdo({"windowfocus", "--sync", main->id}), 0);
    EXPECT_EQ(Xdo({"key", "alt+t"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return WindowsOf(p.processId()).size() >= 2; }, 10000));
    EXPECT_EQ(Xdo({"key", "Down", "Return"}), 0);
    const auto dialog = WaitForWindow(p, QStringLiteral("."), false, 20000);
    ASSERT_TRUE(dialog) << "no file dialog";
    QTest::qWait(500);
    EXPECT_EQ(Xdo({"type", "--delay", "10", image}), 0);
    EXPECT_EQ(Xdo({"key", "Return"}), 0);
    ASSERT_TRUE(WaitForWindow(p, TitleOf(model, true), true, 20000)) << "no unsaved edit";

    const auto warning = WaitForWindow(p, kTitle, false, 20000);
    ASSERT_TRUE(warning) << "no message about the failed copy";
    EXPECT_TRUE(CopiesUnder(Folder("data")).isEmpty());
    PressReturnIn(p, *warning);
    EXPECT_EQ(p.state(), QProcess::Running);
}
