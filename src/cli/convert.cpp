#include "cli/convert.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "cli/progress.h"
#include "formats/formats.h"
#include "model/file_io.h"

namespace fs = std::filesystem;

namespace {

// Files of these types have readers of our own, which keep no shared state. Everything else goes
// through the Open Asset Import Library, whose importers are not all known to be safe side by
// side, so those reads take turns.
bool OwnReader(const std::string& path) {
    const std::string ext = formats::Extension(path);
    return ext == "dat" || ext == "obj" || ext == "gltf" || ext == "glb";
}

std::mutex libraryReads;
// Writers take turns, which keeps the disk's work sequential.
std::mutex writes;

// Reads `in` and writes `out`; `lines` gets the warnings and, when it failed, the failure.
bool Convert(const std::string& in, const std::string& out, const formats::ReadOptions& read,
             TerminalProgress& progress,
             const std::string& warningPrefix, std::vector<std::string>& lines) {
    formats::ImportedModel model;
    std::string error;
    bool done = false;
    {
        std::unique_lock turn(libraryReads, std::defer_lock);
        if (!OwnReader(in)) turn.lock();
        done = formats::Read(in, model, error, read, progress.Stage(in, "reading"));
    }
    if (!done) {
        lines.push_back("vexmora3d: cannot read " + in + ": " + error);
        return false;
    }
    for (const std::string& w : model.warnings)
        lines.push_back("vexmora3d: warning: " + warningPrefix + w);
    std::lock_guard turn(writes);
    if (!formats::Write(model.model, model.textures, model.embedded, out, error,
                        formats::UpAxis::kDefault, progress.Stage(in, "writing"))) {
        lines.push_back("vexmora3d: cannot write " + out + ": " + error);
        return false;
    }
    return true;
}

void Print(TerminalProgress& progress, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) progress.Message(line);
}

std::string OutputFor(const std::string& in, const BatchConversion& batch) {
    const fs::path folder =
        batch.folder.empty() ? fs::path(in).parent_path() : fs::path(batch.folder);
    return (folder / fs::path(in).stem()).string() + "." + batch.extension;
}

struct Job {
    std::string in, out;
};

// The conversions to run; the ones that would overwrite their own input or another file's output
// fail here, before anything is written.
std::vector<Job> Plan(const BatchConversion& batch, TerminalProgress& progress, bool& failed) {
    std::vector<Job> jobs;
    std::map<std::string, std::string> firstInput;  // output, by its full path -> input
    for (const std::string& in : batch.inputs) {
        const std::string out = OutputFor(in, batch);
        std::error_code ec;
        const std::string key = fs::weakly_canonical(out, ec).string();
        std::string why;
        if (fs::equivalent(in, out, ec))
            why = "it is the input file itself";
        else if (auto [it, added] = firstInput.emplace(key, in); !added)
            why = "it is also the output of " + it->second;
        if (!why.empty()) {
            progress.Message("vexmora3d: cannot write " + out + ": " + why);
            failed = true;
            continue;
        }
        jobs.push_back({in, out});
    }
    return jobs;
}

}  // namespace

int ConvertOne(const std::string& in, const std::string& out, const formats::ReadOptions& read,
               bool quiet, std::FILE* err) {
    fileio::RemoveTemporariesOnInterrupt();
    if (!formats::CanWrite(out)) {
        const std::string ext = formats::Extension(out);
        std::fprintf(err, "vexmora3d: cannot write %s: %s\n", out.c_str(),
                     ext.empty() ? "the name has no extension, so the format is unknown"
                                 : ("files of type \"." + ext + "\" cannot be written").c_str());
        return 1;
    }
    TerminalProgress progress(err, !quiet, 1);
    std::vector<std::string> lines;
    const bool ok = Convert(in, out, read, progress, "", lines);
    Print(progress, lines);
    return ok ? 0 : 1;
}

int ConvertBatch(const BatchConversion& batch, std::FILE* err) {
    // Stopped while writing, the temporary files go and the old files stay.
    fileio::RemoveTemporariesOnInterrupt();
    TerminalProgress progress(err, !batch.quiet, batch.inputs.size());
    bool failed = false;
    const std::vector<Job> jobs = Plan(batch, progress, failed);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> anyFailed{failed};
    auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            std::vector<std::string> lines;
            if (!Convert(jobs[i].in, jobs[i].out, batch.read, progress, jobs[i].in + ": ", lines))
                anyFailed = true;
            Print(progress, lines);
            progress.FileDone();
        }
    };
    const std::size_t threads = std::clamp<std::size_t>(jobs.size(), 1, std::max(1u, batch.jobs));
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& w : workers) w.join();
    return anyFailed ? 1 : 0;
}
