#include "model/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <system_error>

namespace fileio {

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

int OpenRegularFile(const std::string& name, struct stat& st) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = why;
        return -1;
    }
    // Regular files never block; the flag is cleared all the same so reads behave plainly.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int LockFile(const std::string& path, bool create, bool& heldElsewhere) {
    heldElsewhere = false;
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return -1;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return fd;
    const int why = errno;
    heldElsewhere = why == EWOULDBLOCK;
    ::close(fd);
    errno = why;
    return -1;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Temporary files still in progress, kept where a signal handler can reach them without
// allocating or locking.

constexpr int kLiveSlots = 32;
char liveNames[kLiveSlots][PATH_MAX];
volatile sig_atomic_t liveUsed[kLiveSlots];

void Track(const std::string& name) {
    if (name.size() >= PATH_MAX) return;
    for (int i = 0; i < kLiveSlots; ++i) {
        if (liveUsed[i]) continue;
        std::memcpy(liveNames[i], name.c_str(), name.size() + 1);
        std::atomic_signal_fence(std::memory_order_release);
        liveUsed[i] = 1;
        return;
    }
}

void Untrack(const std::string& name) {
    for (int i = 0; i < kLiveSlots; ++i)
        if (liveUsed[i] && name == liveNames[i]) liveUsed[i] = 0;
}

void RemoveTemporary(std::string& name) {
    if (name.empty()) return;
    ::unlink(name.c_str());
    Untrack(name);
    name.clear();
}

// ---------------------------------------------------------------------------------------------
// Names

std::string FolderPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The kernel's rule for links in shared folders (protected_symlinks), which cannot help here
// because links are followed by hand: in a sticky folder that others may write, only a link of
// the user's own or of the folder's owner is followed. Another user's link there could point a
// save at any file of the user's.
bool MayFollow(const std::string& link, const struct stat& linkStat, std::string& why) {
    struct stat folder {};
    if (::stat(FolderPart(link).c_str(), &folder) != 0) return true;
    if ((folder.st_mode & S_ISVTX) == 0 || (folder.st_mode & S_IWOTH) == 0) return true;
    if (linkStat.st_uid == ::geteuid() || linkStat.st_uid == folder.st_uid) return true;
    why = "it is a link that another user made in a shared folder";
    return false;
}

// The file the name stands for: a symbolic link is followed so that the file it points to is
// replaced, not the link. False with `why` for a link that must not be followed.
bool Target(const std::string& name, std::string& target, std::string& why) {
    std::string at = name;
    // One link at a time, so each is checked; a loop ends where the kernel would stop.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (!MayFollow(at, st, why)) return false;
        char linked[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), linked, sizeof linked - 1);
        if (n <= 0) break;
        const std::string to(linked, static_cast<size_t>(n));
        at = to[0] == '/' || at.find('/') == std::string::npos ? to : FolderPart(at) + "/" + to;
    }
    target = at;
    if (at == name) return true;
    // The file the links lead to, by its real name; a link to a file not made yet makes that
    // file, and the link stays.
    if (char* real = ::realpath(at.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    return true;
}

// Temporary files live beside the target under a short hidden name made from it, so a name close
// to the 255-byte limit still has room, and leftovers of a killed write can be found again:
// "<dir>/.<start of name>.<hash of name>.tmp-<pid>-<n>".
std::string TemporaryPrefix(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : base) hash = (hash ^ c) * 1099511628211ull;
    size_t keep = std::min<size_t>(base.size(), 160);
    while (keep > 0 && keep < base.size() &&
           (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return dir + "." + base.substr(0, keep) + "." + hex + ".tmp-";
}

// Removes temporary files of this target left by a process that no longer runs.
void RemoveStaleTemporaries(const std::string& prefix) {
    const size_t slash = prefix.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string(".") : prefix.substr(0, slash + 1);
    const std::string start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.compare(0, start.size(), start) != 0) continue;
        long pid = 0;
        const char* digits = name.c_str() + start.size();
        auto [stop, ec] = std::from_chars(digits, name.c_str() + name.size(), pid);
        if (ec != std::errc() || stop == digits || *stop != '-' || pid <= 0) continue;
        const bool gone =
            pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (!gone) continue;  // another write of the same file may still be running
        const std::string path = (slash == std::string::npos ? std::string() : dir) + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(listing);
}

std::string NextTemporaryName(const std::string& prefix) {
    static std::atomic<unsigned> counter{0};
    return prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// A new file beside the target, created with the permissions a new file would get.
int CreateTemporary(const std::string& prefix, std::string& tempName) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = NextTemporaryName(prefix);
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) Track(tempName);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writing past the file-size limit must fail the write, not kill the program with its work.
void IgnoreFileSizeSignal() {
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
}

std::string Reason(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EFBIG:
            return "the file would exceed the size limit";
        case EROFS:
            return "the disk is read-only";
        default:
            return std::strerror(error);
    }
}

