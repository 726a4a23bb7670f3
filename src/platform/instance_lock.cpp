#include "platform/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

InstanceLock::InstanceLock(std::string_view name)
    : InstanceLock(name, QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)) {}

InstanceLock::InstanceLock(std::string_view name, const QString& folder)
    : path(QDir(folder).filePath(SafeFileName(name) + QStringLiteral(".lock"))) {}

InstanceLock::~InstanceLock() {
    if (fd >= 0) ::close(fd);  // closing drops the lock
}

bool InstanceLock::Acquire() {
    if (fd >= 0) return true;
    const QByteArray name = QFile::encodeName(path);
    fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return true;
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    fd = -1;
    return !held;
}

QString InstanceLock::SocketPath() const {
    QString socket = path;
    socket.chop(5);  // ".lock"
    return socket + QStringLiteral(".socket");
}

QString InstanceLock::SafeFileName(std::string_view name) {
    QString out;
    for (const char c : name) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.';
        out += safe ? QChar::fromLatin1(c) : QChar('_');
    }
    return out;
}
