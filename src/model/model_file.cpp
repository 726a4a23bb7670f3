// The ".dat" model file: a whitespace-driven text reader for every format generation and the
// writer of the newest one. Numbers are read and written with the C locale's conventions
// whatever the process locale is.

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "model/large_vector.h"
#include "model/log.h"
#include "model/model.h"
#include "model/model_services.h"
#include "model/pak_archive.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Reading

constexpr size_t kReadChunk = 1 << 20;
// A number shorter than this never needs a refill in the middle.
constexpr ptrdiff_t kLookahead = 512;

inline bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
inline bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The bytes of a model file, either all in memory (an archive entry) or streamed from a file
// through a window that grows only for a token longer than the window.
class Source {
  public:
    Source(const char* data, size_t size) : p(data), end(data + size), eof(true), total(size) {}
    Source(int fd, size_t size) : fd(fd), total(size) {
        // A small file gets a small window; a longer one streams through one chunk.
        buffer.resize(std::clamp<size_t>(size + 1, 4096, kReadChunk));
        p = end = buffer.data();
    }

    bool Failed() const { return ioError; }
    // Bytes not read yet, by the length the file had when it was opened.
    size_t Remaining() const {
        const size_t used = Consumed();
        return used < total ? total - used : 0;
    }

    // Skips whitespace; false at the end of the data.
    bool SkipSpace() {
        for (;;) {
            while (p < end && IsSpace(*p)) ++p;
            if (p < end) return true;
            if (!Refill()) return false;
        }
    }

    // Runs parse(first, last, stop) on the next token, which must be a number as a whole: it has
    // to end at whitespace or at the end of the data ("0,25" is refused, not read as 0). The
    // position moves only when it succeeds.
    template <class Parse>
    bool Token(Parse parse) {
        if (!SkipSpace()) return false;
        if (end - p < kLookahead && !eof) Refill();
        const char* stop = p;
        bool ok = parse(p, end, stop);
        const char* last = end;
        if (end - stop < kLookahead && !eof) {
            // The window may have cut the number (a long one, or an exponent at the edge): take in
            // the whole run and parse it again. A token that stops well inside the window is
            // decided there, so a run of junk is never read in whole.
            last = WholeRun();
            ok = parse(p, last, stop);
        }
        if (!ok || (stop < last && !IsSpace(*stop))) return false;
        p = stop;
        return true;
    }

    // One line as a line reader returns it, line end included; false at the end of the data.
    bool ReadLine(std::string& line) {
        if (p == end && !Refill()) return false;
        size_t scanned = 0;
        for (;;) {
            const void* nl = std::memchr(p + scanned, '\n', static_cast<size_t>(end - p) - scanned);
            if (nl != nullptr) {
                const char* next = static_cast<const char*>(nl) + 1;
                line.assign(p, next);
                p = next;
                return true;
            }
            scanned = static_cast<size_t>(end - p);
            if (!Refill()) {
                line.assign(p, end);
                p = end;
                return true;
            }
        }
    }

  private:
    size_t Consumed() const {
        return fd >= 0 ? base + static_cast<size_t>(p - buffer.data())
                       : total - static_cast<size_t>(end - p);
    }

    // End of the non-blank run at p, with the whole run inside the window.
    const char* WholeRun() {
        size_t scanned = 0;
        for (;;) {
            const char* q = p + scanned;
            while (q < end && !IsSpace(*q)) ++q;
            if (q < end || eof) return q;
            scanned = static_cast<size_t>(q - p);
            Refill();
        }
    }

    // Keeps the unread part, moves it to the front and reads more behind it.
    bool Refill() {
        if (eof) return false;
        const size_t keep = static_cast<size_t>(end - p);
        const size_t offset = static_cast<size_t>(p - buffer.data());
        if (offset > 0 && keep > 0) std::memmove(buffer.data(), p, keep);
        base += offset;
        if (keep > buffer.size() / 2) buffer.resize(buffer.size() * 2);
        ssize_t n;
        do {
            n = ::read(fd, buffer.data() + keep, buffer.size() - keep);
        } while (n < 0 && errno == EINTR);
        if (n < 0) ioError = true;
        if (n <= 0) eof = true;
        p = buffer.data();
        end = p + keep + (n > 0 ? static_cast<size_t>(n) : 0);
        return n > 0;
    }

