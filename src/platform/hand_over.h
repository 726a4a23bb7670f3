#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

// A second start with a file hands it to the running instance over a local socket in the user's
// runtime folder: one line with the file's absolute path (the file system's bytes), answered
// with "ok".
class HandOverServer : public QObject {
    Q_OBJECT
  public:
    // `open` runs on the UI thread for each file received, after the sender has its answer.
    HandOverServer(const QString& socketPath, std::function<void(const std::string&)> open,
                   QObject* parent = nullptr);
    bool Listening() const;

  private:
    void Accept();

    QLocalServer* server = nullptr;
    std::function<void(const std::string&)> open;
};

// Sends `absolutePath` to the instance listening on `socketPath`; true once it answered. Tries
// for `timeoutMs`, as the running instance may still be starting.
bool HandOverFile(const QString& socketPath, const QByteArray& absolutePath, int timeoutMs = 5000);
