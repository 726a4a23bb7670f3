// The editor's side of imports through the Open Asset Import Library: the library runs in a child
// process (the editor's own program in its worker mode), and only a checked mesh comes back.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formats/format_io.h"

extern char** environ;

namespace formats {

namespace {

// Empty until a program says it has the worker mode: a test program started with the worker's
// options would run its own tests again instead, and start workers of its own.
// Reached through a function, as test programs set it from their static initialisers.
std::string& Program() {
    static std::string program;
    return program;
}
int g_timeLimitMs = 30000;

constexpr char kMagic[4] = {'V', 'X', 'I', 'M'};
constexpr std::size_t kPointWire = 12, kTriangleWire = 44;
constexpr std::size_t kMaxWarnings = 32, kMaxWarningLength = 1000;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

void Put(std::string& s, const void* p, std::size_t n) { s.append(static_cast<const char*>(p), n); }
template <class T>
void PutValue(std::string& s, T v) {
    Put(s, &v, sizeof v);
}
void PutString(std::string& s, const std::string& text) {
    PutValue(s, static_cast<std::uint32_t>(text.size()));
    s += text;
}

// Reads the reply front to back; every read is checked against what is left.
class WireReader {
  public:
    explicit WireReader(std::string_view bytes) : bytes_(bytes) {}
    template <class T>
    bool Get(T& v) {
        if (bytes_.size() - at_ < sizeof v) return false;
        std::memcpy(&v, bytes_.data() + at_, sizeof v);
        at_ += sizeof v;
        return true;
    }
    bool GetString(std::string& text, std::size_t limit) {
        std::uint32_t n = 0;
        if (!Get(n) || n > limit || n > bytes_.size() - at_) return false;
        text.assign(bytes_.data() + at_, n);
        at_ += n;
        return true;
    }
    std::size_t Left() const { return bytes_.size() - at_; }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

bool Malformed(std::string& error) {
    error = "the importer failed (its reply was malformed)";
    return false;
}

// Finishes a child that has closed its output: it may still be running, so it gets a moment
// before it is stopped. Its exit status, or -1 when it did not exit normally.
int Reap(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        usleep(2000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Spawned {
    pid_t pid = -1;
    int output = -1;
};

// Starts the worker with its output on a pipe; its input is empty and it inherits nothing else.
bool Spawn(const std::string& path, const ByteBudget& budget, Spawned& child,
           std::string& error) {
    if (Program().empty()) {
        error = "the importer could not be started (this program has no worker mode)";
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = "the importer could not be started (" + std::string(std::strerror(errno)) + ")";
        return false;
    }
    std::vector<std::string> args = {Program(), kImportWorkerOption, path,
                                     std::to_string(budget.Limit())};
    // A sanitized worker cannot limit its address space (the shadow memory needs it); its
    // sanitizer stops it at the same size instead.
    std::vector<std::string> env;
    std::string asan = "ASAN_OPTIONS=";
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
            asan = std::string(*e) + ":";
        else
            env.emplace_back(*e);
    }
    const std::uint64_t rssMb = std::max<std::uint64_t>(1024, 4 * (budget.Limit() >> 20));
    env.push_back(asan + "hard_rss_limit_mb=" + std::to_string(rssMb));
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The worker starts with default signal handling whatever the editor set up.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int failed = posix_spawn(&child.pid, Program().c_str(), &actions, &attr, argv.data(),
                                   envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (failed != 0) {
        ::close(fds[0]);
        error = "the importer could not be started (" + std::string(std::strerror(failed)) + ")";
        return false;
    }
    child.output = fds[0];
    return true;
}

// Collects the worker's reply within the time and size limits. False with the reason when the
// worker had to be stopped.
bool Collect(const Spawned& child, std::size_t limit, std::string& reply, int& exitCode,
             std::string& error) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(g_timeLimitMs);
    char buffer[1 << 16];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{child.output, POLLIN, 0};
        const int ready = left > 0 ? poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)))
                                   : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0 && Clock::now() < deadline) continue;
        if (ready <= 0) {
            kill(child.pid, SIGKILL);
            Reap(child.pid, Clock::now());
            error = "the importer failed (it took longer than " +
                    std::to_string((g_timeLimitMs + 999) / 1000) + " s)";
            return false;
        }
        const ssize_t n = ::read(child.output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (static_cast<std::size_t>(n) > limit - reply.size()) {
            kill(child.pid, SIGKILL);
            Reap(child.pid, Clock::now());
            error = "the importer failed (its output passed " + std::to_string(limit >> 20) +
                    " MB)";
            return false;
        }
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    exitCode = Reap(child.pid, std::max(deadline, Clock::now() + std::chrono::seconds(1)));
    return true;
}

}  // namespace

