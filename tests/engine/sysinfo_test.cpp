/*
 * Checks OS_Name_For's mapping from a platform number and major.minor version to a system name,
 * and the fixed answers for this system and the engine.
 */
#include <gtest/gtest.h>

#include "engine/sysinfo.h"

namespace {

TEST(SysinfoTest, OsNameTable) {
    struct Case {
        int platform, major, minor;
        const char* name;
    };
    // Platform 2 names by major.minor, and 6.2 onward is Unknown; platforms 0, 1 and 3 use the 4.x
    // minor only.
    const Case cases[] = {
        {2, 4, 0, "NT"},          {2, 5, 0, "2000"},     {2, 5, 1, "XP"},       {2, 5, 2, "Server_2003"},
        {2, 6, 0, "Vista"},       {2, 6, 1, "Windows_7"}, {2, 6, 2, "Unknown"},  {2, 10, 0, "Unknown"},
        {2, 4, 10, "Unknown"},    {1, 4, 0, "95"},       {1, 4, 10, "98"},      {1, 4, 90, "Me"},
        {0, 4, 10, "98"},         {3, 4, 90, "Me"},      {1, 6, 1, "Unknown"},  {1, 5, 1, "Unknown"},
        {0, 0, 0, "Unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OS_Name_For(c.platform, c.major, c.minor), c.name)
            << c.platform << " " << c.major << "." << c.minor;
}

TEST(SysinfoTest, ThisSystemAndTheEngineVersion) {
    // This system matches no entry in the table, so its name is Unknown.
    EXPECT_EQ(Get_OS_Name(), "Unknown");
    EXPECT_EQ(Get_Engine_Version(), "1.42");
}

}  // namespace