// Why a new file could not be made in its folder, in the words a user acts on.
std::string FolderReason(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "the folder is write-protected";
        case ENOENT:
            return "the folder does not exist";
        case ENOTDIR:
            return "a part of the path is a file, not a folder";
        default:
            return Reason(error);
    }
}

std::string CannotWrite(const std::string& path, const std::string& reason) {
    return "cannot write \"" + path + "\" (" + reason + ")";
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot sync a folder; the rename is then as durable as they make it.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return ok;
}

constexpr size_t kBlock = 1 << 16;

}  // namespace

// ---------------------------------------------------------------------------------------------
// OutputFile

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    RemoveTemporary(temp_);
    RemoveTemporary(backup_);
}

void OutputFile::Flush() {
    if (used_ == 0) return;
    if (!failed_) {
        if (fd_ < 0) {
            inPlace_.append(buffer_.get(), used_);
        } else if (!WriteAll(fd_, buffer_.get(), used_)) {
            failed_ = true;
            error_ = errno;
        }
    }
    used_ = 0;
}

void OutputFile::Write(const void* data, std::size_t size) {
    if (failed_) return;
    if (used_ + size > kBlock) Flush();
    if (size > kBlock) {
        if (fd_ < 0) {
            inPlace_.append(static_cast<const char*>(data), size);
        } else if (!WriteAll(fd_, data, size)) {
            failed_ = true;
            error_ = errno;
        }
        return;
    }
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
}

// ---------------------------------------------------------------------------------------------
// Replacement

Replacement::~Replacement() { Discard(); }

void Replacement::Discard() { files_.clear(); }

OutputFile* Replacement::Add(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "cannot write a file without a name";
        return nullptr;
    }
    IgnoreFileSizeSignal();
    std::unique_ptr<OutputFile> f(new OutputFile);
    std::string why;
    if (!Target(path, f->target_, why)) {
        error = CannotWrite(path, why);
        return nullptr;
    }
    for (const auto& other : files_)
        if (other->target_ == f->target_) {
            error = CannotWrite(path, "it would be written twice");
            return nullptr;
        }
    struct stat old {};
    f->existed_ = ::stat(f->target_.c_str(), &old) == 0;
    if (f->existed_ && !S_ISREG(old.st_mode)) {
        error = CannotWrite(path, S_ISDIR(old.st_mode) ? "it is a folder" : "it is not a regular file");
        return nullptr;
    }
    // A file the user may not write is not replaced.
    if (f->existed_ && ::access(f->target_.c_str(), W_OK) != 0) {
        error = CannotWrite(path, "the file is write-protected");
        return nullptr;
    }
    f->buffer_.reset(new char[kBlock]);

    const std::string prefix = TemporaryPrefix(f->target_);
    RemoveStaleTemporaries(prefix);
    f->fd_ = CreateTemporary(prefix, f->temp_);
    if (f->fd_ < 0) {
        const int why = errno;
        f->temp_.clear();
        // A writable file in a folder the user may not write is written in place.
        if (f->existed_ && (why == EACCES || why == EPERM)) {
            OutputFile* added = f.get();
            files_.push_back(std::move(f));
            return added;
        }
        error = CannotWrite(path, FolderReason(why));
        return nullptr;
    }
    if (f->existed_) {
        // Keep the owner and group where allowed (a user may still give the group), then the
        // permissions, which a change of owner may have cleared.
        if (::fchown(f->fd_, old.st_uid, old.st_gid) != 0)
            (void)::fchown(f->fd_, static_cast<uid_t>(-1), old.st_gid);
        ::fchmod(f->fd_, old.st_mode & 07777);
    }
    OutputFile* added = f.get();
    files_.push_back(std::move(f));
    return added;
}

