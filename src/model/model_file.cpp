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
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "model/embedded_image.h"
#include "model/file_io.h"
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

// A texture name is a file name: a NUL, line end or other control character in it would break
// every file written from it.
bool HasControlCharacter(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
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
    // The line the reading stands on, counted from 1; after a failed token, the token's line.
    long Line() const { return line; }
    // True when only whitespace is left.
    bool AtEnd() { return !SkipSpace(); }
    // Told of each block read; its answer false stops the reading.
    void Report(const CKestruneModel::Progress* to) { progress = to && *to ? to : nullptr; }
    bool Cancelled() const { return cancelled; }
    // Bytes not read yet, by the length the file had when it was opened.
    size_t Remaining() const {
        const size_t used = Consumed();
        return used < total ? total - used : 0;
    }

    // Skips whitespace; false at the end of the data.
    bool SkipSpace() {
        for (;;) {
            for (; p < end && IsSpace(*p); ++p)
                if (*p == '\n') ++pendingLines;
            if (p < end) {
                // Line ends count once something follows them: a fault at the end of the data
                // is on the last line that holds anything.
                line += pendingLines;
                pendingLines = 0;
                return true;
            }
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
    bool ReadLine(std::string& text) {
        if (p == end && !Refill()) return false;
        size_t scanned = 0;
        for (;;) {
            const void* nl = std::memchr(p + scanned, '\n', static_cast<size_t>(end - p) - scanned);
            if (nl != nullptr) {
                const char* next = static_cast<const char*>(nl) + 1;
                text.assign(p, next);
                p = next;
                line += pendingLines;
                pendingLines = 1;
                return true;
            }
            scanned = static_cast<size_t>(end - p);
            if (!Refill()) {
                text.assign(p, end);
                p = end;
                line += pendingLines;
                pendingLines = 0;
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
        // Once per block, so a reader without a listener pays one test per megabyte.
        if (n > 0 && progress && total > 0) {
            const size_t done = base + static_cast<size_t>(end - p);
            if (!(*progress)(std::min(1.0, static_cast<double>(done) / static_cast<double>(total)))) {
                cancelled = true;
                eof = true;
                end = p;  // nothing more is parsed
                return false;
            }
        }
        return n > 0;
    }

    const char* p = nullptr;
    const char* end = nullptr;
    bool eof = false;
    bool ioError = false;
    long line = 1;
    long pendingLines = 0;
    bool cancelled = false;
    const CKestruneModel::Progress* progress = nullptr;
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
        v = strtof_l(text.c_str(), nullptr, fileio::CLocale());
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
    std::string error;                      // why the file was refused, with the line
};

// Records why the file is refused, on the line the reading stopped at; always false.
bool Refuse(Source& in, ParsedFile& out, const std::string& what) {
    out.error = "line " + std::to_string(in.Line()) + ": " + what;
    return false;
}

// A number that is missing: either the file ends early or something else stands in its place.
bool RefuseNumber(Source& in, ParsedFile& out, const std::string& what) {
    if (in.AtEnd()) return Refuse(in, out, "the file ends before " + what);
    return Refuse(in, out, what + " is not a number");
}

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
    if (!ReadFloat(in, version)) return RefuseNumber(in, out, "the format version");
    const bool hasTextures = version >= 0.4f;
    const bool hasGroups = version >= 0.5f;
    const bool hasUv = version >= 0.3f;

    int32_t textureCount = 0, pointCount = 0, triangleCount = 0;
    if (hasTextures && !ReadInt(in, textureCount))
        return RefuseNumber(in, out, "the texture count");
    if (!ReadInt(in, pointCount)) return RefuseNumber(in, out, "the point count");
    if (!ReadInt(in, triangleCount)) return RefuseNumber(in, out, "the triangle count");
    if (textureCount < 0 || pointCount < 0 || triangleCount < 0)
        return Refuse(in, out, "a count is negative");

    // A quick early refusal: every listed item needs at least two bytes per number (a digit and a
    // separator), every texture name a character and a line end; the last separator may be
    // missing.
    const uint64_t triangleNumbers =
        4 + (hasTextures ? 1 : 0) + (hasGroups ? 1 : 0) + (hasUv ? 6 : 0);
    const uint64_t needed = uint64_t(textureCount) * 2 + uint64_t(pointCount) * 8 +
                            uint64_t(triangleCount) * triangleNumbers * 2;
    if (needed > uint64_t(in.Remaining()) + 1)
        return Refuse(in, out, "the counts promise more than the file holds");

    std::string line;
    while (out.textureNames.size() < static_cast<size_t>(textureCount)) {
        // the list runs out before its count
        if (!in.ReadLine(line)) return Refuse(in, out, "the file ends inside the texture list");
        if (IsLineEnd(line[0])) continue;
        size_t cut = 0;
        while (cut < line.size() && !IsLineEnd(line[cut])) ++cut;
        line.resize(cut);
        if (HasControlCharacter(line))
            return Refuse(in, out, "a texture name holds a control character");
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
            return RefuseNumber(in, out, "point " + std::to_string(i + 1));
        m.points.push_back(point);
    }

    ReserveAtMost(m.triangles, triangleCount, in.Remaining(), triangleNumbers * 2);
    for (int32_t j = 0; j < triangleCount; ++j) {
        const std::string which = "triangle " + std::to_string(j + 1);
        MeshTriangle t = DefaultTriangle();
        if (!ReadInt(in, ignored)) return RefuseNumber(in, out, which);
        if (hasTextures) {
            // The file's own texture number for now; turned into a table slot after the load.
            int32_t n = -1;
            if (!ReadInt(in, n)) return RefuseNumber(in, out, which);
            t.texture = n >= 0 && n < namesRead ? n : -1;
        }
        if (hasGroups && !ReadInt(in, t.group)) return RefuseNumber(in, out, which);
        for (int32_t& index : t.point_index) {
            if (!ReadInt(in, index)) return RefuseNumber(in, out, which);
            if (index < 0 || index >= pointCount)
                return Refuse(in, out, which + " names point " + std::to_string(index) +
                                           ", which does not exist");
        }
        if (hasUv) {
            for (Vec3& uv : t.uv)
                if (!ReadFloat(in, uv.x) || !ReadFloat(in, uv.y))
                    return RefuseNumber(in, out, which);
        }
        m.triangles.push_back(t);
    }
    if (in.Failed()) {
        out.error = "the file could not be read to its end";
        return false;
    }
    return true;
}

bool ParseFile(const std::string& name, ParsedFile& out,
               const CKestruneModel::Progress* progress) {
    if (auto entry = Archive_Find(kModelArchive, name)) {
        Source in(entry->data(), entry->size());
        return ParseModel(in, out);
    }
    struct stat st {};
    const int fd = fileio::OpenRegularFile(name, st);
    if (fd < 0) {
        out.error = "the file cannot be opened";
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    Source in(fd, static_cast<size_t>(st.st_size));
    in.Report(progress);
    return ParseModel(in, out) && !in.Cancelled();
}

// ---------------------------------------------------------------------------------------------
// Writing

// Collects the text in a fixed buffer and hands it to the file in large blocks; remembers the
// first failure.
class Sink {
  public:
    explicit Sink(fileio::OutputFile& file) : file(file), buffer(new char[kBlock + kSlack]) {}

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

    // Lines to come, for the progress of `progress` (told at each block written).
    void Report(const CKestruneModel::Progress* to, size_t lines) {
        progress = to && *to ? to : nullptr;
        totalLines = std::max<size_t>(lines, 1);
    }

    // Called after every line: a line never needs more than the slack beyond one block.
    void LineDone() {
        ++lines;
        if (used >= kBlock) {
            Flush();
            if (progress)
                (void)(*progress)(std::min(1.0, static_cast<double>(lines) /
                                                    static_cast<double>(totalLines)));
        }
    }

    bool Flush() {
        WriteAll(buffer.get(), used);
        used = 0;
        return !file.Failed();
    }

  private:
    static constexpr size_t kBlock = 1 << 20;
    static constexpr size_t kNumberRoom = 64;  // a float in "%f" form has at most 39 + 7 chars
    static constexpr size_t kSlack = 32 * kNumberRoom;

    void WriteAll(const char* data, size_t size) { file.Write(data, size); }

    fileio::OutputFile& file;
    size_t used = 0;
    std::unique_ptr<char[]> buffer;
    const CKestruneModel::Progress* progress = nullptr;
    size_t lines = 0, totalLines = 1;
};

void WriteModel(Sink& out, const CKestruneModel& model, const std::vector<std::string>& names) {
    const int textureCount = static_cast<int>(names.size());
    out.Text("0.5\n\n", 5);
    out.Int(textureCount);
    out.Char(' ');
    out.Int(model.Point_Get_Count());
    out.Char(' ');
    out.Int(model.Triangle_Get_Count());
    out.Text("\n\n", 2);
    for (int i = 0; i < textureCount; ++i) {
        out.Text(names[static_cast<size_t>(i)]);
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

// A line end inside a texture name would split it into two lines of the file and shift every
// number after it; any other control character would make the file one the reader refuses.
bool NamesFitTheFormat(ModelServices& services) {
    const int count = std::max(0, services.Texture_Count());
    for (int i = 0; i < count; ++i)
        if (HasControlCharacter(services.Texture_Get_Name(i))) return false;
    return true;
}

// The folder a model file's relative texture names are taken against first, made absolute.
std::filesystem::path ModelFolder(const std::string& modelPath) {
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(modelPath, ec);
    return (ec ? std::filesystem::path(modelPath) : whole).lexically_normal().parent_path();
}

// A name as the model file lists it: relative to the file's folder when it lies inside that
// folder, so the file and its images move together and read the same from any working folder.
std::string NameForModelFile(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path p(name);
    if (!p.is_absolute()) return name;
    const std::filesystem::path inside = p.lexically_normal().lexically_relative(folder);
    if (inside.empty() || *inside.begin() == "..") return name;
    return inside.string();
}

// A relative texture name is taken as it always was, against the working folder (where the
// packed archives are), when a file is there; else it is the model file's neighbour when such a
// file is there.
std::string NameFromModelFile(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path p(name);
    std::error_code ec;
    if (name.empty() || p.is_absolute() || std::filesystem::is_regular_file(p, ec)) return name;
    const std::filesystem::path beside = (folder / p).lexically_normal();
    return std::filesystem::is_regular_file(beside, ec) ? beside.string() : name;
}

// Writes the whole file beside the target and puts it in place only when every write, the flush
// to disk and the close succeeded; otherwise the old file stays as it was. Images that came inside
// another file are written beside it in the same unit of work, and the file lists them by name.
bool SaveAtomically(const std::string& name, const CKestruneModel& model, ModelServices& services,
                    std::string& error, const CKestruneModel::Progress& progress) {
    if (!NamesFitTheFormat(services)) {
        error = "a texture file name holds a line end or another control character";
        return false;
    }
    const int count = std::max(0, services.Texture_Count());
    std::vector<std::string> names;
    std::vector<EmbeddedImageRef> images;
    for (int i = 0; i < count; ++i) {
        names.push_back(services.Texture_Get_Name(i));
        images.push_back(services.Texture_Get_Embedded(i));
    }
    fileio::Replacement replacement;
    std::vector<std::string> listed;
    if (!AddEmbeddedImageFiles(replacement, name, names, images, listed, error)) return false;
    // The images written beside are listed by their names in the file's folder; other names
    // stay as the user gave them.
    const std::filesystem::path folder = ModelFolder(name);
    for (size_t i = 0; i < listed.size() && i < images.size(); ++i)
        if (images[i]) listed[i] = NameForModelFile(folder, listed[i]);
    fileio::OutputFile* file = replacement.Add(name, error);
    if (file == nullptr) return false;
    Sink out(*file);
    out.Report(&progress, listed.size() + model.points.size() + model.triangles.size());
    WriteModel(out, model, listed);
    out.Flush();  // a failed write is reported by the commit, with its reason
    return replacement.Commit(error);
}

}  // namespace

bool CKestruneModel::File_Save(const std::string& name, ModelServices& services,
                               std::string* error, const Progress& progress) const {
    std::FILE* log = services.Log_Stream();
    bool ok = false;
    std::string why;
    try {
        ok = SaveAtomically(name, *this, services, why, progress);
    } catch (const std::bad_alloc&) {
        ok = false;
        why = "there is not enough memory to write the file";
    }
    if (!ok) {
        if (error != nullptr) *error = why.empty() ? "cannot write \"" + name + "\"" : why;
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
bool CKestruneModel::File_Load(const std::string& name, ModelServices& services,
                               std::string* error, const Progress& progress) {
    std::FILE* log = services.Log_Stream();
    ParsedFile parsed;
    bool ok = false;
    std::string why;
    try {
        ok = ParseFile(name, parsed, &progress);
        if (!ok) why = parsed.error;
    } catch (const std::bad_alloc&) {
        ok = false;
        why = "there is not enough memory to read the file";
    }
    if (!ok) {
        parsed = ParsedFile();
        if (error != nullptr) *error = why;
        Log_Write(log, 1, 1, "CKestruneModel::File_Load() :: failed [%s]", name.c_str());
        return false;
    }

    // A texture that cannot be loaded now keeps its slot (and its name) where the table can keep
    // it, so its triangles keep their number and a later Save loses neither.
    std::vector<int> slots;
    slots.reserve(parsed.textureNames.size());
    const std::filesystem::path folder = ModelFolder(name);
    for (const std::string& listed : parsed.textureNames) {
        const std::string texture = NameFromModelFile(folder, listed);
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
