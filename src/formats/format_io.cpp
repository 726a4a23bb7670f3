/*
 * File input and output helpers that the format readers and writers share. MappedFile maps a whole
 * file read-only, and BlockReader streams a text file in runs of whole lines through one fixed
 * buffer; both pass CheckInputFile before they open anything. FileWriter buffers output for either
 * a file or caller memory. The rest are helpers for messages, URIs and paths.
 */
#include "formats/format_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace formats {

namespace fs = std::filesystem;

// Open leaves data_ null for an empty or failed file, so only a real mapping is unmapped.
MappedFile::~MappedFile() {
    if (data_ != nullptr && size_ > 0) munmap(const_cast<char*>(data_), size_);
}

bool MappedFile::Open(const std::string& path, std::string& error) {
    // No size bound here: the call only refuses missing files, folders and other non-regular
    // files.
    if (!CheckInputFile(path, UINT64_MAX, error)) return false;
    struct stat st {};
    // Checked again on the open file: a FIFO put in its place since would block the reader.
    const int fd = fileio::OpenRegularFile(path, st);
    if (fd < 0) {
        error = "cannot open the file (" + std::string(std::strerror(errno)) + ")";
        return false;
    }
    // The size comes from the stat of the opened descriptor, not from the earlier path check.
    size_ = static_cast<std::size_t>(st.st_size);
    if (size_ > 0) {
        // A mapping stays valid after its descriptor is closed, so the descriptor is closed on
        // both paths.
        void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            error = "cannot read the file (" + std::string(std::strerror(errno)) + ")";
            // Resetting the size keeps View() empty after a failed Open.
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
    struct stat st {};
    fd_ = fileio::OpenRegularFile(path, st);
    if (fd_ < 0) {
        error = "cannot open the file (" + std::string(std::strerror(errno)) + ")";
        return false;
    }
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The 16 MB buffer is left uninitialised; Next only hands out bytes that read() has filled.
    buffer_ = std::make_unique_for_overwrite<char[]>(kBlock);
    AdviseHugePages(buffer_.get(), kBlock);
    return true;
}

bool BlockReader::Rewind(std::string& error) {
    // Dropping the buffered bytes and the end flag makes the next call to Next start again from
    // the file's first byte.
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
    // Moves the unread tail after the last line end to the front before refilling. If a full
    // buffer handed out 10 MB, the remaining 6 MB move down and up to 10 MB more are read.
    std::memmove(buf, buf + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    // Keeps reading after short reads until the buffer is full or read() returns 0.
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
    // At the end of the file everything left is returned. Setting begin_ to end_ makes the next
    // call move nothing, skip the loop and return an empty block.
    if (eof_) {
        block = std::string_view(buf, end_);
        begin_ = end_;
        return true;
    }
    // A full buffer with no line end means a line longer than the buffer; a NUL byte anywhere in
    // it is reported as binary data instead.
    const char* last = static_cast<const char*>(memrchr(buf, '\n', end_));
    if (last == nullptr) {
        error = std::memchr(buf, '\0', end_) != nullptr
                    ? "this is not a text file (it holds binary data)"
                    : "a line is longer than " + std::to_string(kBlock >> 20) + " MB";
        return false;
    }
    // The block ends just past the last line end; the partial line after it waits for the next
    // call.
    begin_ = static_cast<std::size_t>(last - buf) + 1;
    block = std::string_view(buf, begin_);
    return true;
}

// In memory mode each send lands at offset sent_, so the memory holds everything in the order
// sent.
void FileWriter::Send(const void* data, std::size_t size) {
    if (file_ != nullptr)
        file_->Write(data, size);
    else
        std::memcpy(memory_ + sent_, data, size);
    sent_ += size;
}

void FileWriter::Flush() {
    Send(buffer_, used_);
    used_ = 0;
}

void FileWriter::Write(const void* data, std::size_t size) {
    // The buffer is flushed first, so data larger than the 64 KiB buffer goes out directly without
    // overtaking bytes still buffered.
    if (used_ + size > sizeof buffer_) Flush();
    if (size > sizeof buffer_) {
        Send(data, size);
        return;
    }
    std::memcpy(buffer_ + used_, data, size);
    used_ += size;
}

void FileWriter::PutInt(long long value) {
    // 24 bytes leave room for the longest long long, 20 characters with its sign.
    if (used_ + 24 > sizeof buffer_) Flush();
    used_ = static_cast<std::size_t>(
        std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, value).ptr - buffer_);
}

void FileWriter::PutFloat(float value) {
    if (used_ + 32 > sizeof buffer_) Flush();
    // Negative zero compares equal to zero, so this stores a positive zero.
    if (value == 0.0f) value = 0.0f;  // "-0" helps no one
    used_ = static_cast<std::size_t>(
        std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, value).ptr - buffer_);
}

