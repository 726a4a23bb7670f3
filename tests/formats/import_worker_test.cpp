/*
 * Checks that an import run through a separate worker program fails with a message, and no other
 * effect on the caller, however the worker misbehaves. It also checks that a worker's reply is
 * fully validated before any model is built from it. The first test writes a small shell script as
 * the worker and installs it with a time limit through WorkerSwap. It then reads a tiny STL file
 * through formats::Read and matches the start of the error. The second test encodes a known
 * one-triangle model with EncodeWorkerReply, corrupts copies of it, and expects DecodeWorkerReply
 * to refuse each copy.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "formats/format_io.h"
#include "formats/formats.h"
#include "formats/formats_fixture.h"

namespace formats_test {
namespace {

// Puts the worker program and time limit back however a test ends.
struct WorkerSwap {
    // Swaps in the given worker path and time limit, in milliseconds, for the life of this object,
    // so one case's settings never reach the next.
    WorkerSwap(const std::string& program, int ms) {
        formats::SetImportWorkerProgram(program);
        formats::SetImportTimeLimit(ms);
    }
    ~WorkerSwap() {
        // Restores the worker from the VEXMORA_BIN environment variable, or an empty path when it
        // is unset, and the limit to 30000 ms. This runs even when an ASSERT returns early.
        const char* bin = std::getenv("VEXMORA_BIN");
        formats::SetImportWorkerProgram(bin != nullptr ? bin : "");
        formats::SetImportTimeLimit(30000);
    }
};

// Whatever the worker does, the import ends with a message and nothing else happens to the
// program that asked: a hang, a crash, a flood, garbage, a stray exit code.
TEST(ImportWorker, AWorkerThatMisbehavesEndsAsAFailedImport) {
    struct Case {
        const char* name;
        const char* script;
        int timeLimitMs;
        const char* message;
    };
    // Messages are prefixes of the error. The 1000 ms limit is reported as "1 s". The cases that
    // do not depend on time get 60000 ms, so only the hang cases can reach the limit.
    const Case cases[] = {
        {"hangs", "exec sleep 60", 1000, "the importer failed (it took longer than 1 s)"},
        {"hangs after closing its output", "exec >&-; exec sleep 60", 1000,
         "the importer failed"},
        {"crashes", "kill -SEGV $$", 60000, "the importer failed"},
        {"floods its output", "exec cat /dev/zero", 60000,
         "the importer failed (its output passed"},
        {"writes garbage", "printf 'hello'", 60000,
         "the importer failed (its reply was malformed)"},
        {"exits with its own code", "exit 3", 60000, "the importer failed"},
        {"cannot be started", nullptr, 60000, "the importer could not be started"},
    };
    TempDir dir;
    WriteText(dir / "m.stl", "solid x\nendsolid x\n");
    for (const Case& c : cases) {
        // Every case reuses one path. Removing it first means the case with no script really finds
        // no program there.
        const std::string program = dir / "worker";
        std::filesystem::remove(program);
        if (c.script != nullptr) {
            WriteText(program, std::string("#!/bin/sh\n") + c.script + "\n");
            // Owner read, write and execute, so the script can be run as a program.
            chmod(program.c_str(), 0700);
        }
        // Declared inside the loop, so the previous settings are restored at the end of every
        // case.
        WorkerSwap swap(program, c.timeLimitMs);
        formats::ImportedModel in;
        std::string error;
        EXPECT_FALSE(formats::Read(dir / "m.stl", in, error)) << c.name;
        // rfind with start 0 only matches at position 0, so this passes only when the error begins
        // with the expected message.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.name << ": " << error;
    }
}

// Three points sharing colour (1, 1, 1) with x set to 0, 1 and 2. One triangle uses texture slot 0
// and group 5, and there is one texture name and one warning, so every part of the reply is
// non-empty.
formats::ImportedModel OneTriangle() {
    formats::ImportedModel m;
    for (int i = 0; i < 3; ++i)
        m.model.points.push_back(MeshPoint{Vec3(1, 1, 1), Vec3(float(i), 1, 2)});
    m.model.triangles.push_back(Tri(0, 1, 2, 0, 5, {0.5f, 0.25f, 0}, {1, 0, 0}, {0, 1, 0}));
    m.textures = {"/pics/a.png"};
    m.warnings = {"a warning"};
    return m;
}

// The reply comes from a process that read a hostile file: nothing in it is trusted.
TEST(ImportWorker, TheReplyIsCheckedBeforeAnythingIsBuiltFromIt) {
    const formats::ByteBudget budget(1000);
    const formats::ImportedModel one = OneTriangle();
    // The untouched reply. Every corrupt case below is built from a copy of it.
    const std::string good = formats::EncodeWorkerReply(&one, "");
    {
        formats::ImportedModel in;
        std::string error;
        ASSERT_TRUE(formats::DecodeWorkerReply(good, budget, in, error)) << error;
        ExpectSameMesh(OneTriangle().model, in.model);
        EXPECT_EQ(in.textures, OneTriangle().textures);
        EXPECT_EQ(in.warnings, OneTriangle().warnings);
    }
    // Offsets into the reply: magic 4, flag 1, counts 8 + 8 + 4 + 4, then the points.
    constexpr size_t kCounts = 5, kPoints = 29, kTriangle = kPoints + 36;
    // Returns a copy of the good reply with n bytes overwritten at the offset. Each case therefore
    // differs from the good reply in one field only.
    auto patched = [&](size_t at, const void* bytes, size_t n) {
        std::string s = good;
        std::memcpy(s.data() + at, bytes, n);
        return s;
    };
    // A point count of 2^40, far more points than the reply has bytes for.
    const uint64_t huge = uint64_t{1} << 40;
    // One triangle over three points allows corners 0 to 2, so 3 is just outside. There is a
    // single texture slot, so slot 1 is one past the table.
    const int32_t outside = 3, noSlot = 1;
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::string reply;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", "the importer failed (its reply was malformed)"},
        {"cut short", good.substr(0, good.size() - 1), "malformed"},
        {"trailing bytes", good + "x", "malformed"},
        {"more points than sent", patched(kCounts, &huge, 8), "malformed"},
        {"a corner past the points", patched(kTriangle, &outside, 4), "malformed"},
        {"a texture past the table", patched(kTriangle + 36, &noSlot, 4), "malformed"},
        {"a position that is not a number", patched(kPoints, &nan, 4), "not a finite number"},
        {"a texture name with a line end",
         formats::EncodeWorkerReply(
             [] {
                 // Static, so the pointer returned from the lambda still points at a live model
                 // when EncodeWorkerReply uses it.
                 static formats::ImportedModel m = OneTriangle();
                 m.textures[0] = "a\nb.png";
                 return &m;
             }(),
             ""),
         "control character 0x0A"},
        {"the worker's refusal", formats::EncodeWorkerReply(nullptr, "no faces"), "no faces"},
    };
    for (const Case& c : cases) {
        formats::ImportedModel in;
        std::string error;
        // Unlike the worker test, the message may appear anywhere in the error.
        EXPECT_FALSE(formats::DecodeWorkerReply(c.reply, budget, in, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
    // A reply within its size can still describe a model beyond the budget.
    formats::ImportedModel big;
    // 200,000 points and 1,000,000 triangles give a well-formed reply. Setting each texture to -1
    // means no texture slot is referenced, so the budget of 1000 is the only check left to fail.
    big.model.points.assign(200000, MeshPoint{Vec3(1, 1, 1), Vec3()});
    big.model.triangles.assign(1000000, DefaultTriangle());
    for (MeshTriangle& t : big.model.triangles) t.texture = -1;
    formats::ImportedModel in;
    std::string error;
    EXPECT_FALSE(formats::DecodeWorkerReply(formats::EncodeWorkerReply(&big, ""), budget, in, error));
    EXPECT_NE(error.find("MB of memory"), std::string::npos) << error;
}

}  // namespace
}  // namespace formats_test
