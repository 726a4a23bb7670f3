#pragma once

#include <QString>
#include <string_view>

// The single-instance guard: an advisory lock (flock) on a file in the user's runtime folder,
// named after the product's fixed lock name. The kernel drops the lock when the holder dies, so a
// killed instance never blocks the next start; the folder is the user's own, so other users never
// block each other.
class InstanceLock {
  public:
    // In the user's private runtime folder (PrivateRuntimeFolder); without one there is no
    // lock at all (Private() is false).
    explicit InstanceLock(std::string_view name);
    // In `folder`, for tests.
    InstanceLock(std::string_view name, const QString& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another running instance holds the lock. When the lock cannot be taken for any
    // other reason (a read-only runtime folder), start-up goes on without the guard (true) and
    // Unguarded() says why.
    bool Acquire();
    // Empty while the guard holds; else why there is none.
    QString Unguarded() const { return unguarded; }
    QString Path() const { return path; }
    // Where a running instance listens for files handed over by a second start.
    QString SocketPath() const;

    // False when there is no private runtime folder: no lock, no hand-over.
    bool Private() const { return !path.isEmpty(); }

    // `name` with every character that is not safe in a file name replaced by '_'.
    static QString SafeFileName(std::string_view name);
    // `$XDG_RUNTIME_DIR` when it is private to the user: an absolute path to a folder (not a
    // link) that the user owns and no one else may write. Else empty, and `why` says why not.
    // No other folder will do: in a shared one another user could listen in the editor's place.
    static QString PrivateRuntimeFolder(QString& why);

  private:
    QString path;
    int fd = -1;
    QString unguarded;
};
