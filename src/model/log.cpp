#include "model/log.h"

// Placeholder bodies; replaced by the real implementation.
std::FILE* Log_Open(const char*, int) { return nullptr; }
void Log_Write(std::FILE*, int, int, const char*, ...) {}
