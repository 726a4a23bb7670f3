#pragma once

#include <cstdint>
#include <functional>

// When the unsaved document is copied for recovery. A copy is due once the document has been
// left alone for a whole interval, or has been behind its copy for five intervals (a user who
// never pauses still gets one); never in the middle of a drag, where the model is between two
// states. A document that is not modified (saved, or undone back to the saved version) needs no
// copy, and one written earlier goes.
class AutosavePolicy {
  public:
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<int64_t()>;
    static int64_t SteadyMilliseconds();

    explicit AutosavePolicy(int64_t intervalMs, Clock clock = SteadyMilliseconds);

    enum class Action { None, Write, Remove };

    // Starts watching the document at `revision` (nothing copied yet).
    void Start(uint64_t revision);
    // One look at the document; `busy` while a drag is under way.
    Action Tick(uint64_t revision, bool modified, bool busy);
    // The copy of `revision` was written.
    void Written(uint64_t revision);
    // The copy could not be written: another try after another interval.
    void WriteFailed();
    // The copy is gone (removed after a clean end).
    void Removed();

    int64_t IntervalMs() const { return intervalMs; }

  private:
    int64_t intervalMs;
    Clock clock;
    uint64_t seenRevision = 0;
    uint64_t copiedRevision = 0;
    bool copyExists = false;
    int64_t changedAt = 0;
    // Set while the copy is behind the document, from when it fell behind.
    bool behind = false;
    int64_t behindSince = 0;
};