    const char* p = nullptr;
    const char* end = nullptr;
    bool eof = false;
    bool ioError = false;
    int fd = -1;
    size_t total = 0;
    size_t base = 0;  // file offset of the buffer's first byte
    std::vector<char> buffer;
};

// An integer as "%i" reads it: optional sign, then 0x hexadecimal, leading-0 octal or decimal.
// Values beyond the int range saturate.
bool ParseInt(const char* first, const char* last, int32_t& value, const char*& stop) {
    const char* q = first;
    bool negative = false;
    if (q < last && (*q == '+' || *q == '-')) negative = *q++ == '-';
    int base = 10;
    if (q < last && *q == '0') {
        if (last - q > 2 && (q[1] == 'x' || q[1] == 'X') &&
            std::isxdigit(static_cast<unsigned char>(q[2]))) {
            base = 16;
            q += 2;
        } else {
            base = 8;
        }
    }
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    uint64_t magnitude = 0;
    const char* digits = q;
    if (base == 10) {
        for (; q < last && static_cast<unsigned>(*q - '0') < 10; ++q) {
            magnitude = magnitude * 10 + static_cast<unsigned>(*q - '0');
            if (magnitude > limit) magnitude = limit + 1;  // saturated; keeps the product in range
        }
    } else {
        for (; q < last; ++q) {
            const char c = *q;
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            if (d >= base) break;
            magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            if (magnitude > limit) magnitude = limit + 1;
        }
    }
    if (q == digits) return false;
    if (magnitude > limit) magnitude = limit;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                     : static_cast<int32_t>(magnitude);
    stop = q;
    return true;
}

// The common plain form, at most 7 digits before the point and 8 after it, with no exponent:
// m / 10^e in double is then exact to well under a float's half-unit from any float midpoint,
// so rounding it to float gives the correctly rounded float. False for anything else.
bool ParsePlainFloat(const char* q, const char* last, float& value, const char*& stop) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    uint64_t mantissa = 0;
    const char* digits = q;
    while (q < last && *q >= '0' && *q <= '9')
        mantissa = mantissa * 10 + static_cast<uint64_t>(*q++ - '0');
    const ptrdiff_t whole = q - digits;
    if (whole > 7) return false;
    ptrdiff_t fraction = 0;
    if (q < last && *q == '.') {
        const char* f = ++q;
        while (q < last && *q >= '0' && *q <= '9')
            mantissa = mantissa * 10 + static_cast<uint64_t>(*q++ - '0');
        fraction = q - f;
        if (fraction > 8) return false;
    }
    if (whole + fraction == 0) return false;
    if (q < last) {
        const char c = *q;
        if (c == 'e' || c == 'E' || c == '.' || c == 'x' || c == 'X' || c == 'p' || c == 'P')
            return false;
    }
    value = static_cast<float>(static_cast<double>(mantissa) / kPow10[fraction]);
    stop = q;
    return true;
}

// A float as "%f" reads it: optional sign, decimal or 0x hexadecimal form with optional
// exponent, inf, infinity and nan; rounded once to float.
bool ParseFloat(const char* first, const char* last, float& value, const char*& stop) {
    const char* q = first;
    bool negative = false;
    if (q < last && (*q == '+' || *q == '-')) negative = *q++ == '-';
    if (q == last || *q == '+' || *q == '-') return false;
    float plain = 0.0f;
    if (ParsePlainFloat(q, last, plain, stop)) {
        value = negative ? -plain : plain;
        return true;
    }
    float v = 0.0f;
    std::from_chars_result r{};
    bool hex = false;
    if (last - q > 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && q[2] != '-' && q[2] != '+') {
        r = std::from_chars(q + 2, last, v, std::chars_format::hex);
        hex = r.ec != std::errc::invalid_argument;
    }
    if (!hex) r = std::from_chars(q, last, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow and underflow give what strtof gives: infinity, or the nearest tiny value.
        std::string text(q, r.ptr);
        v = strtof_l(text.c_str(), nullptr, CLocale());
    }
    value = negative ? -v : v;
    stop = r.ptr;
    return true;
}

