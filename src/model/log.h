#pragma once

#include <cstdio>

// Colour-coded RTF log. A null stream turns every call into a no-op.
std::FILE* Log_Open(const char* path, int create);
void Log_Write(std::FILE* stream, int level, int stamp, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
