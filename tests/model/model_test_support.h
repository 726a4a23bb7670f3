#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "model/model_services.h"
#include "support/temp_dir.h"

// Texture table stand-in: records every Texture_Load, finds byte-identical names again, refuses
// the names listed in `missing`.
class FakeServices : public ModelServices {
  public:
    std::vector<std::string> names;    // the table, slot order
    std::vector<std::string> loads;    // every Texture_Load argument, in call order
    std::vector<std::string> missing;  // names that cannot be loaded
    std::FILE* log = nullptr;
    bool keepsMissing = false;  // keeps a slot for a name that cannot be loaded

    int Texture_Keep_Missing(const std::string& path) override {
        if (!keepsMissing) return -1;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == path) return static_cast<int>(i);
        names.push_back(path);
        return static_cast<int>(names.size()) - 1;
    }
    int Texture_Load(const std::string& path, int) override {
        loads.push_back(path);
        for (const std::string& m : missing)
            if (m == path) return -1;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == path) return static_cast<int>(i);
        names.push_back(path);
        return static_cast<int>(names.size()) - 1;
    }
    std::string Texture_Get_Name(int index) override {
        return index >= 0 && index < static_cast<int>(names.size())
                   ? names[static_cast<size_t>(index)]
                   : std::string();
    }
    int Texture_Count() const override { return static_cast<int>(names.size()); }
    std::FILE* Log_Stream() const override { return log; }
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// What became of a check run as an unprivileged user.
enum class AsUser { Passed, Failed, CannotRun };

// Runs `body` as an ordinary user: directly when the tests already run as one, otherwise (root,
// as in CI) in a forked child that drops to the unprivileged id 65534 first. The child's verdict
// is whether `body` returned true and no test assertion failed in it.
inline AsUser RunAsUnprivileged(const std::function<bool()>& body) {
    if (geteuid() != 0) return body() ? AsUser::Passed : AsUser::Failed;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return AsUser::CannotRun;
    if (child == 0) {
        const gid_t nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
            setresuid(nobody, nobody, nobody) != 0)
            _exit(77);
        const bool ok = body() && !::testing::Test::HasFailure();
        std::fflush(nullptr);
        _exit(ok ? 0 : 1);  // no exit handlers: the parent owns the test's state
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return AsUser::CannotRun;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? AsUser::Passed : AsUser::Failed;
}

// Lets the unprivileged user reach `dir` (a fresh temporary folder is private to its owner).
inline bool OpenToEveryone(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::all, ec);
    return !ec;
}
