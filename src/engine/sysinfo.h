#pragma once

#include <string>

std::string Get_Engine_Version();  // "1.42"
// Name of the running system from (platform, major, minor); this platform has no such query.
std::string Get_OS_Name();
std::string OS_Name_For(int platform, int major, int minor);
