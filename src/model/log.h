#pragma once

#include <cstdio>
#include <ctime>

// Colour-coded RTF log. A null stream turns every call into a no-op.
std::FILE* Log_Open(const char* path, int create);
void Log_Write(std::FILE* stream, int level, int stamp, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The clock the time stamps read; null restores the system clock. Lets tests fix the time.
using LogClock = std::time_t (*)();
void Log_Set_Clock(LogClock clock);
