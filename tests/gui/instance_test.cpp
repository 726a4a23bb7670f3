// The built program as a user starts it: one instance at a time, a stale lock does not block,
// no GL means a message and exit code 1, and Exit ends the process normally.
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "gui_helpers.h"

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
    if (!name.isEmpty()) args << "--name" << name;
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
std::optional<WindowInfo> WaitForWindow(QProcess& p, const QString& name, bool big, int timeoutMs = 60000) {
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
    }
    void TearDown() override {
        for (auto& p : running)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }
    // Started from another folder, with its own temporary folder so the lock is this test's.
    QProcess& Start(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(elsewhere.path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(bin, {});
        EXPECT_TRUE(p->waitForStarted(10000));
        running.push_back(std::move(p));
        return *running.back();
    }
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
    EXPECT_FALSE(QDir(tmp.path()).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty());

    QProcess& next = Start();
    EXPECT_TRUE(WaitForWindow(next, kTitle, true)) << "the next start did not open its window";
    EXPECT_EQ(next.state(), QProcess::Running);
}

TEST_F(Program, WithoutOpenGLTwoErrorsAndExitCodeOne) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
