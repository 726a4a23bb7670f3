// One frame of all four views at 1600 x 1000 on the headless canvas, for textured grids of 10k,
// 100k and 1M triangles: the batched frame, the per-triangle reference frame, and as the floor a
// bare vertex-array draw of the same triangles and markers from arrays built beforehand, in the
// same GL state. Every timed frame ends with glFinish. Also timed alone: the frame's preparation
// (display copy, turn, centres, hover) and the frame digest. Prints a summary with the ratios.
//
// Layered drawing, side by side with the full frame (the batched path, every view drawn from
// scratch) in the same states: a hover step that changes one point's highlight, a step of a
// rectangle drag that selects nothing new, a turn of the model (only the bottom-right view
// changes), and a frame after an edit that moves one point, which redraws every view's kept
// picture around it. The memory the kept pictures take is printed too.
//
// Kept buffers, side by side in one run: the first version's frame (per triangle), today's full
// frame (every view from vertex-array batches), the same frame drawn from the kept GL buffers
// (which leave out the point markers no pixel shows) and the editor's layered frame (which
// redraws a view only around the points a small drag moved),
// after no change, after a drag of 1% and of 50% of the points, and
// after a turn of the bottom-right view; with the bytes the kept buffers hold against the
// model's own, and whether the targets are met. `--benchmark_filter=Kept/` runs these alone.
//
// Run in a Release build with LIBGL_ALWAYS_SOFTWARE=1 (scripts/bench.sh does both).

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/editor_win.h"
#include "render/frame_digest.h"
#include "render/renderer.h"
#include "render/viewports.h"
#include "edit/selection.h"
#include "edit/prepare_frame.h"
#include "support/gl_context.h"
#include "support/recording_host.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
constexpr int kStatusBar = 17;

HeadlessGL& Canvas() {
    static HeadlessGL gl(kWidth, kHeight);
    return gl;
}

enum class Modes { Default, Flat };  // Default: three wireframe views and a textured one
enum class Path { Batched, PerTriangle, Bare, Prepare, Digest };
enum class Step { Hover, Rectangle, Rotate, Edit };

const char* Name(Modes m) { return m == Modes::Default ? "default" : "flat"; }
const char* Name(Path p) {
    switch (p) {
        case Path::Batched:
            return "batched";
        case Path::PerTriangle:
            return "per-triangle";
        case Path::Bare:
            return "bare";
        case Path::Prepare:
            return "prepare";
        case Path::Digest:
            return "digest";
    }
    return "";
}

struct Vertex {
    float pos[3];
    float col[4];
    float uv[2];
};
struct Marker {
    float pos[3];
    float col[3];
};
struct Run {
    GLint first;
    GLsizei count;
    int texture;
};
// The floor's arrays for one model: faces in index order with their texture runs, and markers.
struct Arrays {
    std::vector<Vertex> faces;
    std::vector<Run> runs;
    std::vector<Marker> markers;
};

// Client arrays are copied per draw; pieces of a few thousand vertices stay in cache (the
// batched path uses the same size), which is the cheapest way to send them.
constexpr GLsizei kPiece = 6144;
void DrawPieces(GLenum mode, GLint first, GLsizei count) {
    for (GLsizei done = 0; done < count; done += kPiece)
        glDrawArrays(mode, first + done, std::min(kPiece, count - done));
}

struct Editor {
    CKestruneWindow engine;
    EditorState state;
    RecordingHost host;
    CEditorWin win{state, engine, host};
    Arrays working, display;
};

