#include "platform/hand_over.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {
constexpr qint64 kMaxLine = 64 * 1024;
}

HandOverServer::HandOverServer(const QString& socketPath, Open open, QObject* parent)
    : QObject(parent), server(new QLocalServer(this)), open(std::move(open)) {
    // Only the holder of the instance lock gets here, so a socket file left behind is stale.
    QLocalServer::removeServer(socketPath);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (server->listen(socketPath))
        connect(server, &QLocalServer::newConnection, this, &HandOverServer::Accept);
}

bool HandOverServer::Listening() const { return server->isListening(); }

void HandOverServer::Accept() {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxLine) socket->abort();
                return;
            }
            QByteArray line = socket->readLine(kMaxLine);
            line.chop(1);
            // One file per connection.
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            QPointer<QLocalSocket> peer(socket);
            const auto answer = [peer](bool opened) {
                if (!peer) return;  // the sender gave up
                peer->write(opened ? "ok\n" : "refused\n");
                peer->flush();
                peer->disconnectFromServer();
            };
            if (line.isEmpty()) {
                answer(false);
                return;
            }
            // Opening may ask questions in modal boxes: not inside the socket's signal.
            const std::string path = line.toStdString();
            QTimer::singleShot(0, this, [this, path, answer] { open(path, answer); });
        });
    }
}

HandOverResult HandOverFile(const QString& socketPath, const QByteArray& absolutePath,
                            int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(1000)) {
            socket.write(absolutePath + '\n');
            if (!socket.waitForBytesWritten(2000)) return HandOverResult::NoAnswer;
            // No time limit: the user may take a while over the window's questions. A window
            // that closes or dies drops the connection, which ends the wait.
            while (!socket.canReadLine())
                if (!socket.waitForReadyRead(-1)) return HandOverResult::NoAnswer;
            return socket.readLine().startsWith("ok\n") ? HandOverResult::Opened
                                                         : HandOverResult::Refused;
        }
        if (deadline.hasExpired()) return HandOverResult::NoAnswer;
        QThread::msleep(100);
    }
}
