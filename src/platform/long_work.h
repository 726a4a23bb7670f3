#pragma once

#include <QString>
#include <functional>

class QWidget;

// Work that may take a while (reading or writing a model file) runs on a worker thread while the
// window's event loop goes on, so the window keeps repainting. Once it has taken half a second a
// small dialog over `window` shows `label` and the progress, with Cancel when `cancellable`.
// Meanwhile no input reaches the window, so no command, drop or close runs in the middle of it.
// Returns what `work` returned; an exception from it comes out here.
using ProgressReport = std::function<bool(double fraction)>;
bool RunWithProgress(QWidget* window, const QString& label, bool cancellable,
                     const std::function<bool(const ProgressReport&)>& work);

// True while such work runs: what arrives from outside (a handed-over file) waits, and autosave
// leaves the model alone.
bool LongWorkRunning();