std::string WriteTexture(const std::string& name, int shift) {
    QImage image(256, 256, QImage::Format_ARGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            image.setPixelColor(x, y, QColor((x + shift) % 256, y, (x ^ y) % 256));
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vexmora-bench-frame-" + std::to_string(::getpid()) + "-" + name))
                                 .string();
    image.save(QString::fromStdString(path), "PNG");
    return path;
}

Arrays BuildArrays(const CKestruneModel& m, const EditorState& s) {
    Arrays a;
    a.faces.reserve(m.triangles.size() * 3);
    for (const MeshTriangle& t : m.triangles) {
        if (a.runs.empty() || a.runs.back().texture != t.texture)
            a.runs.push_back({static_cast<GLint>(a.faces.size()), 0, t.texture});
        for (int k = 0; k < 3; ++k) {
            const MeshPoint& p = m.points[static_cast<size_t>(t.point_index[k])];
            a.faces.push_back({{p.position.x, p.position.y, p.position.z},
                               {p.color.x, p.color.y, p.color.z, 1.0f - t.transparency},
                               {t.uv[k].x, t.uv[k].y}});
        }
        a.runs.back().count += 3;
    }
    for (size_t k = 0; k < m.points.size(); ++k) {
        const Vec3& p = m.points[k].position;
        const bool normal = s.pointState[k] == Normal;
        a.markers.push_back(
            {{p.x, p.y, p.z}, {normal ? 0.0f : 1.0f, normal ? 1.0f : 0.0f, normal ? 1.0f : 0.0f}});
    }
    return a;
}

// A wavy grid over most of each view, three rows of texture 0, 1 and none in turn, some points
// selected.
std::unique_ptr<Editor> MakeEditor(int triangles, Modes modes) {
    auto e = std::make_unique<Editor>();
    e->win.Construct();
    e->win.OnCreate();
    e->win.OnSize(0, kWidth, kHeight + kStatusBar);
    ClearSurface();
    for (auto [name, shift] : {std::pair{"a.png", 0}, {"b.png", 128}}) {
        const std::string path = WriteTexture(name, shift);
        e->engine.Texture_Load(path, -1);
        std::filesystem::remove(path);
    }

    EditorState& s = e->state;
    const int n = static_cast<int>(std::sqrt(triangles / 2.0));
    CKestruneModel& m = s.workingModel;
    m.points.reserve(static_cast<size_t>((n + 1) * (n + 1)));
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const float fx = -4.0f + 8.0f * x / n, fy = -3.0f + 6.0f * y / n;
            m.Point_Add(Vec3(fx, fy, 0.5f * std::sin(fx) * std::cos(fy)), false);
        }
    m.triangles.reserve(static_cast<size_t>(2 * n * n));
    const int band = std::max(1, n / 12);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            const int texture = (y / band) % 3 == 2 ? -1 : (y / band) % 3;
            for (int half = 0; half < 2; ++half) {
                MeshTriangle t;
                t.point_index[0] = a;
                t.point_index[1] = half == 0 ? b : d;
                t.point_index[2] = half == 0 ? d : c;
                t.uv[0] = Vec3(0, 0, 0);
                t.uv[1] = half == 0 ? Vec3(1, 0, 0) : Vec3(1, 1, 0);
                t.uv[2] = half == 0 ? Vec3(1, 1, 0) : Vec3(0, 1, 0);
                t.texture = texture;
                m.triangles.push_back(t);
            }
        }
    s.GrowStates();
    for (size_t k = 0; k < m.points.size(); k += 20) s.pointState[k] = Selected;
    s.displayRotation = Vec3(20.0f, 30.0f, 0.0f);
    s.viewports[BottomRight].cursorModel = Vec3(1000, 1000, 0);
    if (modes == Modes::Flat)
        for (int i = 0; i < 4; ++i) s.viewports[i].renderMode = Flat;

    // One frame brings colours and display copy to their steady state; the floor's arrays are
    // built from that.
    e->win.repaint();
    e->working = BuildArrays(s.workingModel, s);
    e->display = BuildArrays(s.displayModel, s);
    return e;
}

void BareFaces(Editor& e, const Arrays& a, int32_t mode) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), a.faces.data()->pos);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const auto count = static_cast<GLsizei>(a.faces.size());
    if (mode == Flat) {
        // Constant colours: no cheaper way to draw the three passes.
        glDisable(GL_TEXTURE_2D);
        const GLenum front[3] = {GL_FILL, GL_LINE, GL_LINE}, back[3] = {GL_LINE, GL_FILL, GL_LINE};
        const float grey[3] = {1.0f, 0.7f, 0.0f};
        for (int pass = 0; pass < 3; ++pass) {
            glPolygonMode(GL_FRONT, front[pass]);
            glPolygonMode(GL_BACK, back[pass]);
            glColor4f(grey[pass], grey[pass], grey[pass], 1.0f);
            DrawPieces(GL_TRIANGLES, 0, count);
        }
    } else {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, sizeof(Vertex), a.faces.data()->col);
        if (mode == Texture) {
            glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), a.faces.data()->uv);
            for (const Run& r : a.runs) {
                if (r.texture == -1) {
                    glDisable(GL_TEXTURE_2D);
                    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                } else {
                    glEnable(GL_TEXTURE_2D);
                    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                    glBindTexture(GL_TEXTURE_2D, e.engine.Texture_Get_Data(r.texture));
                }
                DrawPieces(GL_TRIANGLES, r.first, r.count);
            }
        } else {
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            glDisable(GL_TEXTURE_2D);
            DrawPieces(GL_TRIANGLES, 0, count);
        }
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_BLEND);

    glPointSize(6.0f);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Marker), a.markers.data()->pos);
    glColorPointer(3, GL_FLOAT, sizeof(Marker), a.markers.data()->col);
    DrawPieces(GL_POINTS, 0, static_cast<GLsizei>(a.markers.size()));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

