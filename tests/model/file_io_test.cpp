/*
 * Tests the file layer the editor writes and locks through: OpenRegularFile and LockFile on their
 * own, and fileio::Replacement, which stages each target through Add, takes writes through the
 * returned OutputFile and swaps all targets in together only on Commit. A failure at Add, in a
 * write or at a rename must leave every target as it was and no extra file in the folder. Dropping
 * an uncommitted Replacement, or a SIGTERM once RemoveTemporariesOnInterrupt is installed, must
 * remove the staged files. ReplaceFile follows links, except another user's link in a shared
 * sticky folder. Each test works in its own TempDir, and NamesIn compares the folder before and
 * after.
 */
#include "model/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "model_test_support.h"

namespace {

// Sorted so comparisons with a listed vector do not depend on the directory's iteration order; a
// staging file left beside the targets shows up here as an extra name.
std::vector<std::string> NamesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes `contents` to each path as one replacement; the error when it fails.
bool ReplaceAll(const std::vector<std::pair<std::string, std::string>>& files,
                std::string& error) {
    // Stops at the first Add that fails and never commits, so the Replacement is dropped with
    // whatever it had staged.
    fileio::Replacement replacement;
    for (const auto& [path, contents] : files) {
        fileio::OutputFile* out = replacement.Add(path, error);
        if (out == nullptr) return false;
        out->Write(contents);
    }
    // Write's result is not looked at, so an error from a write that went over the file-size limit
    // has to come back from a later Add or from Commit.
    return replacement.Commit(error);
}

// A FIFO must fail with EINVAL rather than block in open, a folder with EISDIR and a missing name
// with ENOENT; a regular file opens with its stat filled in and without O_NONBLOCK on the returned
// descriptor.
TEST(FileIoTest, OpenRegularFileRefusesWhatWouldBlockOrIsNoFile) {
    TempDir dir;
    WriteAll(dir.File("plain"), "text");
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() / "folder");
    struct Case {
        const char* name;
        int error;  // 0: opens
    };
    const Case cases[] = {{"plain", 0}, {"fifo", EINVAL}, {"folder", EISDIR}, {"none", ENOENT}};
    // SIGALRM's default action ends the process, so a hang turns into a failed run after 20
    // seconds; alarm(0) below cancels it.
    alarm(20);  // a FIFO opened the blocking way would hang here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat st {};
        // Cleared first so the errno checked below can only come from this call.
        errno = 0;
        const int fd = fileio::OpenRegularFile(dir.File(c.name), st);
        if (c.error == 0) {
            ASSERT_GE(fd, 0);
            // 4 is the length of "text" written above.
            EXPECT_EQ(st.st_size, 4);
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
        }
    }
    alarm(0);
}

// held tells a lock that someone else holds (-1 with held true) from any other failure (-1 with
// held false), such as a missing folder or, with the second argument false, a file that does not
// exist and is not made.
TEST(FileIoTest, LockFileTellsAHeldLockFromAFailure) {
    TempDir dir;
    const std::string path = dir.File("editor.lock");
    bool held = true;
    // held starts true so the check below shows that a successful call clears it.
    const int first = fileio::LockFile(path, true, held);
    ASSERT_GE(first, 0);
    EXPECT_FALSE(held);
    // flock locks belong to the open file, so a second open in this process is another holder.
    EXPECT_EQ(fileio::LockFile(path, true, held), -1);
    EXPECT_TRUE(held);
    EXPECT_EQ(fileio::LockFile(dir.File("missing/editor.lock"), true, held), -1);
    EXPECT_FALSE(held);
    EXPECT_EQ(fileio::LockFile(dir.File("absent.lock"), false, held), -1);
    EXPECT_FALSE(held);
    // Closing the first descriptor releases its lock, so the existing file then opens and locks
    // without being created.
    close(first);
    const int again = fileio::LockFile(path, false, held);
    EXPECT_GE(again, 0);
    close(again);
}

// Two targets that exist and one that does not are replaced in one commit; the missing one is
// created with empty contents and no staging file is left.
TEST(FileIoTest, SeveralFilesAreReplacedTogether) {
    TempDir dir;
    const std::string mtl = dir.File("m.mtl"), obj = dir.File("m.obj");
    WriteAll(mtl, "old mtl");
    WriteAll(obj, "old obj");
    std::string error;
    ASSERT_TRUE(ReplaceAll({{mtl, "new mtl"}, {obj, "new obj"}, {dir.File("new.bin"), ""}},
                           error))
        << error;
    EXPECT_EQ(ReadAll(mtl), "new mtl");
    EXPECT_EQ(ReadAll(obj), "new obj");
    EXPECT_EQ(ReadAll(dir.File("new.bin")), "");
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"m.mtl", "m.obj", "new.bin"}));
}

