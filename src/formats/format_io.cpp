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

BlockReader::~BlockReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool BlockReader::Open(const std::string& path, std::string& error) {
    if (!CheckInputFile(path, UINT64_MAX, error)) return false;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot open the file (" + std::string(std::strerror(errno)) + ")";
        return false;
    }
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    buffer_ = std::make_unique_for_overwrite<char[]>(kBlock);
    AdviseHugePages(buffer_.get(), kBlock);
    return true;
}

bool BlockReader::Rewind(std::string& error) {
    begin_ = end_ = 0;
    eof_ = false;
    if (lseek(fd_, 0, SEEK_SET) != 0) {
        error = "cannot read the file (" + std::string(std::strerror(errno)) + ")";
        return false;
    }
    return true;
}

bool BlockReader::Next(std::string_view& block, std::string& error) {
    char* const buf = buffer_.get();
    std::memmove(buf, buf + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    while (!eof_ && end_ < kBlock) {
        const ssize_t n = ::read(fd_, buf + end_, kBlock - end_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the file (" + std::string(std::strerror(errno)) + ")";
            return false;
        }
        if (n == 0) eof_ = true;
        end_ += static_cast<std::size_t>(n);
    }
    if (eof_) {
        block = std::string_view(buf, end_);
        begin_ = end_;
        return true;
    }
    const char* last = static_cast<const char*>(memrchr(buf, '\n', end_));
    if (last == nullptr) {
        error = std::memchr(buf, '\0', end_) != nullptr
                    ? "this is not a text file (it holds binary data)"
                    : "a line is longer than " + std::to_string(kBlock >> 20) + " MB";
        return false;
    }
    begin_ = static_cast<std::size_t>(last - buf) + 1;
    block = std::string_view(buf, begin_);
    return true;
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

void AdviseHugePages(const void* data, std::size_t bytes) {
    constexpr std::uintptr_t kHuge = 2u << 20;
    const std::uintptr_t begin =
        (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (data != nullptr && end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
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