// Everything that can fail before a target changes: the last writes, the sync to disk, the
// close; for a file written in place, the room for it.
bool Replacement::Prepare(OutputFile& f, std::string& error) {
    f.Flush();
    if (f.fd_ >= 0) {
        if (!f.failed_ && ::fsync(f.fd_) != 0) {
            f.failed_ = true;
            f.error_ = errno;
        }
        if (::close(f.fd_) != 0 && !f.failed_) {
            f.failed_ = true;
            f.error_ = errno;
        }
        f.fd_ = -1;
    } else if (!f.failed_ && !f.inPlace_.empty()) {
        const int fd = ::open(f.target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            f.failed_ = true;
            f.error_ = errno;
        } else {
            if (::fallocate(fd, 0, 0, static_cast<off_t>(f.inPlace_.size())) != 0 &&
                errno != EOPNOTSUPP && errno != ENOSYS) {
                f.failed_ = true;
                f.error_ = errno;
            }
            ::close(fd);
        }
    }
    if (f.failed_) {
        error = CannotWrite(f.target_, Reason(f.error_ != 0 ? f.error_ : EIO));
        return false;
    }
    return true;
}

// Renames every temporary file onto its target in order. The old files keep a second name
// meanwhile, so a rename that fails part-way puts back the ones already replaced.
bool Replacement::RenameAll(std::string& error) {
    for (auto& f : files_) {
        if (f->temp_.empty() || !f->existed_ || files_.size() == 1) continue;
        f->backup_ = NextTemporaryName(TemporaryPrefix(f->target_));
        if (::link(f->target_.c_str(), f->backup_.c_str()) == 0)
            Track(f->backup_);
        else
            f->backup_.clear();  // no hard links here: the old file cannot be put back
    }
    for (size_t i = 0; i < files_.size(); ++i) {
        OutputFile& f = *files_[i];
        if (f.temp_.empty()) continue;
        if (::rename(f.temp_.c_str(), f.target_.c_str()) == 0) {
            Untrack(f.temp_);
            f.temp_.clear();
            continue;
        }
        error = CannotWrite(f.target_, Reason(errno));
        for (size_t k = 0; k < i; ++k) {
            OutputFile& done = *files_[k];
            if (!done.backup_.empty() && ::rename(done.backup_.c_str(), done.target_.c_str()) == 0)
                Untrack(done.backup_), done.backup_.clear();
            else if (!done.existed_)
                ::unlink(done.target_.c_str());
        }
        return false;
    }
    return true;
}

bool Replacement::Commit(std::string& error) {
    bool ok = true;
    for (auto& f : files_)
        if (ok && !Prepare(*f, error)) ok = false;
    // Files written in place cannot be put back: they go only when everything else is ready.
    for (auto& f : files_) {
        if (!ok || !f->temp_.empty()) continue;
        const int fd = ::open(f->target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        const size_t size = f->inPlace_.size();
        ok = fd >= 0 && WriteAll(fd, f->inPlace_.data(), size) &&
             ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fsync(fd) == 0;
        const int why = errno;
        if (fd >= 0 && ::close(fd) != 0) ok = false;
        if (!ok) error = CannotWrite(f->target_, Reason(why));
    }
    ok = ok && RenameAll(error);
    if (ok) {
        std::set<std::string> folders;
        for (auto& f : files_) folders.insert(FolderPart(f->target_));
        for (const std::string& folder : folders)
            if (!SyncFolder(folder)) {
                // The files are in place; only their names may not be on disk yet.
                error = CannotWrite(folder, "the folder could not be synced");
                ok = false;
            }
    }
    Discard();
    return ok;
}

bool ReplaceFile(const std::string& path, std::string_view contents, std::string& error) {
    Replacement replacement;
    OutputFile* out = replacement.Add(path, error);
    if (out == nullptr) return false;
    out->Write(contents);
    return replacement.Commit(error);
}

void RemoveLiveTemporaries() {
    for (int i = 0; i < kLiveSlots; ++i)
        if (liveUsed[i]) ::unlink(liveNames[i]);
}

namespace {

void OnInterrupt(int signal) {
    RemoveLiveTemporaries();
    static const char kMessage[] = "vexmora3d: interrupted; the files being written were left as they were\n";
    (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void RemoveTemporariesOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGINT);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace fileio
