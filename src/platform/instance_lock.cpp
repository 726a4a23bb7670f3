#include "platform/instance_lock.h"

#include <QDir>

InstanceLock::InstanceLock(std::string_view name)
    : path(QDir(QDir::tempPath()).filePath(SafeFileName(name) + QStringLiteral(".lock"))),
      lock(std::make_unique<QLockFile>(path)) {
    // Never stale by age: only a holder that is no longer running gives the lock up.
    lock->setStaleLockTime(0);
}

bool InstanceLock::Acquire() {
    if (lock->tryLock(0)) return true;
    return lock->error() != QLockFile::LockFailedError;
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