bool ReadInt(Source& in, int32_t& value) {
    return in.Token(
        [&](const char* f, const char* l, const char*& s) { return ParseInt(f, l, value, s); });
}

bool ReadFloat(Source& in, float& value) {
    return in.Token(
        [&](const char* f, const char* l, const char*& s) { return ParseFloat(f, l, value, s); });
}

struct ParsedFile {
    CKestruneModel model;
    std::vector<std::string> textureNames;  // in file order
};

// Room for up to `count` items, but never more than `bytesLeft` could still describe at
// `bytesPerItem` each: the arrays are filled only as numbers are really read, and a file that
// runs short is refused, so untouched room is address space, not memory.
template <class T>
void ReserveAtMost(std::vector<T>& v, int32_t count, size_t bytesLeft, uint64_t bytesPerItem) {
    const uint64_t fits = (uint64_t(bytesLeft) + 1) / bytesPerItem;
    ReserveLarge(v, static_cast<size_t>(std::min<uint64_t>(uint64_t(count), fits)));
}

// Reads the whole file into `out`. False when it is not a complete model file: no leading
// number, negative counts, counts the remaining bytes cannot hold, a token that is not a number
// where one belongs, fewer names or numbers than the counts declare, or a triangle that names a
// point that does not exist. The writer writes every number, so a file short of any is damaged.
bool ParseModel(Source& in, ParsedFile& out) {
    float version = 0.0f;
    if (!ReadFloat(in, version)) return false;
    const bool hasTextures = version >= 0.4f;
    const bool hasGroups = version >= 0.5f;
    const bool hasUv = version >= 0.3f;

    int32_t textureCount = 0, pointCount = 0, triangleCount = 0;
    if (hasTextures && !ReadInt(in, textureCount)) return false;
    if (!ReadInt(in, pointCount) || !ReadInt(in, triangleCount)) return false;
    if (textureCount < 0 || pointCount < 0 || triangleCount < 0) return false;

    // A quick early refusal: every listed item needs at least two bytes per number (a digit and a
    // separator), every texture name a character and a line end; the last separator may be
    // missing.
    const uint64_t triangleNumbers =
        4 + (hasTextures ? 1 : 0) + (hasGroups ? 1 : 0) + (hasUv ? 6 : 0);
    const uint64_t needed = uint64_t(textureCount) * 2 + uint64_t(pointCount) * 8 +
                            uint64_t(triangleCount) * triangleNumbers * 2;
    if (needed > uint64_t(in.Remaining()) + 1) return false;

    std::string line;
    while (out.textureNames.size() < static_cast<size_t>(textureCount)) {
        if (!in.ReadLine(line)) return false;  // the list runs out before its count
        if (IsLineEnd(line[0])) continue;
        size_t cut = 0;
        while (cut < line.size() && !IsLineEnd(line[cut])) ++cut;
        line.resize(cut);
        out.textureNames.push_back(line);
    }
    const int32_t namesRead = static_cast<int32_t>(out.textureNames.size());

    CKestruneModel& m = out.model;
    ReserveAtMost(m.points, pointCount, in.Remaining(), 8);
    m.pivot = Vec3();

    int32_t ignored = 0;
    for (int32_t i = 0; i < pointCount; ++i) {
        MeshPoint point;
        point.color = Vec3(1.0f, 1.0f, 1.0f);
        if (!ReadInt(in, ignored) || !ReadFloat(in, point.position.x) ||
            !ReadFloat(in, point.position.y) || !ReadFloat(in, point.position.z))
            return false;
        m.points.push_back(point);
    }

    ReserveAtMost(m.triangles, triangleCount, in.Remaining(), triangleNumbers * 2);
    for (int32_t j = 0; j < triangleCount; ++j) {
        MeshTriangle t = DefaultTriangle();
        if (!ReadInt(in, ignored)) return false;
        if (hasTextures) {
            // The file's own texture number for now; turned into a table slot after the load.
            int32_t n = -1;
            if (!ReadInt(in, n)) return false;
            t.texture = n >= 0 && n < namesRead ? n : -1;
        }
        if (hasGroups && !ReadInt(in, t.group)) return false;
        for (int32_t& index : t.point_index)
            if (!ReadInt(in, index) || index < 0 || index >= pointCount) return false;
        if (hasUv) {
            for (Vec3& uv : t.uv)
                if (!ReadFloat(in, uv.x) || !ReadFloat(in, uv.y)) return false;
        }
        m.triangles.push_back(t);
    }
    return !in.Failed();
}

