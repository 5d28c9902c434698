// The service links the core; it must not bring a display library with it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

TEST(HeadlessCore, NoDisplayLibraryIsLoaded)
{
    std::ifstream maps("/proc/self/maps");
    ASSERT_TRUE(maps.is_open());
    std::string line;
    while (std::getline(maps, line)) {
        EXPECT_EQ(line.find("libQt6Gui"), std::string::npos) << line;
        EXPECT_EQ(line.find("libQt6Widgets"), std::string::npos) << line;
        EXPECT_EQ(line.find("libX11"), std::string::npos) << line;
    }
}
