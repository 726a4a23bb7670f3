#include "engine/sysinfo.h"

// Placeholder bodies; replaced by the real implementation.
std::string Get_Engine_Version() { return "1.42"; }
std::string Get_OS_Name() { return "Unknown"; }
std::string OS_Name_For(int, int, int) { return "Unknown"; }
