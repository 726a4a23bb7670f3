#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QOpenGLContext>
#include <memory>
#include <cstdio>

#include "app/document_commands.h"
#include "engine/kestrune_window.h"
#include "platform/hand_over.h"
#include "platform/instance_lock.h"
#include "platform/main_window.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/recovery.h"
#include "resources/resources.h"

namespace {

const std::string kProduct(res::kProductName);

// Window creation fails: the specific message, then the general one; the process then ends.
int GraphicsFailure(const char* what) {
    ShowMessageBox(nullptr, what, "Error", MB_ICONERROR_);
    ShowMessageBox(nullptr, "SetPixelformat Failed!", "Error", MB_ICONERROR_);
    return 1;
}

// The file named on the command line, made absolute against the folder the program was started
// from (the working directory changes to the program's folder); empty when none.
QByteArray FileArgument(const QStringList& args, const QString& startFolder) {
    for (int i = 1; i < args.size(); ++i) {
        if (args[i].startsWith(QLatin1Char('-'))) continue;
        return QFile::encodeName(QFileInfo(QDir(startFolder), args[i]).absoluteFilePath());
    }
    return {};
}

// Where relative paths (data/, model and texture names) resolve: the program's folder when loose
// data files sit beside the executable, otherwise the installed data folder when there is one
// (bin/../share/vexmora3d), otherwise the program's folder still.
QString DataRoot() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (QFileInfo(programFolder + QStringLiteral("/data")).isDir()) return programFolder;
    const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/vexmora3d"));
    if (QFileInfo(installed + QStringLiteral("/data")).isDir()) return installed;
    return programFolder;
}

}  // namespace

int RunEditor(int argc, char** argv) {
    // Plain objects that outlive the window: the engine is made first and destroyed last.
    CKestruneWindow engine;
    EditorState state;

    // The application name stays the executable's: the user's data folder is named after it.
    QApplication app(argc, argv);
    const QByteArray file = FileArgument(QApplication::arguments(), QDir::currentPath());
    QDir::setCurrent(DataRoot());

    MainWindow window(state, engine);
    window.Editor().Construct();

    InstanceLock lock(res::kInstanceLockName);
    // Without a private runtime folder a lock or socket elsewhere could be another user's.
    if (!lock.Private())
        std::fprintf(stderr,
                     "vexmora3d: no private runtime folder (%s): files are not handed to a "
                     "running editor, and each start opens a separate editor\n",
                     lock.Unguarded().toLocal8Bit().constData());
    if (lock.Private() && !lock.Acquire()) {
        // A file goes to the running instance; success only once it is open there.
        if (!file.isEmpty()) {
            const char* name = file.constData();
            switch (HandOverFile(lock.SocketPath(), file)) {
                case HandOverResult::Opened:
                    return 0;
                case HandOverResult::Refused:
                    std::fprintf(stderr, "vexmora3d: the running editor did not open '%s'\n",
                                 name);
                    return 1;
                case HandOverResult::NoAnswer:
                    std::fprintf(stderr,
                                 "vexmora3d: the running editor closed before opening '%s'\n",
                                 name);
                    return 1;
            }
        }
        ShowMessageBox(nullptr, "An instance of Vexmora 3D is already running.", kProduct,
                       MB_ICONEXCLAMATION_);
        return 1;
    }
    // Without the guard every start is an editor of its own: said before the window opens.
    const QString unguarded = lock.Private() ? lock.Unguarded() : QString();
    if (!unguarded.isEmpty())
        std::fprintf(stderr,
                     "vexmora3d: cannot take the single-instance lock %s (%s); "
                     "starting as a separate editor\n",
                     QFile::encodeName(lock.Path()).constData(), unguarded.toLocal8Bit().constData());

    {
        // No GL context with the canvas format: nothing can be drawn.
        QOpenGLContext probe;
        probe.setFormat(CanvasFormat());
        if (!probe.create()) return GraphicsFailure("ChoosePixelFormat failed");
    }

    window.CreateFrame();
    window.ShowMaximisedOnScreen();
    // The canvas makes its context when it is first shown; give a slow display a moment.
    QElapsedTimer waited;
    waited.start();
    while (!window.Canvas()->Initialised() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window.Canvas()->Initialised() && window.isVisible() && !window.isMinimized())
        return GraphicsFailure("SetPixelFormat failed");

    // Files handed over by later starts open here, in front. Without the lock the socket may
    // be another editor's: it is left alone.
    std::unique_ptr<HandOverServer> handOver;
    if (lock.Private() && unguarded.isEmpty())
        handOver = std::make_unique<HandOverServer>(
            lock.SocketPath(),
            [&window](const std::string& path, std::function<void(bool)> done) {
                window.OpenWhenIdle(path, std::move(done));
            });
    if (!unguarded.isEmpty())
        ShowMessageBox(&window,
                       "Files opened from elsewhere cannot be passed to this window: the lock " +
                           QFile::encodeName(QDir::toNativeSeparators(lock.Path())).toStdString() +
                           " cannot be taken (" + unguarded.toStdString() +
                           "). Each start opens a separate editor.",
                       kProduct, MB_ICONEXCLAMATION_);

    RecoveryStore recovery;
    window.AttachRecovery(&recovery);
    window.OfferRecovery();
    if (!file.isEmpty()) window.OpenFile(file.toStdString());

    const int code = QApplication::exec();
    window.AttachRecovery(nullptr);
    return code;
}