// Whatever fails, no target changes and nothing is left beside them.
TEST(FileIoTest, AFailureChangesNoTarget) {
    TempDir dir;
    const std::string first = dir.File("a.mtl"), second = dir.File("a.obj");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* message;
    };
    // Each case must fail with its message in the error, both targets must keep their old contents
    // and the folder listing must not change.
    const Case cases[] = {
        // The file-size limit below is 64 bytes.
        {"the last file does not fit", {{first, "small"}, {second, std::string(100, 'x')}},
         "size limit"},
        {"the first file does not fit", {{first, std::string(100, 'x')}, {second, "small"}},
         "size limit"},
        {"a target twice", {{first, "one"}, {first, "two"}}, "twice"},
        {"a target that is a folder", {{first, "one"}, {dir.File("folder"), "two"}}, "folder"},
        {"a target in a missing folder", {{first, "one"}, {dir.File("no/b.obj"), "two"}},
         "the folder does not exist"},
    };
    // Made once before the loop, so it is part of every case's listing before the call.
    std::filesystem::create_directory(dir.path() / "folder");
    // A write past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; ignored,
    // the write fails with EFBIG and ReplaceAll can report it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten on each pass while the old limit is still in force, so no case depends on what
        // an earlier one left.
        WriteAll(first, "old first");
        WriteAll(second, "old second");
        const auto before = NamesIn(dir.path());
        // Only the soft limit is lowered, to 64 bytes: "small" fits, a 100-byte string does not;
        // the old limit is set back right after the call, before any check.
        rlimit small = old;
        small.rlim_cur = 64;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string error;
        const bool ok = ReplaceAll(c.files, error);
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(ReadAll(first), "old first");
        EXPECT_EQ(ReadAll(second), "old second");
        EXPECT_EQ(NamesIn(dir.path()), before);
    }
    // Back to the default action once the limit is restored.
    std::signal(SIGXFSZ, SIG_DFL);
}

// A rename that fails after others succeeded puts the replaced files back.
TEST(FileIoTest, AFailedRenamePutsBackWhatWasReplaced) {
    TempDir dir;
    const std::string bin = dir.File("m.bin"), gltf = dir.File("m.gltf");
    WriteAll(bin, "old bin");
    WriteAll(gltf, "old gltf");
    fileio::Replacement replacement;
    std::string error;
    // Both targets are staged and written before anything is renamed, so the failure happens
    // inside Commit.
    fileio::OutputFile* binOut = replacement.Add(bin, error);
    fileio::OutputFile* gltfOut = replacement.Add(gltf, error);
    ASSERT_TRUE(binOut && gltfOut) << error;
    binOut->Write("new bin");
    gltfOut->Write("new gltf");
    // The main file turns into a folder that is not empty before the commit, so its rename fails.
    std::filesystem::remove(gltf);
    std::filesystem::create_directory(gltf);
    WriteAll(gltf + "/inside", "x");
    // Commit has to undo any replacement it already made, so m.bin reads its old contents and no
    // staging file is listed; NamesIn does not look inside the m.gltf folder.
    EXPECT_FALSE(replacement.Commit(error));
    EXPECT_EQ(ReadAll(bin), "old bin");
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"m.bin", "m.gltf"}));
}

// Dropped without a commit, nothing changes.
TEST(FileIoTest, AnUncommittedReplacementLeavesNothing) {
    TempDir dir;
    const std::string path = dir.File("model.ply");
    WriteAll(path, "old");
    {
        fileio::Replacement replacement;
        std::string error;
        fileio::OutputFile* out = replacement.Add(path, error);
        ASSERT_NE(out, nullptr) << error;
        // 1 MiB while staged; the count of two names shows the staging file sits beside the target
        // until the Replacement goes.
        out->Write(std::string(1 << 20, 'x'));
        EXPECT_EQ(NamesIn(dir.path()).size(), 2u);
    }
    // Leaving the scope destroyed the Replacement without Commit, which removed the staging file
    // and kept the target.
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"model.ply"});
}

