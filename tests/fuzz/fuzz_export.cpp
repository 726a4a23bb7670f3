// Every exporter on every model the .dat reader accepts: each one either refuses the model with a
// message or writes files that read back with as many points and triangles, and none leaves a
// temporary file behind.

#include <charconv>
#include <filesystem>
#include <string_view>

#include "formats/format_io.h"
#include "fuzz_support.h"

namespace {

using fuzz::Check;

// Looks only at the workspace's top level, not its sub-folders. Any name containing ".tmp-" aborts
// the run, so each call pins a leftover on the writers run since the last call.
void CheckNothingLeft() {
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::Workspace()))
        Check(entry.path().filename().string().find(".tmp-") == std::string::npos,
              "a temporary file was left behind");
}

// Only the point and triangle counts are compared, so changed values on the way through a file
// pass here. `what` is the message reported for either mismatch.
void CheckCounts(const formats::ImportedModel& back, const CKestruneModel& model,
                 const char* what) {
    Check(back.model.points.size() == model.points.size(), what);
    Check(back.model.triangles.size() == model.triangles.size(), what);
}

// A binary STL: a header, the count, and 50 bytes per triangle.
void CheckStl(const std::string& bytes, size_t triangles) {
    // The 84 is the 80 bytes before the count plus the 4-byte count itself. For 2 triangles the
    // file must be 84 + 100 = 184 bytes.
    Check(bytes.size() == 84 + 50 * triangles, "the STL file has the wrong size");
    uint32_t count = 0;
    // memcpy copies the four bytes at offset 80 without an aligned read. The count is taken in
    // host byte order.
    std::memcpy(&count, bytes.data() + 80, 4);
    Check(count == triangles, "the STL file counts other triangles");
}

// Finds the first occurrence of `element`, trailing space included, and parses the decimal digits
// right after it. from_chars stops at the first non-digit, so "element vertex 12\n" gives 12. A
// missing element or missing digits abort the run.
size_t HeaderCount(std::string_view header, std::string_view element) {
    const size_t at = header.find(element);
    Check(at != std::string_view::npos, "the PLY header lacks an element");
    size_t n = 0;
    const char* first = header.data() + at + element.size();
    Check(std::from_chars(first, header.data() + header.size(), n).ec == std::errc(),
          "the PLY header has no count");
    return n;
}

// A binary PLY: the header's counts, 12 bytes per point and 13 per triangle.
void CheckPly(const std::string& bytes, const CKestruneModel& model) {
    // `end` is where "end_header\n" starts, so the header view below excludes that line.
    const size_t end = bytes.find("end_header\n");
    Check(end != std::string::npos, "the PLY file has no end of header");
    const std::string_view header(bytes.data(), end);
    Check(HeaderCount(header, "element vertex ") == model.points.size() &&
              HeaderCount(header, "element face ") == model.triangles.size(),
          "the PLY header counts other points or triangles");
    // Per-point uvs, when the writer could keep them, add two floats to each vertex.
    const size_t vertexSize = header.find("property float s\n") != std::string_view::npos ? 20 : 12;
    // 11 is the length of "end_header\n". Example: 2 points and 1 triangle without uvs need end +
    // 11 + 24 + 13 bytes.
    Check(bytes.size() == end + 11 + vertexSize * model.points.size() + 13 * model.triangles.size(),
          "the PLY file has the wrong size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    const std::string in = Workspace() + "in.dat";
    WriteFile(in, std::string(reinterpret_cast<const char*>(data), size));
    Textures table;
    CKestruneModel model;
    // Inputs the .dat loader refuses end the run here; only accepted models reach the exporters.
    if (!model.File_Load(in, table)) return 0;
    std::vector<std::string> textures;
    // Each texture name is prefixed with the workspace path before being handed to the glTF and
    // OBJ writers.
    for (const std::string& name : table.Names()) textures.push_back(Workspace() + name);

    // One error string is shared by every writer and reader below. A failing writer is required
    // only to leave it non-empty.
    std::string error;
    // Writes text glTF to out.gltf first, then binary to out.glb. ReadGltf reads both back.
    for (const bool binary : {false, true}) {
        const std::string out = Workspace() + (binary ? "out.glb" : "out.gltf");
        if (formats::WriteGltf(model, textures, {}, out, binary, error)) {
            formats::ImportedModel back;
            Check(formats::ReadGltf(out, back, error), "an exported glTF does not read");
            CheckCounts(back, model, "an exported glTF reads back with other counts");
        } else {
            Check(!error.empty(), "a glTF export failed without a message");
        }
        // Checked after each glTF pass, so a leftover is tied to the form just written.
        CheckNothingLeft();
    }
    const std::string obj = Workspace() + "out.obj";
    if (formats::WriteObj(model, textures, {}, obj, error)) {
        formats::ImportedModel back;
        Check(formats::ReadObj(obj, back, error), "an exported OBJ does not read");
        CheckCounts(back, model, "an exported OBJ reads back with other counts");
    } else {
        Check(!error.empty(), "an OBJ export failed without a message");
    }
    CheckNothingLeft();
    const std::string stl = Workspace() + "out.stl";
    // STL and PLY are not read back. Their raw bytes are checked for size and counts against the
    // model.
    if (formats::WriteStl(model, stl, error))
        CheckStl(ReadFile(stl), model.triangles.size());
    else
        Check(!error.empty(), "an STL export failed without a message");
    const std::string ply = Workspace() + "out.ply";
    if (formats::WritePly(model, ply, error))
        CheckPly(ReadFile(ply), model);
    else
        Check(!error.empty(), "a PLY export failed without a message");
    // A single check after both writers covers the STL and PLY writes together.
    CheckNothingLeft();
    return 0;
}