void BareFrame(Editor& e) {
    EditorState& s = e.state;
    for (int i = 0; i < 4; ++i) {
        ComputeExtents(s, i);
        layoutViewport(s, i);
        const ViewportState& v = s.viewports[i];
        glTranslatef(v.pan.x, v.pan.y, 0.0f);
        glRotatef(v.rotation.y, 0.0f, 1.0f, 0.0f);
        glRotatef(v.rotation.x, 1.0f, 0.0f, 0.0f);
        if (i == BottomLeft) glScalef(1.0f, -1.0f, 1.0f);
        BareFaces(e, i == BottomRight ? e.display : e.working, v.renderMode);
    }
}

// The frame's work before any drawing: display copy, turn, centres, hover.
void PrepareOnly(Editor& e) {
    EditorState& s = e.state;
    s.displayModel.Copy_From(s.workingModel);
    s.displayModel.Rotate_Z_Then_X(s.displayRotation.y, s.displayRotation.x);
    updateHover(s);
}

const char* Name(Step s) {
    switch (s) {
        case Step::Hover:
            return "hover";
        case Step::Rectangle:
            return "rectangle";
        case Step::Rotate:
            return "rotate";
        case Step::Edit:
            return "edit";
    }
    return "";
}

struct Key {
    int triangles;
    Modes modes;
    Path path;
    bool operator<(const Key& o) const {
        return std::tie(triangles, modes, path) < std::tie(o.triangles, o.modes, o.path);
    }
};
std::map<Key, double> g_seconds;  // per frame

std::map<std::pair<int, Modes>, std::unique_ptr<Editor>>& Editors() {
    static std::map<std::pair<int, Modes>, std::unique_ptr<Editor>> editors;
    return editors;
}

void BM_Frame(benchmark::State& st, int triangles, Modes modes, Path path) {
    if (!Canvas().ok()) {
        st.SkipWithError("no headless GL context");
        return;
    }
    auto& slot = Editors()[{triangles, modes}];
    if (!slot) slot = MakeEditor(triangles, modes);
    Editor& e = *slot;
    glFinish();
    double total = 0.0;
    int64_t frames = 0;
    for (auto _ : st) {
        const auto start = std::chrono::steady_clock::now();
        switch (path) {
            case Path::Batched:
                e.win.repaint(DrawPath::Batched);
                break;
            case Path::PerTriangle:
                e.win.repaint(DrawPath::PerTriangle);
                break;
            case Path::Bare:
                BareFrame(e);
                break;
            case Path::Prepare:
                PrepareOnly(e);
                break;
            case Path::Digest:
                benchmark::DoNotOptimize(FrameDigest(e.win.Context()));
                break;
        }
        glFinish();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
    }
    g_seconds[{triangles, modes, path}] = total / static_cast<double>(frames);
    st.counters["triangles"] = triangles;
    st.SetItemsProcessed(st.iterations() * triangles);
}

// One step of an interaction, then a frame, layered or full. The bottom-right view is zoomed
// in so that the hover box holds one point of the grid: a hover step changes one highlight.
struct StepKey {
    int triangles;
    Step step;
    bool layered;
    bool operator<(const StepKey& o) const {
        return std::tie(triangles, step, layered) < std::tie(o.triangles, o.step, o.layered);
    }
};
std::map<StepKey, double> g_stepSeconds;
std::map<int, size_t> g_keptBytes;