// Opens a file for reading without blocking: a FIFO without a writer, or a device, would
// otherwise hang the caller. Only regular files are kept; -1 for anything else.
int OpenRegularFile(const std::string& name, struct stat& st) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Regular files never block; the flag is cleared all the same so reads behave plainly.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool ParseFile(const std::string& name, ParsedFile& out) {
    if (auto entry = Archive_Find(kModelArchive, name)) {
        Source in(entry->data(), entry->size());
        return ParseModel(in, out);
    }
    struct stat st {};
    const int fd = OpenRegularFile(name, st);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    Source in(fd, static_cast<size_t>(st.st_size));
    return ParseModel(in, out);
}

// ---------------------------------------------------------------------------------------------
// Writing

// Collects the text in a fixed buffer and hands it to the file in large blocks; remembers the
// first failure.
class Sink {
  public:
    explicit Sink(int fd) : fd(fd), buffer(new char[kBlock + kSlack]) {}
    // Collects the whole text in `text` instead of writing it anywhere.
    explicit Sink(std::string& text) : text(&text), buffer(new char[kBlock + kSlack]) {}

    void Text(const char* text, size_t size) {
        if (used + size > kBlock) {
            Flush();
            if (size > kBlock) {
                WriteAll(text, size);
                return;
            }
        }
        std::memcpy(buffer.get() + used, text, size);
        used += size;
    }
    void Text(const std::string& text) { Text(text.data(), text.size()); }
    void Char(char c) { buffer[used++] = c; }
    void Int(int value) {
        used = static_cast<size_t>(
            std::to_chars(buffer.get() + used, buffer.get() + used + kNumberRoom, value).ptr -
            buffer.get());
    }
    // "%f": the float as a double with exactly six decimals.
    void Fixed(float value) {
        char* at = buffer.get() + used;
        // A float has 24 significant bits and 10^6 = 2^6 * 15625, so value * 10^6 is exact in a
        // double; rounding it to an integer ties-to-even is what "%f" does with the exact value.
        const double scaled = static_cast<double>(value) * 1e6;
        if (std::fabs(scaled) < 9e15) {
            const double rounded = std::nearbyint(scaled);
            uint64_t units = static_cast<uint64_t>(std::fabs(rounded));
            if (std::signbit(value)) *at++ = '-';
            at = std::to_chars(at, at + 24, units / 1000000).ptr;
            *at++ = '.';
            uint64_t fraction = units % 1000000;
            for (int i = 5; i >= 0; --i) {
                at[i] = static_cast<char>('0' + fraction % 10);
                fraction /= 10;
            }
            used = static_cast<size_t>(at + 6 - buffer.get());
            return;
        }
        used = static_cast<size_t>(std::to_chars(at, at + kNumberRoom, static_cast<double>(value),
                                                 std::chars_format::fixed, 6)
                                       .ptr -
                                   buffer.get());
    }

    // Called after every line: a line never needs more than the slack beyond one block.
    void LineDone() {
        if (used >= kBlock) Flush();
    }