void SetImportWorkerProgram(const std::string& program) { Program() = program; }
void SetImportTimeLimit(int milliseconds) { g_timeLimitMs = std::max(1, milliseconds); }

std::string EncodeWorkerReply(const ImportedModel* model, const std::string& error) {
    std::string s(kMagic, sizeof kMagic);
    PutValue(s, static_cast<std::uint8_t>(model != nullptr));
    if (model == nullptr) {
        PutString(s, error);
        return s;
    }
    const CKestruneModel& m = model->model;
    PutValue(s, static_cast<std::uint64_t>(m.points.size()));
    PutValue(s, static_cast<std::uint64_t>(m.triangles.size()));
    PutValue(s, static_cast<std::uint32_t>(model->textures.size()));
    PutValue(s, static_cast<std::uint32_t>(model->warnings.size()));
    s.reserve(s.size() + m.points.size() * kPointWire + m.triangles.size() * kTriangleWire);
    for (const MeshPoint& p : m.points)
        for (float f : {p.position.x, p.position.y, p.position.z}) PutValue(s, f);
    for (const MeshTriangle& t : m.triangles) {
        for (std::int32_t i : t.point_index) PutValue(s, i);
        for (const Vec3& uv : t.uv) {
            PutValue(s, uv.x);
            PutValue(s, uv.y);
        }
        PutValue(s, t.texture);
        PutValue(s, t.group);
    }
    for (const std::string& t : model->textures) PutString(s, t);
    for (const std::string& w : model->warnings) PutString(s, w);
    // Each slot's embedded image: a mark, then its label and bytes.
    for (size_t i = 0; i < model->textures.size(); ++i) {
        const EmbeddedImageRef image = model->Embedded(i);
        PutValue(s, static_cast<std::uint8_t>(image != nullptr));
        if (!image) continue;
        PutString(s, image->label);
        PutString(s, image->bytes);
    }
    return s;
}

bool DecodeWorkerReply(std::string_view reply, const ByteBudget& budget, ImportedModel& out,
                       std::string& error) {
    WireReader r(reply);
    char magic[4];
    std::uint8_t ok = 0;
    if (!r.Get(magic) || std::memcmp(magic, kMagic, 4) != 0 || !r.Get(ok) || ok > 1)
        return Malformed(error);
    if (ok == 0) {
        std::string why;
        if (!r.GetString(why, kMaxWarningLength) || r.Left() != 0 || why.empty() ||
            !BadTextureName(why).empty())
            return Malformed(error);
        error = why;
        return false;
    }
    std::uint64_t points = 0, triangles = 0;
    std::uint32_t textures = 0, warnings = 0;
    if (!r.Get(points) || !r.Get(triangles) || !r.Get(textures) || !r.Get(warnings))
        return Malformed(error);
    // The counts must fit in what was sent before anything is allocated for them.
    if (points > r.Left() / kPointWire ||
        triangles > (r.Left() - points * kPointWire) / kTriangleWire ||
        textures > r.Left() / 4 || warnings > kMaxWarnings)
        return Malformed(error);
    if (!budget.Fits(points, triangles)) {
        error = budget.Refusal();
        return false;
    }
    CKestruneModel& m = out.model;
    m.points.resize(points);
    for (MeshPoint& p : m.points) {
        float xyz[3];
        r.Get(xyz);
        if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) {
            error = "a vertex position is not a finite number";
            return false;
        }
        p = MeshPoint{Vec3(1, 1, 1), Vec3(xyz[0], xyz[1], xyz[2])};
    }
    m.triangles.assign(triangles, DefaultTriangle());
    for (MeshTriangle& t : m.triangles) {
        std::int32_t corners[3];
        float uv[6];
        r.Get(corners);
        r.Get(uv);
        r.Get(t.texture);
        r.Get(t.group);
        for (int k = 0; k < 3; ++k) {
            if (corners[k] < 0 || static_cast<std::uint64_t>(corners[k]) >= points)
                return Malformed(error);
            t.point_index[k] = corners[k];
            if (std::isfinite(uv[2 * k]) && std::isfinite(uv[2 * k + 1]))
                t.uv[k] = Vec3(uv[2 * k], uv[2 * k + 1], 0);
        }
        if (t.texture < -1 || t.texture >= static_cast<std::int32_t>(textures))
            return Malformed(error);
    }
    out.textures.resize(textures);
    for (std::string& name : out.textures) {
        if (!r.GetString(name, r.Left()) || name.empty()) return Malformed(error);
        if (const std::string why = BadTextureName(name); !why.empty()) {
            error = why;
            return false;
        }
    }
    out.warnings.resize(warnings);
    for (std::string& w : out.warnings)
        if (!r.GetString(w, kMaxWarningLength) || !BadTextureName(w).empty())
            return Malformed(error);
    // An embedded image must be what the worker makes of every image: PNG or JPEG whose header
    // reads, all of them within the budget.
    ImageIntake images(out, std::string(), budget);
    for (size_t i = 0; i < out.textures.size(); ++i) {
        std::uint8_t has = 0;
        if (!r.Get(has) || has > 1) return Malformed(error);
        if (has == 0) continue;
        std::string label, bytes, why;
        if (!r.GetString(label, kMaxWarningLength) || !BadTextureName(label).empty() ||
            !r.GetString(bytes, r.Left()) || EmbeddedImageExtension(bytes).empty())
            return Malformed(error);
        EmbeddedImageRef image = images.Keep(label, std::move(bytes), why);
        if (!image) return Malformed(error);
        out.embedded.resize(out.textures.size());
        out.embedded[i] = std::move(image);
    }
    if (r.Left() != 0) return Malformed(error);
    m.pivot = Vec3();
    m.Update_Centers_And_Normals();
    return true;
}

