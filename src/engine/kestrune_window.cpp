#include "engine/kestrune_window.h"

#include <GL/gl.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "model/log.h"
#include "model/pak_archive.h"

namespace {

// Decoded images larger than this many megabytes are refused, so a forged header cannot make the
// decoder claim all memory. 512 MB still admits an 8192 x 8192 picture at 4 bytes a pixel.
constexpr int kImageAllocationLimitMB = 512;
// No picture within that limit comes in a file this large; bigger files are not read into memory.
constexpr qint64 kImageFileLimitBytes = qint64(1) << 30;

// Texture deletion at process exit may run after the window's context is gone; every GL call then
// goes nowhere, and the dispatcher reports no version.
bool ContextIsCurrent() { return glGetString(GL_VERSION) != nullptr; }

// Drops errors left by earlier calls so the upload's own can be told apart. Bounded: a lost
// context may keep reporting.
void ClearGLErrors() {
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

// The decoder's format name from the path's extension, in lower case ("png", "tga", ...);
// empty when there is none. Content with a signature is still recognised whatever the extension.
QByteArray FormatFromExtension(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "jpeg" || ext == "jpe") ext = "jpg";
    return QByteArray(ext.data(), static_cast<qsizetype>(ext.size()));
}

}  // namespace

struct DecodedImage {
    int width = 0;
    int height = 0;
    QImage pixels;  // 32-bit, B,G,R,A in memory, bottom row first; null on failure
};

namespace {

// The kind of picture by its leading bytes, for the kinds that have a signature; empty otherwise.
// Only these are trusted over the extension: a TGA has no signature and could pass for others.
QByteArray FormatFromSignature(const QByteArray& content) {
    if (content.startsWith("\x89PNG\r\n\x1a\n")) return "png";
    if (content.startsWith("\xff\xd8\xff")) return "jpg";
    if (content.startsWith("GIF87a") || content.startsWith("GIF89a")) return "gif";
    if (content.startsWith("BM")) return "bmp";
    return {};
}

// Qt's TGA reader accepts only files that end in the TGA 2.0 footer; most TGA files have none.
// The footer carries no picture data, so an empty one is added to such content before decoding.
void AddTgaFooterIfMissing(QByteArray& content) {
    static const char kSignature[] = "TRUEVISION-XFILE.";  // 17 characters and the NUL: 18 bytes
    constexpr qsizetype kFooterSize = 26;
    if (content.size() >= kFooterSize &&
        std::equal(kSignature, kSignature + 18, content.constData() + content.size() - 18))
        return;
    content.append(8, '\0');  // no extension area, no developer directory
    content.append(kSignature, 18);
}

bool ReadWholeFile(const std::string& path, QByteArray& content) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) return false;
    QFile file;
    bool ok = file.open(stream, QIODevice::ReadOnly) && file.size() <= kImageFileLimitBytes;
    if (ok) {
        content = file.readAll();
        ok = file.error() == QFileDevice::NoError;
        file.close();
    }
    std::fclose(stream);
    return ok;
}

// Decodes from the archive entry when there is one, else from the file at `path`. Sizes are those
// the decoder could read, 0 when it could read none.
DecodedImage DecodeContent(const QByteArray& format, QByteArray& content);

DecodedImage DecodeImage(const std::string& path, const std::optional<std::vector<char>>& entry) {
    const QByteArray format = FormatFromExtension(path);
    QByteArray content;
    if (entry)
        content = QByteArray(entry->data(), static_cast<qsizetype>(entry->size()));
    else if (!ReadWholeFile(path, content))  // by its bytes, so a name in any encoding is found
        return {};
    if (format == "tga") AddTgaFooterIfMissing(content);
    return DecodeContent(format, content);
}

DecodedImage DecodeContent(const QByteArray& format, QByteArray& content) {
    DecodedImage out;

    // The extension names the decoder first; content with a signature of another kind is still
    // recognised, as a misnamed file is by any image viewer.
    QImage image;
    QSize size;
    const QByteArray signature = FormatFromSignature(content);
    for (const QByteArray& attempt : {format, signature}) {
        QBuffer buffer(&content);
        if (!buffer.open(QIODevice::ReadOnly)) return out;
        QImageReader reader(&buffer, attempt);
        reader.setAllocationLimit(kImageAllocationLimitMB);
        reader.setAutoTransform(false);
        QSize header = reader.size();
        image = reader.read();
        if (!image.isNull()) {
            size = image.size();
            break;
        }
        if (!size.isValid()) size = header;
        if (signature.isEmpty() || signature == format) break;
    }
    if (size.isValid()) {
        out.width = std::max(0, size.width());
        out.height = std::max(0, size.height());
    }
    if (!image.isNull() && image.width() > 0 && image.height() > 0) {
        QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        if (!argb.isNull()) out.pixels = argb.mirrored(false, true);
        // A conversion that ran out of memory hands back an image without pixels.
        if (out.pixels.isNull() || out.pixels.constBits() == nullptr ||
            out.pixels.width() != out.width || out.pixels.height() != out.height)
            out.pixels = QImage();
    }
    return out;
}

}  // namespace