    bool Flush() {
        WriteAll(buffer.get(), used);
        used = 0;
        return ok;
    }

  private:
    static constexpr size_t kBlock = 1 << 20;
    static constexpr size_t kNumberRoom = 64;  // a float in "%f" form has at most 39 + 7 chars
    static constexpr size_t kSlack = 32 * kNumberRoom;

    void WriteAll(const char* data, size_t size) {
        if (text != nullptr) {
            text->append(data, size);
            return;
        }
        while (ok && size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
    }

    int fd = -1;
    std::string* text = nullptr;
    bool ok = true;
    size_t used = 0;
    std::unique_ptr<char[]> buffer;
};

void WriteModel(Sink& out, const CKestruneModel& model, ModelServices& services) {
    const int textureCount = std::max(0, services.Texture_Count());
    out.Text("0.5\n\n", 5);
    out.Int(textureCount);
    out.Char(' ');
    out.Int(model.Point_Get_Count());
    out.Char(' ');
    out.Int(model.Triangle_Get_Count());
    out.Text("\n\n", 2);
    for (int i = 0; i < textureCount; ++i) {
        out.Text(services.Texture_Get_Name(i));
        out.Char('\n');
        out.LineDone();
    }
    out.Char('\n');

    int index = 0;
    for (const MeshPoint& point : model.points) {
        out.Int(index++);
        out.Char('\t');
        out.Fixed(point.position.x);
        out.Char(' ');
        out.Fixed(point.position.y);
        out.Char(' ');
        out.Fixed(point.position.z);
        out.Char('\n');
        out.LineDone();
    }
    out.Char('\n');

    index = 0;
    for (const MeshTriangle& t : model.triangles) {
        out.Int(index++);
        out.Char('\t');
        out.Int(t.texture);
        out.Char(' ');
        out.Int(t.group);
        for (int32_t p : t.point_index) {
            out.Char(' ');
            out.Int(p);
        }
        for (const Vec3& uv : t.uv) {
            out.Char(' ');
            out.Fixed(uv.x);
            out.Char(' ');
            out.Fixed(uv.y);
        }
        out.Char('\n');
        out.LineDone();
    }
}

// The file the name stands for: a symbolic link is followed so that saving replaces the file it
// points to, not the link.
std::string SaveTarget(const std::string& name) {
    struct stat st {};
    if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(name.c_str(), nullptr)) {
            std::string target(real);
            std::free(real);
            return target;
        }
    }
    return name;
}

// A line end inside a texture name would split it into two lines of the file and shift every
// number after it.
bool NamesFitTheFormat(ModelServices& services) {
    const int count = std::max(0, services.Texture_Count());
    for (int i = 0; i < count; ++i)
        if (services.Texture_Get_Name(i).find_first_of("\r\n") != std::string::npos) return false;
    return true;
}

// Writing past the file-size limit must fail the write, not kill the editor with its work.
void IgnoreFileSizeSignal() {
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
}

// Temporary files live beside the target under a short hidden name made from it, so a name close
// to the 255-byte limit still has room, and leftovers of a killed save can be found again:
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

// Removes temporary files of this target left by a save whose process no longer runs.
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
        if (!gone) continue;  // another save of the same file may still be running
        const std::string path = (slash == std::string::npos ? std::string() : dir) + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(listing);
}