void BM_Step(benchmark::State& st, int triangles, Step step, bool layered) {
    if (!Canvas().ok()) {
        st.SkipWithError("no headless GL context");
        return;
    }
    auto& slot = Editors()[{triangles, Modes::Default}];
    if (!slot) slot = MakeEditor(triangles, Modes::Default);
    Editor& e = *slot;
    EditorState& s = e.state;
    const DrawPath path = layered ? DrawPath::Layered : DrawPath::Batched;
    const ViewportState savedView = s.viewports[BottomRight];
    s.viewports[BottomRight].zoom = 0.4f;  // hover box 0.008 units: one grid point
    const int n = static_cast<int>(std::sqrt(triangles / 2.0));
    const size_t a = static_cast<size_t>((n / 2) * (n + 1) + n / 2), b = a + 3;
    e.win.repaint(path);
    const Vec3 pa = s.displayModel.points[a].position, pb = s.displayModel.points[b].position;
    if (step == Step::Rectangle) {
        s.rectSelecting = 1;
        s.rectCornerA = Vec3(pa.x - 0.05f, pa.y + 0.05f, 0.0f);
        s.rectCornerB = Vec3(pa.x + 0.05f, pa.y - 0.05f, 0.0f);
    }
    e.win.repaint(path);  // steady: the rectangle's selection made, the pictures kept
    glFinish();
    double total = 0.0;
    int64_t frames = 0;
    for (auto _ : st) {
        const bool odd = frames % 2 == 1;
        switch (step) {
            case Step::Hover:
                s.viewports[BottomRight].cursorModel = odd ? pa : pb;
                break;
            case Step::Rectangle:  // far less than the grid's spacing: nothing new inside
                s.rectCornerB.x += odd ? -1e-5f : 1e-5f;
                break;
            case Step::Rotate:  // a Ctrl-drag turns the model in the bottom-right view only
                s.displayRotation.y += odd ? -1.0f : 1.0f;
                break;
            case Step::Edit:
                s.workingModel.points[a].position.z += odd ? -0.01f : 0.01f;
                break;
        }
        const auto start = std::chrono::steady_clock::now();
        e.win.repaint(path);
        glFinish();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
    }
    g_stepSeconds[{triangles, step, layered}] = total / static_cast<double>(frames);
    if (layered) g_keptBytes[triangles] = e.win.Frames().KeptLayerBytes();
    s.rectSelecting = 0;
    s.viewports[BottomRight] = savedView;
    st.counters["triangles"] = triangles;
}

// One change, then a frame of the four views on each path: the per-triangle reference (the
// first version's frame), the vertex-array batches (today's full frame), the kept buffers, and
// the editor's own layered frame, which draws its full views from the kept buffers.
enum class Change { None, Drag1, Drag50, Turn };
const char* Name(Change c) {
    switch (c) {
        case Change::None:
            return "full";
        case Change::Drag1:
            return "drag 1%";
        case Change::Drag50:
            return "drag 50%";
        case Change::Turn:
            return "turn";
    }
    return "";
}
constexpr DrawPath kKeptPaths[] = {DrawPath::PerTriangle, DrawPath::Batched, DrawPath::Kept,
                                   DrawPath::Layered};
const char* Name(DrawPath p) {
    switch (p) {
        case DrawPath::PerTriangle:
            return "per-triangle";
        case DrawPath::Batched:
            return "batched";
        case DrawPath::Kept:
            return "kept";
        case DrawPath::Layered:
            return "layered";
    }
    return "";
}
struct KeptKey {
    int triangles;
    Change change;
    DrawPath path;
    bool operator<(const KeptKey& o) const {
        return std::tie(triangles, change, path) < std::tie(o.triangles, o.change, o.path);
    }
};
std::map<KeptKey, double> g_keptSeconds;  // CPU seconds per frame, every thread of the process
std::map<KeptKey, double> g_keptWall;     // wall-clock seconds per frame
std::map<int, std::pair<size_t, size_t>> g_keptMemory;  // kept buffers, model
std::map<int, size_t> g_turnedMemory;  // what the turned copy keeps to turn only moved points

