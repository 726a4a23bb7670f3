#include "cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace {

using namespace std::chrono_literals;

// Quick work shows nothing; the line appears once a file has taken this long.
constexpr auto kShowAfter = 500ms;
// Redrawing more often would only cost the terminal time.
constexpr auto kRedrawEvery = 100ms;

// VEXMORA_PROGRESS_DELAY_MS changes the wait, so tests need no slow file to see the line.
std::chrono::steady_clock::duration Delay() {
    const char* text = std::getenv("VEXMORA_PROGRESS_DELAY_MS");
    unsigned ms = 0;
    if (text == nullptr ||
        std::from_chars(text, text + std::char_traits<char>::length(text), ms).ec != std::errc())
        return kShowAfter;
    return std::chrono::milliseconds(ms);
}

std::size_t Columns(std::FILE* stream) {
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

TerminalProgress::TerminalProgress(std::FILE* stream, bool wanted, std::size_t files)
    : stream_(stream),
      enabled_(wanted && ::isatty(::fileno(stream)) == 1),
      files_(files),
      delay_(Delay()) {
    // A reader that reports rarely still gets its line once the moment has passed.
    if (enabled_) ticker_ = std::thread([this] { Tick(); });
}

TerminalProgress::~TerminalProgress() {
    if (!enabled_) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    ticker_.join();
    std::lock_guard lock(mutex_);
    Clear();
}

formats::Progress TerminalProgress::Stage(const std::string& file, const char* stage) {
    if (!enabled_) return {};
    const std::string name = std::filesystem::path(file).filename().string();
    Update(name, stage, 0);
    return [this, name, stage](double fraction) {
        Update(name, stage, fraction);
        return true;
    };
}

void TerminalProgress::FileDone() {
    std::lock_guard lock(mutex_);
    ++done_;
    changed_ = true;
}

void TerminalProgress::Message(const std::string& line) {
    std::lock_guard lock(mutex_);
    Clear();
    std::fputs((line + "\n").c_str(), stream_);
    std::fflush(stream_);
}

void TerminalProgress::Update(const std::string& name, const char* stage, double fraction) {
    std::lock_guard lock(mutex_);
    // A new stage and a stage's end are always shown; what lies between at the redraw rate.
    const bool newStage = name != name_ || stage != stage_ || fraction >= 1;
    name_ = name;
    stage_ = stage;
    fraction_ = std::clamp(fraction, 0.0, 1.0);
    changed_ = true;
    DrawIfDue(newStage);
}

// Called with the mutex held.
void TerminalProgress::DrawIfDue(bool force) {
    const Clock::time_point now = Clock::now();
    if (stage_ == nullptr || !changed_ || now - start_ < delay_) return;
    if (shown_ && !force && now - drawn_ < kRedrawEvery) return;
    std::string line;
    if (files_ > 1) line = "[" + std::to_string(done_) + "/" + std::to_string(files_) + "] ";
    const std::string tail = ": " + std::string(stage_) + " " +
                             std::to_string(static_cast<int>(std::floor(fraction_ * 100))) + "%";
    // A line longer than the terminal would wrap and the carriage return could not take it back;
    // the name gives way.
    const std::size_t room = Columns(stream_) - 1;
    std::string name = name_;
    const std::size_t fixed = line.size() + tail.size();
    if (fixed + name.size() > room)
        name = room > fixed + 3 ? "..." + name.substr(name.size() - (room - fixed - 3)) : "";
    line += name + tail;
    std::fputs(("\r" + line + "\x1b[K").c_str(), stream_);
    std::fflush(stream_);
    shown_ = true;
    changed_ = false;
    drawn_ = now;
}

// Called with the mutex held.
void TerminalProgress::Clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stream_);
    std::fflush(stream_);
    shown_ = false;
    changed_ = true;
}

void TerminalProgress::Tick() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, kRedrawEvery);
        if (!stopping_) DrawIfDue(false);
    }
}
