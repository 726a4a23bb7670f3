#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "engine/kestrune_window.h"
#include "platform/main_window.h"

// Readable failures for Qt strings and lists of them.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Forgets the recent files and the last folder, which the editor keeps between runs (in this
// test program's private settings folder).
inline void ForgetSettings() {
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kestrune"),
              QStringLiteral("Vexmora 3D"))
        .clear();
}

// A fresh editor with its real main window, built and shown as at start-up.
struct Frame {
    CKestruneWindow engine;
    EditorState state;
    MainWindow window{state, engine};
    int ticks = 0;  // 20 ms timer ticks seen since construction

    explicit Frame(bool show = true) {
        window.Editor().Construct();
        window.CreateFrame();
        QObject::connect(window.FrameTimer(), &QTimer::timeout, [this] { ++ticks; });
        if (show) Show();
    }
    void Show() {
        window.ShowMaximisedOnScreen();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.Canvas()->Initialised(); }, 10000));
    }
    // Lets the event loop run until `n` more timer ticks have passed.
    bool WaitTicks(int n) {
        const int until = ticks + n;
        return QTest::qWaitFor([&] { return ticks >= until; }, 20000);
    }
};

// Runs `act` on the widget `find` returns once it is visible, from inside whatever event loop
// is running then (a modal dialog's, a context menu's). `act` gets null when none came in time.
inline void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act,
                      int timeoutMs = 10000) {
    auto* poll = new QTimer;
    auto elapsed = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, find, act, elapsed, timeoutMs] {
        *elapsed += 10;
        QWidget* w = find();
        if ((w && w->isVisible()) || *elapsed > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            act(w && w->isVisible() ? w : nullptr);
        }
    });
    poll->start(10);
}

// The same for the next modal widget of type T (a dialog, a message box, a file dialog).
template <typename T>
void WhenModal(std::function<void(T*)> act, int timeoutMs = 10000) {
    WhenShown(
        [] { return static_cast<QWidget*>(qobject_cast<T*>(QApplication::activeModalWidget())); },
        [act](QWidget* w) { act(static_cast<T*>(w)); }, timeoutMs);
}

// Chooses `absolutePath` in an open file dialog as a user typing it would, then presses the
// dialog's accept. The whole path goes into the name field, so nothing waits for the dialog's
// directory listing, which Qt fills in asynchronously.
inline void ChooseFile(QFileDialog* d, const QString& absolutePath) {
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name) name->setText(absolutePath);
    static_cast<QDialog*>(d)->accept();  // as the Open/Save button does
}

// Runs an external tool while this process keeps handling its events; its exit code, or -1.
inline int RunTool(const QString& program, const QStringList& args, QString* out = nullptr,
                   int timeoutMs = 20000) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000)) return -1;
    (void)QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

inline int Xdo(const QStringList& args) { return RunTool(QStringLiteral("xdotool"), args); }

inline bool XdotoolAvailable() {
    return RunTool(QStringLiteral("xdotool"), {QStringLiteral("version")}) == 0;
}

// A one-triangle model file as the editor writes it.
inline const std::string kModel =
    "0.5\n\n0 3 1\n\n\n0\t0.000000 0.000000 0.000000\n1\t1.000000 0.000000 "
    "0.000000\n2\t0.000000 1.000000 0.000000\n\n0\t-1 0 0 1 2 0.000000 "
    "0.000000 1.000000 0.000000 0.000000 1.000000\n";

inline void WriteFile(const QString& path, const std::string& content) {
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << content;
}

inline std::string ReadFile(const QString& path) {
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