// CPU time of the whole process, the rasteriser's threads included: on a shared machine the
// wall clock measures the neighbours as much as the frame.
double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_Kept(benchmark::State& st, int triangles, Change change, DrawPath path) {
    if (!Canvas().ok()) {
        st.SkipWithError("no headless GL context");
        return;
    }
    auto& slot = Editors()[{triangles, Modes::Default}];
    if (!slot) slot = MakeEditor(triangles, Modes::Default);
    Editor& e = *slot;
    EditorState& s = e.state;
    // A selection is a band of rows of the grid: a contiguous range of points.
    const size_t moved = change == Change::Drag1    ? s.workingModel.points.size() / 100
                         : change == Change::Drag50 ? s.workingModel.points.size() / 2
                                                    : 0;
    e.win.repaint(path);  // the buffers built before timing
    glFinish();
    double total = 0.0, wall = 0.0;
    int64_t frames = 0;
    for (auto _ : st) {
        const float step = frames % 2 == 1 ? -0.01f : 0.01f;
        for (size_t k = 0; k < moved; ++k) s.workingModel.points[k].position.z += step;
        if (change == Change::Turn) s.displayRotation.y += step * 100.0f;
        // A full frame without a change: the layered path would copy its kept pictures back.
        if (change == Change::None && path == DrawPath::Layered) s.workingModel.pivot.z += step;
        const double start = ProcessSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        e.win.repaint(path);
        glFinish();
        total += ProcessSeconds() - start;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        ++frames;
    }
    g_keptSeconds[{triangles, change, path}] = total / static_cast<double>(frames);
    g_keptWall[{triangles, change, path}] = wall / static_cast<double>(frames);
    if (path == DrawPath::Kept) {
        const CKestruneModel& m = s.workingModel;
        g_turnedMemory[triangles] = s.prepared.turned.Bytes();
        g_keptMemory[triangles] = {e.win.Frames().KeptBufferBytes(s),
                                   m.points.capacity() * sizeof(MeshPoint) +
                                       m.triangles.capacity() * sizeof(MeshTriangle)};
    }
    st.counters["triangles"] = triangles;
}

void PrintKeptSummary() {
    std::printf(
        "\nFrames of the four views at %dx%d, CPU ms per frame (all threads), and under each row\n"
        "the wall-clock ms of the same frames. kept: every view drawn from the kept buffers,\n"
        "less the point markers no pixel shows;\n"
        "layered: the editor's own frame (kept buffers, kept pictures of views that did not\n"
        "change, and pictures redrawn only around points a small drag moved). Target: the\n"
        "editor's frame at least 2x faster than today's (batched) full frame; kept buffers at\n"
        "most 1.5x the model's own memory.\n",
        kWidth, kHeight);
    std::printf("%-9s %-9s %13s %13s %9s %9s %12s %14s %12s  %s\n", "triangles", "frame",
                "per-triangle", "today", "kept", "layered", "kept/today", "layered/today",
                "vs per-tri", "2x target");
    for (int triangles : {100000, 1000000}) {
        for (Change change : {Change::None, Change::Drag1, Change::Drag50, Change::Turn}) {
            for (bool wallClock : {false, true}) {
                const auto& times = wallClock ? g_keptWall : g_keptSeconds;
                auto get = [&](DrawPath p) {
                    auto it = times.find({triangles, change, p});
                    return it == times.end() ? 0.0 : it->second * 1000.0;
                };
                const double reference = get(DrawPath::PerTriangle), today = get(DrawPath::Batched),
                             kept = get(DrawPath::Kept), layered = get(DrawPath::Layered);
                if (today == 0.0 && kept == 0.0 && layered == 0.0) continue;
                auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
                const double speedUp = ratio(today, layered);
                std::printf("%-9s %-9s %13.1f %13.1f %9.1f %9.1f %11.2fx %13.2fx %11.2fx  %s\n",
                            wallClock ? "" : std::to_string(triangles).c_str(),
                            wallClock ? "" : Name(change), reference, today, kept, layered,
                            ratio(today, kept), speedUp, ratio(reference, layered),
                            wallClock                        ? "(wall clock)"
                            : today == 0.0 || layered == 0.0 ? "-"
                            : speedUp >= 2.0                 ? "met"
                                                             : "NOT met");
            }
        }
        const auto [keptBytes, modelBytes] = g_keptMemory[triangles];
        if (modelBytes > 0) {
            const double ratio = static_cast<double>(keptBytes) / static_cast<double>(modelBytes);
            std::printf("%-9d kept buffers %.1f MB, model %.1f MB: %.2fx  (1.5x target %s)\n",
                        triangles, keptBytes / (1024.0 * 1024.0), modelBytes / (1024.0 * 1024.0),
                        ratio, ratio <= 1.5 ? "met" : "NOT met");
            std::printf(
                "%-9s and %.1f MB (%.2fx the model) of positions before and after the turn, "
                "so a drag turns only the moved points again\n",
                "", g_turnedMemory[triangles] / (1024.0 * 1024.0),
                static_cast<double>(g_turnedMemory[triangles]) / static_cast<double>(modelBytes));
        }
    }
}

