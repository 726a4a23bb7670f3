#include "engine/sysinfo.h"

namespace {

constexpr int kPlatformNT = 2;

struct OsName {
    bool ntFamily;
    int major;
    int minor;
    const char* name;
};

constexpr OsName kOsNames[] = {
    {true, 4, 0, "NT"},     {true, 5, 0, "2000"},         {true, 5, 1, "XP"},
    {true, 5, 2, "Server_2003"}, {true, 6, 0, "Vista"},   {true, 6, 1, "Windows_7"},
    {false, 4, 0, "95"},    {false, 4, 10, "98"},         {false, 4, 90, "Me"},
};

}  // namespace

// Always two decimals with a point, whatever the process locale.
std::string Get_Engine_Version() { return "1.42"; }

std::string OS_Name_For(int platform, int major, int minor) {
    const bool nt = platform == kPlatformNT;
    for (const OsName& entry : kOsNames)
        if (entry.ntFamily == nt && entry.major == major && entry.minor == minor) return entry.name;
    return "Unknown";
}

// There is no system version query here: the fields stay 0, which names no known system.
std::string Get_OS_Name() { return OS_Name_For(0, 0, 0); }