CKestruneWindow::CKestruneWindow(const char* logPath) {
    if (logPath) logStream = Log_Open(logPath, 1);
}

CKestruneWindow::~CKestruneWindow() {
    Texture_Remove_All();
    GL_Cleanup();
    if (logStream) {
        std::fclose(logStream);
        logStream = nullptr;
    }
}

void CKestruneWindow::GL_Init() {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void CKestruneWindow::GL_Cleanup() {
    // The cursor and the display mode are the window system's business here; nothing to restore.
    Log_Write(logStream, 0, 1, "CKestruneWindow::GL_Cleanup()");
}

int CKestruneWindow::Find_Slot(const std::string& path) const {
    auto it = slotByName.find(path);
    return it == slotByName.end() ? -1 : it->second;
}

void CKestruneWindow::Append_Slot(TextureSlot slot) {
    slotByName.emplace(slot.name, Texture_Count());
    textureSlots.push_back(std::move(slot));
}

// The look-up finds the first slot holding a name, as a pass over the table would; after a slot
// lost or changed its name, the next one holding it (if any) takes its place.
void CKestruneWindow::Reindex_Name(const std::string& name) {
    slotByName.erase(name);
    for (int i = 0; i < Texture_Count(); ++i)
        if (textureSlots[i].name == name) {
            slotByName.emplace(name, i);
            return;
        }
}

void CKestruneWindow::Erase_Slot(int index) {
    const std::string name = textureSlots[index].name;
    textureSlots.erase(textureSlots.begin() + index);
    for (auto& entry : slotByName)
        if (entry.second > index) --entry.second;
    Reindex_Name(name);
}

int CKestruneWindow::Texture_Load(const std::string& path, int index) {
    // A line end in a name would break the model file that lists it.
    if (path.find_first_of("\r\n") != std::string::npos) {
        Log_Write(logStream, 1, 1,
                  "CKestruneWindow::Texture_Load() :: failed (line end in the name [%i])", index);
        return -1;
    }
    // An archive entry of that name wins over a loose file; it is decoded from memory.
    std::optional<std::vector<char>> entry = Archive_Find(kTextureArchive, path);

    if (!entry && !IsRegularFile(path)) {
        Log_Write(logStream, 1, 1,
                  "CKestruneWindow::Texture_Load() :: failed (could not find file [%i][%s])", index,
                  path.c_str());
        return -1;
    }

    return Load_Slot(path, index, [&] { return DecodeImage(path, entry); }, nullptr);
}

int CKestruneWindow::Texture_Load_Embedded(const std::string& name, const EmbeddedImageRef& image) {
    if (name.find_first_of("\r\n") != std::string::npos || !image) {
        Log_Write(logStream, 1, 1,
                  "CKestruneWindow::Texture_Load_Embedded() :: failed (no image or a line end in "
                  "the name)");
        return -1;
    }
    return Load_Slot(name, -1, [&] {
        QByteArray content = QByteArray::fromRawData(image->bytes.data(),
                                                     static_cast<qsizetype>(image->bytes.size()));
        return DecodeContent(QByteArray(), content);
    }, image);
}

int CKestruneWindow::Load_Slot(const std::string& path, int index,
                               const std::function<DecodedImage()>& decode,
                               const EmbeddedImageRef& embedded) {
    currentTexture = -1;

    const int count = Texture_Count();
    if (index == -1) {
        // A slot kept for this name while its file was missing is filled now.
        const int found = Find_Slot(path);
        if (found >= 0 && !textureSlots[found].missing) return found;
        index = found >= 0 ? found : count;
    }
    if (index > count || index < 0) {
        Log_Write(logStream, 1, 1,
                  "CKestruneWindow::Texture_Load() :: failed (could not load texture into index "
                  "[%i of %i total])",
                  index, count);
        return -1;
    }

    const bool appended = index == count;
    if (appended) Append_Slot(TextureSlot{path, 0, false, nullptr});

    DecodedImage image = decode();
    unsigned texture = 0;
    bool uploaded = false;
    if (!image.pixels.isNull()) {
        ClearGLErrors();
        glGenTextures(1, &texture);
        if (texture != 0) {
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, image.pixels.constBits());
            // A picture beyond the implementation's texture size is refused by GL, not by the
            // decoder.
            uploaded = glGetError() == GL_NO_ERROR;
            if (!uploaded) {
                glDeleteTextures(1, &texture);
                texture = 0;
            }
        }
    }

    if (uploaded) {
        if (!appended && textureSlots[index].texture != 0 && ContextIsCurrent())
            glDeleteTextures(1, &textureSlots[index].texture);
        if (textureSlots[index].name != path) {
            const std::string old = textureSlots[index].name;
            textureSlots[index].name = path;
            Reindex_Name(old);
            Reindex_Name(path);
        }
        textureSlots[index].texture = texture;
        textureSlots[index].missing = false;
        textureSlots[index].embedded = embedded;
        Log_Write(logStream, 0, 1, "CKestruneWindow::Texture_Load() :: [%i][%ix%i][%s]", index,
                  image.width, image.height, path.c_str());
        return index;
    }

    Log_Write(logStream, 1, 1, "CKestruneWindow::Texture_Load() :: failed ([%i][%ix%i][%s])", index,
              image.width, image.height, path.c_str());
    if (appended) Erase_Slot(index);
    Log_Write(logStream, 1, 1,
              "CKestruneWindow::Texture_Load() :: failed (could not load texture [%i][%s])", index,
              path.c_str());
    return -1;
}

