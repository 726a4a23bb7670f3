#pragma once

// A fresh editor for document and texture command tests: its own working directory (the
// archives are looked up relative to it), a headless GL context for the texture table, a log
// file, and helpers to write models, images and archives.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/document_commands.h"
#include "app/texture_commands.h"
#include "edit/editor_context.h"
#include "engine/kestrune_window.h"
#include "model/pak_archive.h"
#include "support/gl_context.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace docs_test {

namespace fs = std::filesystem;

using ::TempDir;

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string Bytes(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A small image file's bytes in one colour.
inline std::string ImageBytes(QColor colour, int w = 2, int h = 2) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return Bytes(image, "PNG");
}

// Every file under `dir` with its content, to show that nothing was written, replaced or deleted.
inline std::map<std::string, std::string> Listing(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        files[e.path().string()] = e.is_regular_file() ? ReadFile(e.path().string()) : std::string("<dir>");
    return files;
}

// An archive as the program reads it: a plain 28-byte header with the count at byte 12, then the
// scrambled 44-byte directory entries, then the scrambled contents.
inline std::string PakBytes(const std::vector<std::pair<std::string, std::string>>& entries) {
    auto le32 = [](std::string& out, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    std::string header(kPakHeaderSize, '\0');
    le32(header, 12, static_cast<uint32_t>(entries.size()));
    std::string directory, contents;
    size_t offset = kPakHeaderSize + kPakEntrySize * entries.size();
    for (const auto& [name, content] : entries) {
        std::string entry(kPakEntrySize, '\0');
        entry.replace(0, name.size(), name);
        le32(entry, 32, static_cast<uint32_t>(content.size()));
        le32(entry, 36, static_cast<uint32_t>(offset));
        directory += entry;
        contents += content;
        offset += content.size();
    }
    std::string body = directory + contents;
    for (char& c : body) c = static_cast<char>(static_cast<uint8_t>(c) + kPakScramble);
    return header + body;
}

struct Tri {
    int texture, group, a, b, c;
    float uv[6];
};

// A model file exactly as the program writes it (version 0.5).
inline std::string Dat05(const std::vector<std::string>& textures, const std::vector<Vec3>& points,
                         const std::vector<Tri>& tris) {
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "0.5\n\n%i %i %i\n\n", static_cast<int>(textures.size()),
                  static_cast<int>(points.size()), static_cast<int>(tris.size()));
    out += line;
    for (const auto& t : textures) out += t + "\n";
    out += "\n";
    for (size_t i = 0; i < points.size(); ++i) {
        std::snprintf(line, sizeof line, "%i\t%f %f %f\n", static_cast<int>(i), points[i].x, points[i].y,
                      points[i].z);
        out += line;
    }
    out += "\n";
    for (size_t j = 0; j < tris.size(); ++j) {
        const Tri& t = tris[j];
        std::snprintf(line, sizeof line, "%i\t%i %i %i %i %i %f %f %f %f %f %f\n", static_cast<int>(j), t.texture,
                      t.group, t.a, t.b, t.c, t.uv[0], t.uv[1], t.uv[2], t.uv[3], t.uv[4], t.uv[5]);
        out += line;
    }
    return out;
}

class EditorFixture : public ::testing::Test {
protected:
    TempDir work;  // the program's folder: the working directory while the test runs
    TempDir logs;
    std::string logPath = logs / "log.rtf";
    HeadlessGL gl{16, 16};
    CKestruneWindow engine{logPath.c_str()};
    EditorState state;
    RecordingHost host;
    FrameCursor cursor;
    EditorContext ctx{state, engine, host, cursor};
    fs::path previousDir;

    void SetUp() override {
        ASSERT_FALSE(work.path().empty());
        ASSERT_TRUE(gl.ok());
        previousDir = fs::current_path();
        fs::current_path(work.path());
    }
    void TearDown() override { fs::current_path(previousDir); }

    // Writes an image file in the working folder; returns its full path.
    std::string Image(const std::string& name, QColor colour = Qt::red) {
        std::string path = work / name;
        WriteFile(path, ImageBytes(colour));
        return path;
    }
    void Open(const std::string& path) {
        host.fileReplies.push_back(path);
        OnFileOpen(ctx);
    }
    void SaveAs(const std::string& path) {
        host.fileReplies.push_back(path);
        OnFileSaveAs(ctx);
    }
    std::string Log() { return ReadFile(logPath); }
    std::vector<std::string> MenuLabels(int firstId) {
        std::vector<std::string> labels;
        for (int i = 0; i < 5; ++i) labels.push_back(host.menuText[firstId + i]);
        return labels;
    }
    std::vector<std::string> TableNames() {
        std::vector<std::string> names;
        for (int i = 0; i < engine.Texture_Count(); ++i) names.push_back(engine.Texture_Get_Name(i));
        return names;
    }
};

}  // namespace docs_test