void PrintSummary() {
    std::printf("\nFrame of four views at %dx%d (ms per frame)\n", kWidth, kHeight);
    std::printf("%-9s %-8s %12s %12s %10s %10s %10s %14s %14s\n", "triangles", "modes",
                "per-triangle", "batched", "bare", "prepare", "digest", "per-tri/batch",
                "batched/bare");
    for (int triangles : {10000, 100000, 1000000})
        for (Modes modes : {Modes::Default, Modes::Flat}) {
            auto get = [&](Path p) {
                auto it = g_seconds.find({triangles, modes, p});
                return it == g_seconds.end() ? 0.0 : it->second * 1000.0;
            };
            const double ref = get(Path::PerTriangle), batched = get(Path::Batched),
                         bare = get(Path::Bare), prepare = get(Path::Prepare),
                         digest = get(Path::Digest);
            if (batched == 0.0) continue;
            std::printf("%-9d %-8s %12.1f %12.1f %10.1f %10.1f %10.1f %14.2f %14.2f\n", triangles,
                        Name(modes), ref, batched, bare, prepare, digest,
                        ref > 0 ? ref / batched : 0.0, bare > 0 ? batched / bare : 0.0);
        }

    std::printf(
        "\nOne interaction step and its frame, layered against the full frame (ms per frame)\n");
    std::printf("%-9s %-10s %12s %12s %10s %16s\n", "triangles", "step", "full", "layered",
                "speed-up", "kept layers (MB)");
    for (int triangles : {100000, 1000000})
        for (Step step : {Step::Hover, Step::Rectangle, Step::Rotate, Step::Edit}) {
            auto get = [&](bool layered) {
                auto it = g_stepSeconds.find({triangles, step, layered});
                return it == g_stepSeconds.end() ? 0.0 : it->second * 1000.0;
            };
            const double full = get(false), layered = get(true);
            if (full == 0.0 && layered == 0.0) continue;
            std::printf("%-9d %-10s %12.1f %12.1f %9.1fx %16.1f\n", triangles, Name(step), full,
                        layered, layered > 0 ? full / layered : 0.0,
                        g_keptBytes[triangles] / (1024.0 * 1024.0));
        }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int triangles : {10000, 100000, 1000000})
        for (Modes modes : {Modes::Default, Modes::Flat})
            for (Path path :
                 {Path::PerTriangle, Path::Batched, Path::Bare, Path::Prepare, Path::Digest}) {
                const std::string name = std::string("Frame/") + Name(modes) + "/" + Name(path) +
                                         "/" + std::to_string(triangles);
                const int iterations = triangles >= 1000000 ? 2 : triangles >= 100000 ? 5 : 20;
                benchmark::RegisterBenchmark(name.c_str(), BM_Frame, triangles, modes, path)
                    ->Iterations(iterations)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
    for (int triangles : {100000, 1000000})
        for (Step step : {Step::Hover, Step::Rectangle, Step::Rotate, Step::Edit})
            for (bool layered : {false, true}) {
                const std::string name = std::string("Step/") + Name(step) + "/" +
                                         (layered ? "layered" : "full") + "/" +
                                         std::to_string(triangles);
                const bool slow = !layered || step == Step::Edit || step == Step::Rotate;
                const int iterations = slow ? (triangles >= 1000000 ? 2 : 5) : 20;
                benchmark::RegisterBenchmark(name.c_str(), BM_Step, triangles, step, layered)
                    ->Iterations(iterations)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
    for (int triangles : {100000, 1000000})
        for (Change change : {Change::None, Change::Drag1, Change::Drag50, Change::Turn})
            for (DrawPath path : kKeptPaths) {
                std::string changeName = Name(change);
                std::replace(changeName.begin(), changeName.end(), ' ', '_');
                const std::string name = std::string("Kept/") + changeName + "/" + Name(path) +
                                         "/" + std::to_string(triangles);
                benchmark::RegisterBenchmark(name.c_str(), BM_Kept, triangles, change, path)
                    ->Iterations(triangles >= 1000000 ? 3 : 20)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary();
    PrintKeptSummary();
    Editors().clear();
    benchmark::Shutdown();
    return 0;
}
