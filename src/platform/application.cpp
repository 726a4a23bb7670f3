#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QOpenGLContext>

#include "engine/kestrune_window.h"
#include "platform/instance_lock.h"
#include "platform/main_window.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "resources/resources.h"

namespace {

const std::string kProduct(res::kProductName);

// Window creation fails: the specific message, then the general one; the process then ends.
int GraphicsFailure(const char* what) {
    ShowMessageBox(nullptr, what, "Error", MB_ICONERROR_);
    ShowMessageBox(nullptr, "SetPixelformat Failed!", "Error", MB_ICONERROR_);
    return 1;
}

}  // namespace

int RunEditor(int argc, char** argv) {
    // Plain objects that outlive the window: the engine is made first and destroyed last.
    CKestruneWindow engine;
    EditorState state;

    // The application name stays the executable's: the lock file records it, and a holder only
    // counts as running while its process carries that name.
    QApplication app(argc, argv);
    // Relative paths (data/, model and texture names) resolve against the program's folder.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    MainWindow window(state, engine);
    window.Editor().Construct();

    InstanceLock lock(res::kInstanceLockName);
    if (!lock.Acquire()) {
        ShowMessageBox(nullptr, "An instance of Vexmora 3D is already running.", kProduct,
                       MB_ICONEXCLAMATION_);
        return 1;
    }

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

    return QApplication::exec();
}