// A new file beside the target, created with the permissions a new file would get.
int CreateTemporary(const std::string& prefix, std::string& tempName) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteWhole(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n =
            ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// For a file the user may write in a folder the user may not: the whole text is made first, the
// room for it is claimed before the old contents are touched, then it is written over the file,
// cut to length and flushed to disk.
bool SaveInPlace(const std::string& target, const CKestruneModel& model, ModelServices& services) {
    if (::access(target.c_str(), W_OK) != 0) return false;
    std::string text;
    {
        Sink out(text);
        WriteModel(out, model, services);
        out.Flush();
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && !text.empty() && ::fallocate(fd, 0, 0, static_cast<off_t>(text.size())) != 0)
        ok = errno == EOPNOTSUPP || errno == ENOSYS;  // no way to claim room first; write anyway
    ok = ok && WriteWhole(fd, text) && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 &&
         ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    return ok;
}

// Writes the whole file beside the target and puts it in place only when every write, the flush
// to disk and the close succeeded; otherwise the old file stays as it was. Only regular files are
// replaced: a FIFO, device or folder of that name is refused.
bool SaveAtomically(const std::string& name, const CKestruneModel& model, ModelServices& services) {
    if (name.empty() || !NamesFitTheFormat(services)) return false;
    IgnoreFileSizeSignal();
    const std::string target = SaveTarget(name);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return false;

    const std::string prefix = TemporaryPrefix(target);
    RemoveStaleTemporaries(prefix);
    std::string tempName;
    const int fd = CreateTemporary(prefix, tempName);
    if (fd < 0) {
        if (exists && (errno == EACCES || errno == EPERM))
            return SaveInPlace(target, model, services);
        return false;
    }

    bool ok = true;
    if (exists) {
        // A file the user may not write is not replaced.
        if (::access(target.c_str(), W_OK) != 0) {
            ok = false;
        } else {
            // Keep the owner and group where allowed (a user may still give the group), then the
            // permissions, which a change of owner may have cleared.
            if (::fchown(fd, old.st_uid, old.st_gid) != 0)
                (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            ::fchmod(fd, old.st_mode & 07777);
        }
    }
    if (ok) {
        try {
            Sink out(fd);
            WriteModel(out, model, services);
            ok = out.Flush() && ::fsync(fd) == 0;
        } catch (const std::bad_alloc&) {
            // The temporary file is closed and removed below like any failed write.
            ok = false;
        }
    }
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tempName.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tempName.c_str());
    return ok;
}

}  // namespace

bool CKestruneModel::File_Save(const std::string& name, ModelServices& services) const {
    std::FILE* log = services.Log_Stream();
    bool ok = false;
    try {
        ok = SaveAtomically(name, *this, services);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        Log_Write(log, 1, 1, "CKestruneModel::File_Save() :: failed [%s]", name.c_str());
        return false;
    }
    Log_Write(log, 0, 1, "CKestruneModel::File_Save() :: [%s][%i points][%i triangles]",
              name.c_str(), Point_Get_Count(), Triangle_Get_Count());
    return true;
}

// The file is parsed completely into a separate model first; this model, and the texture table,
// change only when the whole file was accepted. Running out of memory refuses the file like any
// other that cannot be loaded.
bool CKestruneModel::File_Load(const std::string& name, ModelServices& services) {
    std::FILE* log = services.Log_Stream();
    ParsedFile parsed;
    bool ok = false;
    try {
        ok = ParseFile(name, parsed);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        parsed = ParsedFile();
        Log_Write(log, 1, 1, "CKestruneModel::File_Load() :: failed [%s]", name.c_str());
        return false;
    }

    // A texture that cannot be loaded now keeps its slot (and its name) where the table can keep
    // it, so its triangles keep their number and a later Save loses neither.
    std::vector<int> slots;
    slots.reserve(parsed.textureNames.size());
    for (const std::string& texture : parsed.textureNames) {
        int slot = services.Texture_Load(texture, -1);
        if (slot < 0) slot = services.Texture_Keep_Missing(texture);
        slots.push_back(slot);
    }
    CKestruneModel& m = parsed.model;
    for (MeshTriangle& t : m.triangles)
        if (t.texture >= 0) t.texture = slots[static_cast<size_t>(t.texture)];
    m.Update_Centers_And_Normals();

    points.swap(m.points);
    triangles.swap(m.triangles);
    pivot = Vec3();
    Log_Write(log, 0, 1, "CKestruneModel::File_Load() :: [%s][%i points][%i triangles]",
              name.c_str(), Point_Get_Count(), Triangle_Get_Count());
    return true;
}
