/*
 * Parses the program's arguments and either answers them without a window or names the one file
 * the editor should open. RunCommandLine first diverts the import-worker mode, then Parse fills an
 * Options in one pass. The chosen mode leads to RunConvert (one file, or a batch built by
 * MakeBatch), to Info, or back to the editor. Options that belong to another mode are refused only
 * after parsing, so their position on the command line does not matter. Exit codes are 0 for
 * success, 1 for a file that failed, and 2 for a wrong command line.
 */
#include "cli/cli.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/convert.h"
#include "formats/formats.h"
#include "model/version.h"

namespace {

constexpr const char* kUsage =
    "Usage: vexmora3d [--] [FILE]\n"
    "       vexmora3d --convert IN OUT [--up y|z] [--no-weld]\n"
    "       vexmora3d --convert IN... --to EXT [-o DIR] [--jobs N] [--up y|z] [--no-weld]\n"
    "       vexmora3d --info FILE [--no-weld]\n"
    "       vexmora3d --help | --version\n"
    "\n"
    "Without options the editor starts, with FILE opened when one is given.\n"
    "  --convert IN OUT  convert a model between formats, chosen by the extensions;\n"
    "                    no window or display is needed\n"
    "  --convert IN... --to EXT\n"
    "                    convert every IN to the format EXT (glb, obj, ...), each output\n"
    "                    beside its input under the same name; a failure is reported\n"
    "                    and the others go on\n"
    "  -o, --output DIR  put the outputs of --to in the folder DIR instead\n"
    "  -j, --jobs N      convert N files at a time (default: the number of cores)\n"
    "  -q, --quiet       no progress line on the terminal\n"
    "  --up y|z          the axis that points up in IN (default: z for .stl and .ply,\n"
    "                    y for the rest; the editor's own is z); OUT gets its own\n"
    "                    format's usual axis\n"
    "  --no-weld         keep points at the same position apart as the file has them\n"
    "                    (by default they become one; uvs stay per triangle corner)\n"
    "  --info FILE       print the points, triangles, textures and bounds of a model\n"
    "  -h, --help        show this text\n"
    "  -V, --version     show the version\n"
    "  --                the arguments after it are files, even when they start with -\n"
    "\n"
    "Exit status: 0 when everything worked, 1 when a file could not be converted or read,\n"
    "2 for a wrong command line.\n"
    "\n"
    "Reads: .dat .obj .gltf .glb and everything the Open Asset Import Library reads\n"
    "       (.stl .ply .dae .fbx .3ds .md2 .md3 .lwo .x .ms3d .ac ...).\n"
    "Writes: .dat .obj .gltf .glb .stl .ply\n";

// Numbers in the C locale's form, whatever the user's locale; a zero the up-axis turn made
// negative prints as 0.
std::string Number(float v) {
    // In round-to-nearest arithmetic, -0 plus +0 is +0, so a negative zero loses its sign while
    // every other value is unchanged.
    v += 0.0f;
    char buffer[32];
    // to_chars with no format gives the shortest form that reads back as the same float. The
    // string runs from the buffer up to the returned ptr, so no terminator is needed.
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// On a read failure, nothing goes to `out` and the result is 1. Otherwise it prints the counts,
// each texture name, and the axis-aligned bounds over all points, then any warnings to `err`.
// Warnings still give 0.
int Info(const std::string& path, const formats::ReadOptions& read, std::FILE* out,
         std::FILE* err) {
    formats::ImportedModel model;
    std::string error;
    if (!formats::Read(path, model, error, read)) {
        std::fprintf(err, "vexmora3d: cannot read %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    const CKestruneModel& m = model.model;
    std::fprintf(out, "File: %s\nPoints: %d\nTriangles: %d\nTextures: %zu\n", path.c_str(),
                 m.Point_Get_Count(), m.Triangle_Get_Count(), model.textures.size());
    for (const std::string& t : model.textures) std::fprintf(out, "  %s\n", t.c_str());
    if (m.points.empty()) {
        std::fprintf(out, "Bounds: none\n");
    } else {
        // Seeding both ends with the first point means the loop needs no infinities. The empty
        // model was handled just above.
        Vec3 lo = m.points[0].position, hi = lo;
        for (const MeshPoint& p : m.points) {
            lo = Vec3(std::min(lo.x, p.position.x), std::min(lo.y, p.position.y),
                      std::min(lo.z, p.position.z));
            hi = Vec3(std::max(hi.x, p.position.x), std::max(hi.y, p.position.y),
                      std::max(hi.z, p.position.z));
        }
        std::fprintf(out, "Bounds: (%s, %s, %s) to (%s, %s, %s)\n", Number(lo.x).c_str(),
                     Number(lo.y).c_str(), Number(lo.z).c_str(), Number(hi.x).c_str(),
                     Number(hi.y).c_str(), Number(hi.z).c_str());
    }
    for (const std::string& w : model.warnings)
        std::fprintf(err, "vexmora3d: warning: %s\n", w.c_str());
    return 0;
}

// Each optional records both whether the option was given and its raw text, so later checks can
// refuse an option in the wrong mode even when its value is empty.
struct Options {
    enum class Mode { Editor, Convert, Info } mode = Mode::Editor;
    std::vector<std::string> files;
    std::optional<std::string> to, folder, jobs, up;
    bool quiet = false;
    bool noWeld = false;
};

// A wrong command line: the reason and where to look, exit code 2.
int UsageError(std::FILE* err, const std::string& message) {
    std::fprintf(err, "vexmora3d: %s\nTry 'vexmora3d --help' for more information.\n",
                 message.c_str());
    return 2;
}

// A wrong number of files: one line, exit code 2.
int OperandError(std::FILE* err, const char* message) {
    std::fprintf(err, "vexmora3d: %s\n", message);
    return 2;
}

// The options that take no value.
constexpr std::string_view kFlags[] = {"-h",        "--help", "-V", "--version",
                                       "--convert", "--info", "-q", "--quiet",
                                       "--no-weld"};

// Repeating the same mode is accepted. Switching from one non-editor mode to the other is not:
// with Info already set, asking for Convert returns false.
bool SetMode(Options& o, Options::Mode mode) {
    if (o.mode != Options::Mode::Editor && o.mode != mode) return false;
    o.mode = mode;
    return true;
}

// Reads the options in order as the usual tools do: "--name value", "--name=value", "-x value",
// "-xvalue"; "--" ends them. The exit code when the command line is wrong or already answered
// (--help, --version).
std::optional<int> Parse(int argc, char** argv, Options& o, std::FILE* out, std::FILE* err) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // After "--", every argument is a file. So are "", "-" and anything not starting with '-'.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            o.files.emplace_back(arg);  // "-" stays a name, as for other tools
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string> attached;
        // Splits at the first '=': "--to=glb" gives name "--to" and value "glb". "--jobs=" gives
        // an empty value, which still counts as given.
        if (arg.starts_with("--")) {
            if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                attached = std::string(arg.substr(eq + 1));
            }
        } else if (arg.size() > 2 && (arg.starts_with("-o") || arg.starts_with("-j"))) {
            name = arg.substr(0, 2);
            attached = std::string(arg.substr(2));
        }
        const std::string shown(name);
        // The option's value: attached to it or the next argument.
        auto value = [&](std::optional<std::string>& into) {
            // Without an attached value, this takes the next argument whatever it looks like, so
            // "--to -o" sets the extension to "-o".
            if (!attached && i + 1 < argc) attached = argv[++i];
            if (!attached) return false;
            into = attached;
            return true;
        };
        const bool known =
            std::find(std::begin(kFlags), std::end(kFlags), name) != std::end(kFlags);
        // Checked before dispatch, so "--help=yes" is an error rather than printing the help.
        if (known && attached) return UsageError(err, "option '" + shown + "' takes no value");
        bool ok = true;
        // Help and version return at once, so arguments after them are never checked, even unknown
        // ones.
        if (name == "-h" || name == "--help") {
            std::fputs(kUsage, out);
            return 0;
        } else if (name == "-V" || name == "--version") {
            std::fputs(VX_PRODUCT_NAME " " VX_VERSION "\n", out);
            return 0;
        } else if (name == "--convert" || name == "--info") {
            if (!SetMode(o, name == "--info" ? Options::Mode::Info : Options::Mode::Convert))
                return UsageError(err, "--convert and --info cannot be used together");
        } else if (name == "-q" || name == "--quiet") {
            o.quiet = true;
        } else if (name == "--no-weld") {
            o.noWeld = true;
        } else if (name == "--to") {
            // A value option given twice keeps the last value.
            ok = value(o.to);
        } else if (name == "-o" || name == "--output") {
            ok = value(o.folder);
        } else if (name == "-j" || name == "--jobs") {
            ok = value(o.jobs);
        } else if (name == "--up") {
            ok = value(o.up);
        } else {
            // The message shows the whole argument, including any "=value".
            return UsageError(err, "unknown option '" + std::string(arg) + "'");
        }
        // Only the value options can clear ok, and only when no value is attached and no argument
        // follows.
        if (!ok) return UsageError(err, "option '" + shown + "' needs a value");
    }
    return std::nullopt;
}

// The batch form's settings from the options, or the exit code when one of them is wrong.
std::optional<int> MakeBatch(const Options& o, const formats::ReadOptions& read,
                             BatchConversion& batch, std::FILE* err) {
    // Precondition: o.to is set, since it is dereferenced below. RunConvert calls this only then.
    batch.inputs = o.files;
    batch.quiet = o.quiet;
    batch.read = read;
    batch.extension = *o.to;
    // One leading dot is dropped and the rest goes through formats::Extension on a dummy name, so
    // "--to .glb" and "--to glb" end alike. "--to ." leaves an empty extension, which is refused.
    if (batch.extension.starts_with('.')) batch.extension.erase(0, 1);
    batch.extension = formats::Extension("x." + batch.extension);
    if (batch.extension.empty() || !formats::CanWrite("x." + batch.extension))
        return UsageError(err, "--to: files of type \"" + *o.to + "\" cannot be written");
    if (o.folder) {
        std::error_code ec;
        // The error_code overload makes an unreachable path report false instead of throwing.
        if (!std::filesystem::is_directory(*o.folder, ec))
            return UsageError(err, "-o: \"" + *o.folder + "\" is not a folder");
        batch.folder = *o.folder;
    }
    // hardware_concurrency may return 0; max keeps at least one job.
    batch.jobs = std::max(1u, std::thread::hardware_concurrency());
    if (o.jobs) {
        const char* begin = o.jobs->data();
        const char* end = begin + o.jobs->size();
        // Refuses trailing text ("4x"), a sign or leading space, values too large for unsigned,
        // and 0.
        const auto [at, ec] = std::from_chars(begin, end, batch.jobs);
        if (ec != std::errc() || at != end || batch.jobs == 0)
            return UsageError(err, "--jobs needs a whole number from 1 up, not '" + *o.jobs + "'");
    }
    // Checked after the options, so a bad --to or -o is reported even when no inputs are given.
    if (batch.inputs.empty()) return OperandError(err, "--convert --to needs input files");
    return std::nullopt;
}

int RunConvert(const Options& o, std::FILE* err) {
    formats::UpAxis up = formats::UpAxis::kDefault;
    // --up is checked first in both forms, so its error comes before any other convert error.
    if (o.up && !formats::ParseUpAxis(*o.up, up)) return UsageError(err, "--up takes y or z");
    const formats::ReadOptions read(up, !o.noWeld);
    if (o.to) {
        BatchConversion batch;
        if (const std::optional<int> wrong = MakeBatch(o, read, batch, err)) return *wrong;
        return ConvertBatch(batch, err);
    }
    // --quiet and --up also suit the one-file form; only -o and --jobs are batch-only.
    if (o.folder || o.jobs)
        return UsageError(err, "-o and --jobs go with --to; the one-file form names its output");
    if (o.files.size() != 2)
        return OperandError(err, "--convert needs an input and an output file");
    // The first file is the input and the second the output.
    return ConvertOne(o.files[0], o.files[1], read, o.quiet, err);
}

}  // namespace

