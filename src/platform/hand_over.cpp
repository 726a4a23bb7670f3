#include "platform/hand_over.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

namespace {
constexpr qint64 kMaxLine = 64 * 1024;
}

HandOverServer::HandOverServer(const QString& socketPath,
                               std::function<void(const std::string&)> open, QObject* parent)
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
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            if (line.isEmpty()) return;
            // Opening may ask questions in modal boxes: not inside the socket's signal.
            const std::string path = line.toStdString();
            QTimer::singleShot(0, this, [this, path] { open(path); });
        });
    }
}

bool HandOverFile(const QString& socketPath, const QByteArray& absolutePath, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(1000)) {
            socket.write(absolutePath + '\n');
            if (!socket.waitForBytesWritten(2000)) return false;
            while (!socket.canReadLine())
                if (!socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1000))))
                    return false;
            return socket.readLine().startsWith("ok");
        }
        if (deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
}