void AdviseHugePages(const void* data, std::size_t bytes) {
    // Only whole 2 MiB pages inside the range are advised: the start rounds up and the end rounds
    // down. 5 MiB starting at 1 MiB gives 2 MiB to 6 MiB.
    constexpr std::uintptr_t kHuge = 2u << 20;
    const std::uintptr_t begin =
        (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (data != nullptr && end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

bool CheckInputFile(const std::string& path, std::uint64_t limit, std::string& error) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes.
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
        // Sizes are shown in whole megabytes, rounded down.
        error = "the file is too large (" + std::to_string(st.st_size >> 20) +
                " MB; the limit for this format is " + std::to_string(limit >> 20) + " MB)";
        return false;
    }
    return true;
}

bool CheckFinite(const CKestruneModel& model, bool withUv, std::string& error) {
    auto finite = [](const Vec3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    for (size_t i = 0; i < model.points.size(); ++i)
        if (!finite(model.points[i].position)) {
            error = "point " + std::to_string(i) +
                    " has a coordinate that is not a finite number, which no reader accepts";
            return false;
        }
    if (!withUv) return true;
    // Only the x and y of each texture coordinate are checked.
    for (size_t i = 0; i < model.triangles.size(); ++i)
        for (const Vec3& uv : model.triangles[i].uv)
            if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) {
                error = "triangle " + std::to_string(i) +
                        " has a texture coordinate that is not a finite number, which no reader "
                        "accepts";
                return false;
            }
    return true;
}

std::string ColourOnlyWarning(const std::vector<std::string>& materials) {
    // At most five names are listed. Seven materials give five names, then "and 2 more".
    constexpr size_t kNamed = 5;
    std::string names;
    for (size_t i = 0; i < materials.size() && i < kNamed; ++i)
        names += (i == 0 ? "\"" : ", \"") + PrintableName(materials[i]) + "\"";
    if (materials.size() > kNamed)
        names += " and " + std::to_string(materials.size() - kNamed) + " more";
    return std::string(materials.size() == 1 ? "The material " : "The materials ") + names +
           (materials.size() == 1 ? " has a colour but no texture; its" : " have a colour but no "
                                                                          "texture; their") +
           " triangles come in untextured.";
}

std::string PercentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Two characters must follow the '%': "%20" becomes a space, while a trailing "%2" stays
        // as it is.
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string PrintableName(const std::string& bytes) {
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // The lead byte gives the sequence length. A stray continuation byte or a byte from 0xF8
        // up gets 0 and becomes '_'.
        const size_t length = c < 0x80          ? 1
                              : (c >> 5) == 6   ? 2
                              : (c >> 4) == 14  ? 3
                              : (c >> 3) == 30  ? 4
                                                : 0;
        // The check for 0x20 only excludes ASCII controls, because every multi-byte lead is at
        // least 0xC0.
        bool valid = length > 0 && i + length <= bytes.size() && c >= 0x20 && c != 0x7f;
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (valid && length > 1) {
            // Overlong forms, surrogates and numbers beyond U+10FFFF are not UTF-8.
            uint32_t code = c & (0x7F >> length);
            for (size_t k = 1; k < length; ++k)
                code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
            // C0 80 decodes to 0, below 0x80, so it is overlong; each byte then becomes its own
            // '_', giving "__".
            valid = code >= kLeast[length] && code <= 0x10FFFF &&
                    (code < 0xD800 || code > 0xDFFF);
        }
        if (!valid) {
            out += '_';
            ++i;
            continue;
        }
        out.append(bytes, i, length);
        i += length;
    }
    return out;
}

std::string FolderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    // "model.obj" has no parent, so it gives ".".
    return parent.empty() ? std::string(".") : parent.string();
}

// Here rather than beside the reader dispatch, so a reader can be built without the others.
std::string Extension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // Drops the leading dot and lower-cases the rest, so "Mesh.OBJ" gives "obj".
    if (!ext.empty()) ext.erase(0, 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

std::string StemOf(const std::string& path) { return fs::path(path).stem().string(); }

std::string ResolveAgainst(const std::string& folder, const std::string& name) {
    fs::path p(name);
    if (p.is_relative()) {
        std::error_code ec;
        fs::path base = fs::absolute(folder, ec);
        // When the folder cannot be made absolute, the name is joined to the folder as given.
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
    // An empty relative path means none could be formed, so the absolute target is used.
    if (rel.empty()) return absTarget.string();
    return rel.string();
}

}  // namespace formats
