#pragma once

#include <QLockFile>
#include <QString>
#include <memory>
#include <string_view>

// The single-instance guard: a lock file under the temporary folder, named after the product's
// fixed lock name. A lock left behind by a process that died does not block the next start.
class InstanceLock {
public:
    explicit InstanceLock(std::string_view name);
    // False when another running instance holds the lock. When the lock file cannot be made at
    // all, start-up goes on without the guard (true).
    bool Acquire();
    QString Path() const { return path; }

    // `name` with every character that is not safe in a file name replaced by '_'.
    static QString SafeFileName(std::string_view name);

private:
    QString path;
    std::unique_ptr<QLockFile> lock;
};