int CKestruneWindow::Texture_Keep_Missing(const std::string& path) {
    if (path.find_first_of("\r\n") != std::string::npos) return -1;
    const int found = Find_Slot(path);
    if (found >= 0) return found;
    Append_Slot(TextureSlot{path, 0, true, nullptr});
    Log_Write(logStream, 0, 1, "CKestruneWindow::Texture_Keep_Missing() :: [%i][%s]",
              Texture_Count() - 1, path.c_str());
    return Texture_Count() - 1;
}

bool CKestruneWindow::Texture_Is_Missing(int index) const {
    return index >= 0 && index < Texture_Count() && textureSlots[index].missing;
}

void CKestruneWindow::Texture_Remove(int index) {
    if (index < 0 || index >= Texture_Count()) return;
    if (textureSlots[index].texture != 0 && ContextIsCurrent())
        glDeleteTextures(1, &textureSlots[index].texture);
    Log_Write(logStream, 0, 1, "CKestruneWindow::Texture_Remove() :: [%s]",
              textureSlots[index].name.c_str());
    Erase_Slot(index);
}

// The same records, in slot order, as removing slot 0 until none is left, without renumbering the
// rest each time.
void CKestruneWindow::Texture_Remove_All() {
    const bool context = !textureSlots.empty() && ContextIsCurrent();
    for (TextureSlot& slot : textureSlots) {
        if (slot.texture != 0 && context) glDeleteTextures(1, &slot.texture);
        Log_Write(logStream, 0, 1, "CKestruneWindow::Texture_Remove() :: [%s]", slot.name.c_str());
    }
    textureSlots.clear();
    slotByName.clear();
}

unsigned CKestruneWindow::Texture_Get_Data(int index) {
    if (index < 0 || index >= Texture_Count()) {
        Log_Write(logStream, 1, 1,
                  "CKestruneWindow::Texture_Get_Data() :: failed (tried to access %i of %i)", index,
                  Texture_Count());
        return 0;
    }
    return textureSlots[index].texture;
}

EmbeddedImageRef CKestruneWindow::Texture_Get_Embedded(int index) const {
    return index >= 0 && index < Texture_Count() ? textureSlots[index].embedded : nullptr;
}

void CKestruneWindow::Texture_Became_File(int index, const std::string& path) {
    if (index < 0 || index >= Texture_Count() || !textureSlots[index].embedded) return;
    const std::string old = textureSlots[index].name;
    textureSlots[index].name = path;
    textureSlots[index].embedded = nullptr;
    Reindex_Name(old);
    Reindex_Name(path);
    Log_Write(logStream, 0, 1, "CKestruneWindow::Texture_Became_File() :: [%i][%s]", index,
              path.c_str());
}

std::string CKestruneWindow::Texture_Get_Name(int index) {
    if (index < 0 || index >= Texture_Count()) {
        Log_Write(logStream, 1, 1,
                  "CKestruneWindow::Texture_Get_Name() :: failed (tried to access %i of %i)", index,
                  Texture_Count());
        return {};
    }
    return textureSlots[index].name;
}

void CKestruneWindow::Texture_Set_Current(int index) {
    if (index >= 0 && index < Texture_Count()) currentTexture = index;
}

void CKestruneWindow::Draw_Quad(int index, float r, float g, float b, float transparency, float x0,
                                float y0, float z0, float x1, float y1, float z1, float x2,
                                float y2, float z2, float x3, float y3, float z3, float s0,
                                float t0, float s1, float t1, float s2, float t2, float s3,
                                float t3) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, 1.0f - transparency);
    if (index == -1) {
        glDisable(GL_TEXTURE_2D);
        glBegin(GL_QUADS);
        glVertex3f(x0, y0, z0);
        glVertex3f(x1, y1, z1);
        glVertex3f(x2, y2, z2);
        glVertex3f(x3, y3, z3);
        glEnd();
        glEnable(GL_TEXTURE_2D);
    } else {
        if (index != currentTexture) {
            glBindTexture(GL_TEXTURE_2D, Texture_Get_Data(index));
            currentTexture = index;
        }
        glBegin(GL_QUADS);
        glTexCoord2f(s0, t0);
        glVertex3f(x0, y0, z0);
        glTexCoord2f(s1, t1);
        glVertex3f(x1, y1, z1);
        glTexCoord2f(s2, t2);
        glVertex3f(x2, y2, z2);
        glTexCoord2f(s3, t3);
        glVertex3f(x3, y3, z3);
        glEnd();
    }
    glDisable(GL_BLEND);
}
