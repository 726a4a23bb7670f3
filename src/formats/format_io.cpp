#include "formats/format_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace formats {

namespace fs = std::filesystem;

MappedFile::~MappedFile() {
    if (data_ != nullptr && size_ > 0) munmap(const_cast<char*>(data_), size_);
}

bool MappedFile::Open(const std::string& path, std::string& error) {
    if (!CheckInputFile(path, UINT64_MAX, error)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the file (" + std::string(std::strerror(errno)) + ")";
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = "cannot read the file (" + std::string(std::strerror(errno)) + ")";
        ::close(fd);
        return false;
    }
    size_ = static_cast<std::size_t>(st.st_size);
    if (size_ > 0) {
        void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            error = "cannot read the file (" + std::string(std::strerror(errno)) + ")";
            size_ = 0;
            ::close(fd);
            return false;
        }
        madvise(p, size_, MADV_SEQUENTIAL);
        data_ = static_cast<const char*>(p);
    }
    ::close(fd);
    return true;
}

void MappedFile::Release(std::size_t offset) {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    offset = std::min(offset, size_) / page * page;
    if (data_ != nullptr && offset > 0) madvise(const_cast<char*>(data_), offset, MADV_DONTNEED);
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool AtomicFile::Open(const std::string& path, std::string& error) {
    target_ = path;
    const fs::path p(path);
    std::string pattern =
        (p.parent_path() / ("." + p.filename().string() + ".tmp-XXXXXX")).string();
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) {
        error = "cannot write \"" + path + "\" (" + std::strerror(errno) + ")";
        return false;
    }
    temp_ = pattern;
    // mkstemp makes the file private; an exported file gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    return true;
}

void AtomicFile::Flush() {
    const char* p = buffer_;
    std::size_t left = used_;
    used_ = 0;
    while (left > 0 && !failed_) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void AtomicFile::Write(const void* data, std::size_t size) {
    if (used_ + size <= sizeof buffer_) {
        std::memcpy(buffer_ + used_, data, size);
        used_ += size;
        return;
    }
    Flush();
    const char* p = static_cast<const char*>(data);
    while (size > 0 && !failed_) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            break;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void AtomicFile::Put(std::string_view text) {
    if (used_ + text.size() > sizeof buffer_) Flush();
    if (text.size() > sizeof buffer_) {
        Write(text.data(), text.size());
        return;
    }
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
}

void AtomicFile::PutInt(long long value) {
    if (used_ + 24 > sizeof buffer_) Flush();
    used_ = static_cast<std::size_t>(
        std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, value).ptr - buffer_);
}

void AtomicFile::PutFloat(float value) {
    if (used_ + 32 > sizeof buffer_) Flush();
    if (value == 0.0f) value = 0.0f;  // "-0" helps no one
    used_ = static_cast<std::size_t>(
        std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, value).ptr - buffer_);
}

bool AtomicFile::Commit(std::string& error) {
    Flush();
    if (!failed_ && fsync(fd_) != 0) failed_ = true;
    const int closed = ::close(fd_);
    fd_ = -1;
    if (failed_ || closed != 0) {
        error = "cannot write \"" + target_ + "\" (the disk may be full)";
        return false;
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = "cannot write \"" + target_ + "\" (" + std::strerror(errno) + ")";
        return false;
    }
    temp_.clear();
    return true;
}

bool CheckInputFile(const std::string& path, std::uint64_t limit, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = errno == ENOENT
                    ? "the file does not exist"
                    : "cannot open the file (" + std::string(std::strerror(errno)) + ")";
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "it is a folder, not a file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "it is not a regular file";
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        error = "the file is too large (" + std::to_string(st.st_size >> 20) +
                " MB; the limit for this format is " + std::to_string(limit >> 20) + " MB)";
        return false;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

std::string StemOf(const std::string& path) { return fs::path(path).stem().string(); }

std::string ResolveAgainst(const std::string& folder, const std::string& name) {
    fs::path p(name);
    if (p.is_relative()) {
        std::error_code ec;
        fs::path base = fs::absolute(folder, ec);
        if (ec) base = folder;
        p = base / p;
    }
    return p.lexically_normal().string();
}

std::string RelativeTo(const std::string& folder, const std::string& target) {
    std::error_code ec;
    const fs::path absTarget = fs::absolute(target, ec).lexically_normal();
    const fs::path absFolder = fs::absolute(folder, ec).lexically_normal();
    fs::path rel = absTarget.lexically_relative(absFolder);
    if (rel.empty()) return absTarget.string();
    return rel.string();
}

}  // namespace formats