std::optional<int> RunCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err,
                                  std::string* editorFile) {
    // The hidden mode in which the editor's program reads one file for an import; any other
    // start of this program may use it as its worker.
    if (argc >= 2 && std::string_view(argv[1]) == formats::kImportWorkerOption)
        return formats::RunImportWorker(argc, argv);
    // Set before anything reads a file, so this executable can be started again in the worker mode
    // tested just above. /proc/self/exe is Linux's link to the running program.
    formats::SetImportWorkerProgram("/proc/self/exe");
    Options o;
    if (const std::optional<int> done = Parse(argc, argv, o, out, err)) return done;
    if (o.mode == Options::Mode::Convert) return RunConvert(o, err);
    // The Convert mode has already returned, so any of these options here was given without
    // --convert.
    if (o.to || o.folder || o.jobs || o.quiet || o.up)
        return UsageError(err, "--to, -o, --jobs, --up and --quiet go with --convert");
    if (o.mode == Options::Mode::Info) {
        if (o.files.size() != 1) return OperandError(err, "--info needs one file");
        // Info always reads with the default up axis, because --up was refused just above.
        return Info(o.files[0], formats::ReadOptions(formats::UpAxis::kDefault, !o.noWeld), out,
                    err);
    }
    // Reached only in the editor mode, where --no-weld has no use.
    if (o.noWeld) return UsageError(err, "--no-weld goes with --convert or --info");
    if (o.files.size() > 1)
        return OperandError(err, "the editor opens one file; --convert takes many");
    // editorFile is optional and set only when the editor should start; an empty string means no
    // file.
    if (editorFile != nullptr) *editorFile = o.files.empty() ? std::string() : o.files[0];
    return std::nullopt;
}