bool CheckPlyHeader(const std::string& path, std::string& error) {
    MappedFile file;
    if (!file.Open(path, error)) return false;
    const std::string_view text = file.View();
    if (text.substr(0, 3) != "ply") return true;  // not PLY at all: the library says so
    const std::size_t end = text.find("end_header");
    if (end == std::string_view::npos || (end > 0 && text[end - 1] != '\n' && text[end - 1] != '\r')) {
        error = "the PLY header never ends (it has no end_header line)";
        return false;
    }
    return true;
}

void LimitImportWorker(const ByteBudget& budget) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) _exit(1);  // the editor is already gone
    const auto set = [](int resource, rlim_t value) {
        rlimit r{value, value};
        setrlimit(resource, &r);
    };
    set(RLIMIT_CORE, 0);
    set(RLIMIT_FSIZE, 0);
    set(RLIMIT_CPU, static_cast<rlim_t>(g_timeLimitMs / 1000 + 30));
    if (!kSanitized) {
        // The program's own mappings, the library's scene and the mesh built from it.
        const std::uint64_t space =
            std::min<std::uint64_t>(std::max<std::uint64_t>(2 * MemoryCap(), 1ull << 30),
                                    (1ull << 30) + 8 * budget.Limit());
        set(RLIMIT_AS, static_cast<rlim_t>(space));
    }
}

bool ReadWithAssimp(const std::string& path, ImportedModel& out, std::string& error) {
    if (!CheckInputFile(path, kMaxLibraryInput, error)) return false;
    if (Extension(path) == "ply" && !CheckPlyHeader(path, error)) return false;
    struct stat st {};
    const std::uint64_t size = ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    const ByteBudget budget(size);
    Spawned child;
    if (!Spawn(path, budget, child, error)) return false;
    std::string reply;
    int exitCode = -1;
    // The reply is smaller than the model built from it, so the budget bounds it too.
    const bool collected = Collect(child, static_cast<std::size_t>(budget.Limit()) + (1u << 20),
                                   reply, exitCode, error);
    ::close(child.output);
    if (!collected) return false;
    // The worker ends with 0 after any complete reply, the mesh or its own refusal; anything
    // else (a crash, a limit, an exit code of its own) is its failure.
    if (exitCode != 0) {
        error = "the importer failed";
        return false;
    }
    return DecodeWorkerReply(reply, budget, out, error);
}

}  // namespace formats
