/*
 * Takes a per-user lock file named from a product name and derives the companion socket path from
 * it. When no private runtime folder exists, the path stays empty and Acquire succeeds without
 * locking. Acquire tells a lock held by another instance (false) apart from any other failure,
 * which is kept in unguarded while start-up goes on.
 */
#include "platform/instance_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>

#include "model/file_io.h"

InstanceLock::InstanceLock(std::string_view name) {
    const QString folder = PrivateRuntimeFolder(unguarded);
    // unguarded receives PrivateRuntimeFolder's reason, so Unguarded() explains the missing lock
    // before Acquire is ever called.
    if (!folder.isEmpty()) path = QDir(folder).filePath(SafeFileName(name) + QStringLiteral(".lock"));
}

InstanceLock::InstanceLock(std::string_view name, const QString& folder)
    : path(QDir(folder).filePath(SafeFileName(name) + QStringLiteral(".lock"))) {}

QString InstanceLock::PrivateRuntimeFolder(QString& why) {
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    const QString name = QString::fromLocal8Bit(folder);
    struct stat st {};
    if (folder.isEmpty())
        why = QStringLiteral("XDG_RUNTIME_DIR is not set");
    else if (!folder.startsWith('/'))
        why = QStringLiteral("XDG_RUNTIME_DIR (%1) is not an absolute path").arg(name);
    else if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        why = QStringLiteral("XDG_RUNTIME_DIR (%1) is not a folder").arg(name);
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("XDG_RUNTIME_DIR (%1) belongs to another user").arg(name);
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        why = QStringLiteral("XDG_RUNTIME_DIR (%1) may be written by other users").arg(name);
    else
        return QFile::decodeName(folder);
    return {};
}

InstanceLock::~InstanceLock() {
    if (fd >= 0) ::close(fd);  // closing drops the lock
}

bool InstanceLock::Acquire() {
    // Repeated calls, and instances with no lock path, report success without touching the file.
    if (fd >= 0 || path.isEmpty()) return true;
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
    // Relies on path ending in ".lock": "x.lock" becomes "x.socket", and an empty path gives
    // ".socket".
    socket.chop(5);  // ".lock"
    return socket + QStringLiteral(".socket");
}

QString InstanceLock::SafeFileName(std::string_view name) {
    QString out;
    for (const char c : name) {
        // Each byte is judged alone, so every byte of a multi-byte character becomes its own '_'.
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.';
        out += safe ? QChar::fromLatin1(c) : QChar('_');
    }
    return out;
}
