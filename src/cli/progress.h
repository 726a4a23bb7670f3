#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "formats/formats.h"

// One line on a terminal that keeps saying which file is at which stage and how far, once work
// has taken longer than a moment. Nothing at all when the stream is not a terminal, so scripts
// and logs stay clean. Safe to use from several converting threads.
class TerminalProgress {
  public:
    TerminalProgress(std::FILE* stream, bool wanted, std::size_t files);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // The callback for one stage ("reading", "writing") of `file`.
    formats::Progress Stage(const std::string& file, const char* stage);
    void FileDone();
    // Prints a whole message line, with the progress line moved out of its way.
    void Message(const std::string& line);

  private:
    using Clock = std::chrono::steady_clock;
    void Update(const std::string& name, const char* stage, double fraction);
    void DrawIfDue(bool force);
    void Clear();
    void Tick();

    std::FILE* stream_;
    const bool enabled_;
    const std::size_t files_;
    const Clock::time_point start_ = Clock::now();
    Clock::duration delay_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::size_t done_ = 0;
    std::string name_;
    const char* stage_ = nullptr;
    double fraction_ = 0;
    bool shown_ = false, changed_ = false;
    Clock::time_point drawn_;
    std::thread ticker_;
};
