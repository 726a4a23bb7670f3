#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

// A second start with a file hands it to the running instance over a local socket in the user's
// runtime folder: one line with the file's absolute path (the file system's bytes), answered
// with "ok" once the file is open, or "refused" when it was not (a bad file, or the user kept
// the document they had). A window closed first answers nothing.
class HandOverServer : public QObject {
    Q_OBJECT
  public:
    // Calls `done` with whether the file was opened.
    using Open = std::function<void(const std::string& path, std::function<void(bool)> done)>;
    // `open` runs on the UI thread for each file received, outside the socket's signals.
    HandOverServer(const QString& socketPath, Open open, QObject* parent = nullptr);
    bool Listening() const;

  private:
    void Accept();

    QLocalServer* server = nullptr;
    Open open;
};

enum class HandOverResult {
    Opened,
    Refused,     // the running window did not open it
    NoAnswer,    // nobody listening, or the window went before answering
};

// Sends `absolutePath` to the instance listening on `socketPath` and waits for its answer,
// however long the window takes to open the file (it may be asking the user about unsaved
// changes). Tries to connect for `timeoutMs`, as the running instance may still be starting.
HandOverResult HandOverFile(const QString& socketPath, const QByteArray& absolutePath,
                            int timeoutMs = 5000);
