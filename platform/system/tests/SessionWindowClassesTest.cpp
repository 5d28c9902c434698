#include "platform/system/SessionWindowClasses.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SessionWindowClasses, OnlyAHandlesExactDecimalFormNamesAWindow)
{
    struct Case {
        const char* name;
        std::uint32_t handle;
    };
    const Case cases[] = {
        { "65540", 65540 },
        { "4294967295", 4294967295u },
        { "4294967296", 0 },
        { "0", 0 },
        { "065540", 0 },
        { "65540.tmp", 0 },
        { "-4", 0 },
        { "+4", 0 },
        { "", 0 },
        { " 65540", 0 },
        { "12345678901", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(kavro::CSessionWindowClasses::HandleFromFileName(c.name), c.handle) << c.name;
}

TEST(SessionWindowClasses, ClassFoldersIgnoreCaseAndStayApartAndShort)
{
    using kavro::CSessionWindowClasses;
    EXPECT_EQ(CSessionWindowClasses::ClassFolder(u"TavrinClientClass"),
        CSessionWindowClasses::ClassFolder(u"TAVRINclientclass"));
    EXPECT_NE(CSessionWindowClasses::ClassFolder(u"A/B"), CSessionWindowClasses::ClassFolder(u"A_B"));
    // Two long names that differ only at the end get different folders that fit a file name.
    std::u16string a(300, u'x'), b(300, u'x');
    a += u'1';
    b += u'2';
    auto folderA = CSessionWindowClasses::ClassFolder(a).filename().string();
    auto folderB = CSessionWindowClasses::ClassFolder(b).filename().string();
    EXPECT_NE(folderA, folderB);
    EXPECT_LE(folderA.size(), 255u);
    EXPECT_NE(CSessionWindowClasses::ClassFolder(u"..").filename(), "..");
}

} // namespace
