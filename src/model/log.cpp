/*
 * Writes an RTF log. Opening with create 1 empties the file and writes the font and colour table
 * header; any other value appends. Each record is a colour prefix for its level, an optional time
 * stamp, the formatted message and a closing mark, flushed after every record.
 */
#include "model/log.h"

#include "model/file_io.h"

#include <clocale>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <string>

namespace {

constexpr const char* kHeaderFonts =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 "
    "Courier New;}{\\f1\\fnil\\fcharset0 Courier New;}}";
constexpr const char* kHeaderColours =
    "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green128\\blue0;\\red0\\green0"
    "\\blue255;}{\\*\\generator Msftedit 5.41.15.1503;}\\viewkind4\\uc1\\pard\\fs20";
// Levels 0 to 3 pick colour table entries 1 to 4; any other level writes no prefix, so its text
// keeps the default colour.
constexpr const char* kLevelPrefix[4] = {" \\cf1\\f0", " \\cf2\\f0", " \\cf3\\f0", " \\cf4\\f0"};
constexpr const char* kRecordEnd = "\\cf0\\f1\\par";

// Month names of the C locale; the stamp must not follow the user's language.
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

LogClock clockSource = nullptr;

}  // namespace

void Log_Set_Clock(LogClock clock) { clockSource = clock; }

std::FILE* Log_Open(const char* path, int create) {
    if (path == nullptr) return nullptr;
    // Mode "w" empties an existing file, so only a fresh log gets the header; an appended file
    // never gets it again.
    std::FILE* stream = std::fopen(path, create == 1 ? "w" : "a");
    if (stream == nullptr) return nullptr;
    if (create == 1) {
        std::fputs(kHeaderFonts, stream);
        std::fputs(kHeaderColours, stream);
        std::fflush(stream);
    }
    return stream;
}

void Log_Write(std::FILE* stream, int level, int stamp, const char* format, ...) {
    if (stream == nullptr || format == nullptr) return;

    // Messages longer than the 1023-character buffer are cut there.
    char message[1024] = {};
    char stampText[32] = {};

    va_list args;
    va_start(args, format);
    // Numbers in log records use the C locale's formats whatever locale the process runs in.
    const locale_t c = fileio::CLocale();
    // uselocale swaps the C locale in for this thread only, and only around the formatting; when
    // CLocale yields none, the current locale formats numbers.
    const locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    std::vsnprintf(message, sizeof message, format, args);
    if (c) uselocale(previous);
    va_end(args);

    std::string text(message);
    // RTF reads a backslash as the start of a control word, so each one becomes a slash.
    for (char& ch : text)
        if (ch == '\\') ch = '/';

    if (level >= 0 && level <= 3) std::fputs(kLevelPrefix[level], stream);

    if (stamp == 1) {
        const std::time_t now = clockSource ? clockSource() : std::time(nullptr);
        std::tm local{};
        if (localtime_r(&now, &local) != nullptr && local.tm_mon >= 0 && local.tm_mon < 12) {
            std::snprintf(stampText, sizeof stampText, "[%s-%02d][%02d:%02d:%02d] ",
                          kMonths[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec);
        }
    }

    // stampText stays empty, writing nothing, when no stamp is asked for or local time cannot be
    // had.
    std::fputs(stampText, stream);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputs(kRecordEnd, stream);
    std::fflush(stream);
}
