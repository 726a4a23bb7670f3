#pragma once

#include <locale.h>
#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Reading and writing files so that a fault never costs the user a file: no reader blocks on a
// FIFO or device, no write is left unchecked, and a file is replaced only once its new contents
// are complete and on disk.
namespace fileio {

// The C locale, for numbers that must read and write the same whatever the user's locale.
locale_t CLocale();

// Opens `name` for reading without blocking (a FIFO without a writer or a device would hang the
// caller). Only regular files are kept: -1 for anything else, with errno set (EISDIR for a
// folder, EINVAL for another kind of file).
int OpenRegularFile(const std::string& name, struct stat& st);

// Writes all of `data`, again after an interrupted or partial write. False when the file takes
// no more (errno says why; ENOSPC for a write that made no progress).
bool WriteAll(int fd, const void* data, std::size_t size);

// Opens `path` (made when `create`) and takes its exclusive advisory lock without waiting. The
// kernel drops the lock when the holder dies. -1 when it cannot: `heldElsewhere` tells a lock
// another process holds from any other failure (errno then says which).
int LockFile(const std::string& path, bool create, bool& heldElsewhere);

// One file of a Replacement: collects what is written in a buffer and hands it on in large
// blocks, remembering the first failure.
class OutputFile {
  public:
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    void Write(const void* data, std::size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    bool Failed() const { return failed_; }

  private:
    friend class Replacement;
    OutputFile() = default;
    void Flush();

    std::string target_;      // the file replaced (a link already followed)
    std::string temp_;        // empty when written in place
    std::string backup_;      // a second name of the old file while renames run
    std::string inPlace_;     // the whole contents, for a file written in place
    int fd_ = -1;
    int error_ = 0;
    bool failed_ = false;
    bool existed_ = false;
    std::size_t used_ = 0;
    std::unique_ptr<char[]> buffer_;
};

// Replaces one or more files as one unit of work. Each file is written beside its target under a
// short hidden temporary name that keeps the old file's owner and mode. Commit() checks and
// syncs every file before the first rename, renames them in the order they were added (so the
// main file, added last, comes last) and syncs the folders; when anything fails, no target
// changes and the temporary files go. Dropped without Commit(), nothing changes.
//
// A link is followed so that the file it names is replaced. A target that is not a regular file,
// or that the user may not write, is refused. In a folder the user may not write, an existing
// writable file is overwritten in place instead (the room claimed before the old contents go).
// Writes past the file-size limit fail instead of ending the program.
class Replacement {
  public:
    Replacement() = default;
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Starts writing `path`; null with `error` set when it cannot be written.
    OutputFile* Add(const std::string& path, std::string& error);
    bool Commit(std::string& error);

  private:
    void Discard();
    bool Prepare(OutputFile& f, std::string& error);
    bool RenameAll(std::string& error);

    std::vector<std::unique_ptr<OutputFile>> files_;
};

// Replaces one file with `contents`.
bool ReplaceFile(const std::string& path, std::string_view contents, std::string& error);

// Removes every temporary file of a replacement still in progress. Safe to call from a signal
// handler.
void RemoveLiveTemporaries();

// Makes SIGTERM and SIGINT remove the live temporary files, say so on stderr, and then end the
// process as the signal would.
void RemoveTemporariesOnInterrupt();

}  // namespace fileio
