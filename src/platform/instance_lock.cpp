#include "platform/instance_lock.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "model/file_io.h"

InstanceLock::InstanceLock(std::string_view name)
    : InstanceLock(name, QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)) {}

InstanceLock::InstanceLock(std::string_view name, const QString& folder)
    : path(QDir(folder).filePath(SafeFileName(name) + QStringLiteral(".lock"))) {}

InstanceLock::~InstanceLock() {
    if (fd >= 0) ::close(fd);  // closing drops the lock
}

bool InstanceLock::Acquire() {
    if (fd >= 0) return true;
    bool held = false;
    fd = fileio::LockFile(QFile::encodeName(path).toStdString(), true, held);
    if (fd >= 0) {
        unguarded.clear();
        return true;
    }
    if (held) return false;
    unguarded = QString::fromLocal8Bit(std::strerror(errno));
    return true;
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
