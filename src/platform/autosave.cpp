/*
 * Decides on each Tick whether the recovery copy should be written, removed or left alone. It
 * records when the revision last changed and when the copy fell behind. The caller reports back
 * through Written, WriteFailed or Removed, so later Ticks see the copy's true state.
 */
#include "platform/autosave.h"

#include <chrono>
#include <utility>

int64_t AutosavePolicy::SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

AutosavePolicy::AutosavePolicy(int64_t intervalMs, Clock clock)
    : intervalMs(intervalMs), clock(std::move(clock)) {
    changedAt = behindSince = this->clock();
}

void AutosavePolicy::Start(uint64_t revision) {
    seenRevision = revision;
    changedAt = clock();
}

AutosavePolicy::Action AutosavePolicy::Tick(uint64_t revision, bool modified, bool busy) {
    const int64_t now = clock();
    if (!modified) {
        const bool hadCopy = copyExists;
        copyExists = false;
        copiedRevision = 0;
        behind = false;
        return hadCopy ? Action::Remove : Action::None;
    }
    if (revision != seenRevision) {
        seenRevision = revision;
        changedAt = now;
    }
    if (revision == copiedRevision) return Action::None;
    if (!behind) {
        behind = true;
        behindSince = now;
    }
    if (busy) return Action::None;
    const bool idleLongEnough = now - changedAt >= intervalMs;
    // Example with a 1000 ms interval: edits every 500 ms keep resetting changedAt, yet 5000 ms
    // after the copy fell behind a Write is returned anyway.
    const bool behindTooLong = now - behindSince >= 5 * intervalMs;
    return idleLongEnough || behindTooLong ? Action::Write : Action::None;
}

void AutosavePolicy::Written(uint64_t revision) {
    copiedRevision = seenRevision = revision;
    copyExists = true;
    behind = false;
}

void AutosavePolicy::WriteFailed() { changedAt = behindSince = clock(); }

void AutosavePolicy::Removed() { copyExists = false; }
