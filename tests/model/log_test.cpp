/*
 * Pins down the exact bytes of the RTF log: Log_Open with 1 writes the fixed header and flushes
 * it, with 0 appends with no header, and each Log_Write adds one record with the same closing
 * text. The fixture sets TZ to UTC and installs FixedClock through Log_Set_Clock so any stamp is
 * fixed, and TearDown restores both. Records strips the header so each case compares only what it
 * wrote.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "model/log.h"
#include "model_test_support.h"

namespace {

// Expected byte for byte at the start of every newly created log.
const std::string kHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 Courier New;}"
    "{\\f1\\fnil\\fcharset0 Courier New;}}"
    "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green128\\blue0;\\red0\\green0\\blue255;}"
    "{\\*\\generator Msftedit 5.41.15.1503;}\\viewkind4\\uc1\\pard\\fs20";

// 8 December 2023, 20:42:35 local time (the tests run in UTC).
std::time_t FixedClock() {
    std::tm t{};
    t.tm_year = 123;
    t.tm_mon = 11;
    t.tm_mday = 8;
    t.tm_hour = 20;
    t.tm_min = 42;
    t.tm_sec = 35;
    // timegm reads the fields as UTC, so the time does not depend on TZ.
    return timegm(&t);
}

class LogTest : public testing::Test {
protected:
    void SetUp() override {
        // The old TZ is kept so TearDown can put it back or unset it; tzset makes the C library's
        // local-time conversions see the change.
        const char* tz = std::getenv("TZ");
        if (tz != nullptr) oldTz = tz;
        hadTz = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
        // Every stamp in these tests comes from this clock until TearDown passes nullptr.
        Log_Set_Clock(FixedClock);
        path = dir.File("log.rtf");
    }
    void TearDown() override {
        Log_Set_Clock(nullptr);
        if (hadTz) setenv("TZ", oldTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    // What the records append to a freshly created log.
    std::string Records() {
        const std::string text = ReadAll(path);
        // rfind from position 0 is a starts-with check; min keeps substr in range when the file is
        // shorter than the header.
        EXPECT_EQ(text.rfind(kHeader, 0), 0u);
        return text.substr(std::min(text.size(), kHeader.size()));
    }

    TempDir dir;
    std::string path;
    std::string oldTz;
    bool hadTz = false;
};

TEST_F(LogTest, HeaderIsTheTwoStringsAndNothingElse) {
    EXPECT_EQ(kHeader.size(), 126u + 155u);
    std::FILE* log = Log_Open(path.c_str(), 1);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(ReadAll(path), kHeader);  // flushed before any record
    std::fclose(log);
}

TEST_F(LogTest, RecordsAreByteExact) {
    struct Case {
        int level, stamp;
        const char* message;
        const char* expected;
    };
    // Levels 0 to 3 open with a space and \cf1 to \cf4 plus \f0, other levels such as 7 and -1
    // start bare; stamp 1 adds the bracketed date and time while 0 and 2 add none; backslashes in
    // the message become slashes, while % and braces pass through.
    const Case cases[] = {
        {0, 1, "abc", " \\cf1\\f0[Dec-08][20:42:35] abc\\cf0\\f1\\par"},
        {7, 0, "abc", "abc\\cf0\\f1\\par"},
        {1, 0, "failed", " \\cf2\\f0failed\\cf0\\f1\\par"},
        {2, 2, "green", " \\cf3\\f0green\\cf0\\f1\\par"},
        {3, 0, "blue", " \\cf4\\f0blue\\cf0\\f1\\par"},
        {-1, 1, "x", "[Dec-08][20:42:35] x\\cf0\\f1\\par"},
        {0, 0, "C:\\Models\\a b\\c.dat", " \\cf1\\f0C:/Models/a b/c.dat\\cf0\\f1\\par"},
        {0, 0, "100% {braces}", " \\cf1\\f0100% {braces}\\cf0\\f1\\par"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::FILE* log = Log_Open(path.c_str(), 1);
        ASSERT_NE(log, nullptr);
        Log_Write(log, c.level, c.stamp, "%s", c.message);
        EXPECT_EQ(Records(), c.expected);  // in the file before the stream is closed
        std::fclose(log);
    }
}

TEST_F(LogTest, FormatsArgumentsAndCutsLongMessages) {
    std::FILE* log = Log_Open(path.c_str(), 1);
    ASSERT_NE(log, nullptr);
    // Arguments go through printf-style formatting; a longer message is cut, so of 5000 'y' only
    // 1023 reach the record.
    Log_Write(log, 0, 0, "OnSize [%i, %i] %.2f %s", 800, -600, 0.76, "10%");
    Log_Write(log, 0, 0, "%s", std::string(5000, 'y').c_str());
    std::fclose(log);
    EXPECT_EQ(Records(), " \\cf1\\f0OnSize [800, -600] 0.76 10%\\cf0\\f1\\par \\cf1\\f0" + std::string(1023, 'y') +
                             "\\cf0\\f1\\par");
}

TEST_F(LogTest, MonthsAndDaysInTheStamp) {
    struct Case {
        int month, day;
        const char* stamp;
    };
    const Case cases[] = {{0, 1, "[Jan-01]"}, {4, 9, "[May-09]"}, {8, 30, "[Sep-30]"}};
    for (const Case& c : cases) {
        // static so the captureless lambda below, which has to convert to the clock's function
        // pointer, can still read it.
        static std::time_t when;
        std::tm t{};
        t.tm_year = 124;
        t.tm_mon = c.month;
        t.tm_mday = c.day;
        t.tm_hour = 7;
        when = timegm(&t);
        Log_Set_Clock([] { return when; });
        std::FILE* log = Log_Open(path.c_str(), 1);
        ASSERT_NE(log, nullptr);
        // Level 5 gets no color prefix, so the record starts with the stamp.
        Log_Write(log, 5, 1, "m");
        std::fclose(log);
        EXPECT_EQ(Records(), std::string(c.stamp) + "[07:00:00] m\\cf0\\f1\\par");
    }
}

TEST_F(LogTest, AppendModeAddsNoHeader) {
    WriteAll(path, "existing");
    std::FILE* log = Log_Open(path.c_str(), 0);
    ASSERT_NE(log, nullptr);
    Log_Write(log, 7, 0, "more");
    std::fclose(log);
    // Append mode writes after the existing bytes, with no header.
    EXPECT_EQ(ReadAll(path), "existingmore\\cf0\\f1\\par");
}

TEST_F(LogTest, NullStreamPathAndFormatDoNothing) {
    EXPECT_EQ(Log_Open(nullptr, 1), nullptr);
    EXPECT_EQ(Log_Open(dir.File("no/such/dir/log.rtf").c_str(), 1), nullptr);
    // A null stream, a null format and a path in a missing folder each write nothing, leaving only
    // the header in the file.
    Log_Write(nullptr, 0, 1, "nothing %s", "at all");
    std::FILE* log = Log_Open(path.c_str(), 1);
    ASSERT_NE(log, nullptr);
    Log_Write(log, 0, 1, nullptr);
    std::fclose(log);
    EXPECT_EQ(Records(), "");
}

}  // namespace