// SIGTERM while a file is being written: the temporary files go, the old file stays, the process
// ends by the signal after saying so.
TEST(FileIoTest, AnInterruptRemovesTheTemporaryFiles) {
    TempDir dir;
    const std::string first = dir.File("m.mtl"), second = dir.File("m.obj");
    WriteAll(first, "old");
    // The child's stderr goes into this pipe so the parent can read what it says before the signal
    // ends it.
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    // Flushes stdio buffers before fork so output still buffered in the parent is not written a
    // second time by the child.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(err[1], STDERR_FILENO);
        // Installed before the Replacement exists, so the SIGTERM raised below is handled by it.
        fileio::RemoveTemporariesOnInterrupt();
        fileio::Replacement replacement;
        std::string error;
        fileio::OutputFile* a = replacement.Add(first, error);
        fileio::OutputFile* b = replacement.Add(second, error);
        // _exit skips the parent's test teardown and atexit work; codes 2 and 3 mark a failed Add
        // and a signal that did not end the process, both unlike a death by signal.
        if (a == nullptr || b == nullptr) _exit(2);
        a->Write(std::string(1 << 20, 'a'));
        // The handler has to remove both staged files and then end the process by SIGTERM itself,
        // which WIFSIGNALED and WTERMSIG check below.
        raise(SIGTERM);
        _exit(3);
    }
    // The parent closes its write end so the read below sees end of file once the child is gone
    // instead of waiting.
    close(err[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    char text[256] = {};
    // At most 255 bytes are read, so text stays zero-terminated for the find below.
    const ssize_t n = read(err[0], text, sizeof text - 1);
    close(err[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_GT(n, 0);
    EXPECT_NE(std::string(text).find("interrupted"), std::string::npos) << text;
    EXPECT_EQ(ReadAll(first), "old");
    // Only m.mtl remains: m.obj did not exist before, and neither staging file is left.
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"m.mtl"});
}

// A link is followed, also to a file not made yet; the link stays a link.
TEST(FileIoTest, LinksAreFollowed) {
    TempDir dir;
    WriteAll(dir.File("real.obj"), "old");
    struct Case {
        const char* link;
        std::string to;
        const char* file;
    };
    // A link to an existing file, a relative link to a file not yet made, resolved from the link's
    // folder, and an absolute link to a missing file.
    const Case cases[] = {{"a.obj", dir.File("real.obj"), "real.obj"},
                          {"b.obj", "relative.obj", "relative.obj"},
                          {"c.obj", dir.File("absolute.obj"), "absolute.obj"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        std::filesystem::create_symlink(c.to, dir.path() / c.link);
        std::string error;
        // The link's own name is the contents, so reading the file the link points to shows which
        // link led there.
        ASSERT_TRUE(fileio::ReplaceFile(dir.File(c.link), c.link, error)) << error;
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / c.link));
        EXPECT_EQ(ReadAll(dir.File(c.file)), c.link);
    }
}

// In a sticky folder that every user may write (/tmp, a shared drop folder), a link is followed
// only when it is the user's own or the folder owner's, as the kernel's protected_symlinks
// has it: another user's link there must not make a save replace one of the user's files.
TEST(FileIoTest, LinksOfOtherUsersInSharedFoldersAreRefused) {
    // chown and lchown to other users need root; otherwise the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
    // Two user ids other than root's, used here only as owners.
    constexpr uid_t kOther = 65534, kThird = 65533;
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool followed;
    };
    // Refused only where the folder is sticky and writable by all and the link belongs neither to
    // the caller, root here, nor to the folder's owner.
    const Case cases[] = {
        {"another user's link in a shared sticky folder", 01777, 0, kOther, false},
        {"the user's own link there", 01777, 0, 0, true},
        {"the folder owner's link", 01777, kOther, kOther, true},
        {"a third user's link in another user's shared folder", 01777, kOther, kThird, false},
        {"another user's link in a folder not sticky", 0777, 0, kOther, true},
        {"another user's link in a folder only its owner writes", 01755, 0, kOther, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string victim = dir.File("victim.txt");
        WriteAll(victim, "mine");
        const std::filesystem::path shared = dir.path() / "shared";
        std::filesystem::create_directory(shared);
        // The folder's group is 0 in every case; only its owner and mode vary.
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        // A link to the link: every link on the way is held to the rule.
        std::filesystem::create_symlink(victim, shared / "hop");
        ASSERT_EQ(::lchown((shared / "hop").c_str(), c.linkOwner, 0), 0);
        // model.obj is made by root, the caller, so hop's owner decides each case.
        std::filesystem::create_symlink("hop", shared / "model.obj");
        std::string error;
        EXPECT_EQ(fileio::ReplaceFile((shared / "model.obj").string(), "new", error), c.followed)
            << error;
        // When refused the victim keeps its contents and model.obj stays a link, not replaced by a
        // regular file.
        EXPECT_EQ(ReadAll(victim), c.followed ? "new" : "mine");
        if (!c.followed) {
            EXPECT_NE(error.find("a link that another user made in a shared folder"),
                      std::string::npos)
                << error;
            EXPECT_TRUE(std::filesystem::is_symlink(shared / "model.obj"));
        }
    }
}

TEST(FileIoTest, ReplaceFileWritesLargeAndEmptyContents) {
    TempDir dir;
    const std::string path = dir.File("side.info");
    std::string error;
    // 3 << 16 is 196608 bytes, plus "end"; the empty string that follows must replace all of those
    // large contents.
    for (const std::string& contents : {std::string(3 << 16, 'z') + "end", std::string()}) {
        ASSERT_TRUE(fileio::ReplaceFile(path, contents, error)) << error;
        EXPECT_EQ(ReadAll(path), contents);
    }
    // An empty path fails; the listing then shows neither successful write left a staging file
    // behind.
    EXPECT_FALSE(fileio::ReplaceFile("", "x", error));
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"side.info"});
}

}  // namespace
