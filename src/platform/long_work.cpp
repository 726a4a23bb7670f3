/*
 * Runs a job on a std::thread while a nested QEventLoop keeps the GUI thread handling events. A 50
 * ms timer copies the worker's atomic progress into a dialog that is created only after 500 ms. An
 * application-wide event filter swallows user input everywhere except that dialog, and a counter
 * tells other code that such work is under way. The worker hands back its result or exception
 * through a shared block and ends the loop with a queued quit.
 */
#include "platform/long_work.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "resources/resources.h"

namespace {

constexpr int kShowAfterMs = 500;
constexpr int kSteps = 1000;

// A counter rather than a flag, so a call nested inside another leaves LongWorkRunning true until
// the outer one ends.
int running = 0;

// Holds back what a user could start while the work runs: clicks, keys, wheel, drops, context
// menus and closing. Only the progress dialog takes input.
class InputBlocker : public QObject {
  public:
    QPointer<QWidget> allowed;

  protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::Wheel:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::ContextMenu:
            case QEvent::Close:
                break;
            default:
                return false;
        }
        // Input aimed at the dialog, its children or its native window passes; before the dialog
        // exists, all listed input to widgets and windows is blocked.
        if (allowed) {
            if (auto* w = qobject_cast<QWidget*>(target); w && (w == allowed || allowed->isAncestorOf(w)))
                return false;
            if (auto* win = qobject_cast<QWindow*>(target); win && win == allowed->windowHandle())
                return false;
        }
        if (!target->isWidgetType() && !target->isWindowType()) return false;
        // An accepted override keeps the key from becoming a shortcut; the key itself is eaten.
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        else
            event->ignore();
        return true;
    }
};

// fraction and cancelled cross threads as atomics; result and failure are written only by the
// worker and read after join, which orders them.
struct Shared {
    std::atomic<double> fraction{0};
    std::atomic<bool> cancelled{false};
    bool result = false;
    std::exception_ptr failure;
};

}  // namespace

bool LongWorkRunning() { return running > 0; }

bool RunWithProgress(QWidget* window, const QString& label, bool cancellable,
                     const std::function<bool(const ProgressReport&)>& work) {
    auto shared = std::make_shared<Shared>();
    InputBlocker blocker;
    qApp->installEventFilter(&blocker);
    ++running;

    QEventLoop loop;
    std::thread worker([shared, &work, &loop, cancellable] {
        const ProgressReport report = [shared, cancellable](double f) {
            shared->fraction.store(f, std::memory_order_relaxed);
            // Returns whether to carry on: always true for non-cancellable work, else false once
            // Cancel was pressed.
            return !cancellable || !shared->cancelled.load(std::memory_order_relaxed);
        };
        try {
            shared->result = work(report);
        } catch (...) {
            shared->failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    QElapsedTimer clock;
    clock.start();
    QPointer<QProgressDialog> dialog;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!dialog && clock.elapsed() >= kShowAfterMs) {
            dialog = new QProgressDialog(label, cancellable ? QStringLiteral("Cancel") : QString(),
                                         0, kSteps, window);
            dialog->setObjectName(QStringLiteral("longWorkProgress"));
            dialog->setWindowTitle(QString::fromUtf8(res::kProductName.data(),
                                                     qsizetype(res::kProductName.size())));
            dialog->setWindowModality(Qt::WindowModal);
            // Auto reset and auto close are off, so reaching the maximum value neither resets nor
            // hides the dialog before the worker actually finishes.
            dialog->setAutoReset(false);
            dialog->setAutoClose(false);
            dialog->setMinimumDuration(0);
            blocker.allowed = dialog;
            QObject::connect(dialog, &QProgressDialog::canceled, [shared, &dialog, cancellable] {
                if (!cancellable) return;
                shared->cancelled = true;
                // Stays up until the reader has stopped, saying so.
                if (dialog) {
                    dialog->setLabelText(QStringLiteral("Cancelling…"));
                    dialog->show();
                }
            });
            dialog->show();
        }
        if (dialog)
            dialog->setValue(int(shared->fraction.load(std::memory_order_relaxed) * kSteps));
    });
    poll.start();
    // Handles events here until the worker's queued quit arrives; join then only waits for the
    // thread to exit.
    loop.exec();
    worker.join();
    poll.stop();
    delete dialog;
    qApp->removeEventFilter(&blocker);
    --running;
    // Cleanup comes before the rethrow, so the filter and counter are restored even when work
    // threw.
    if (shared->failure) std::rethrow_exception(shared->failure);
    return shared->result;
}
