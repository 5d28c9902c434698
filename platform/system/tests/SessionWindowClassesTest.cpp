#include "platform/system/SessionWindowClasses.h"

#include "platform/system/SessionHandles.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(SessionWindowClasses, AWindowOfAProcessThatDiedButIsNotYetReapedIsNotFound)
{
    // A program killed a moment ago stays a zombie until its parent reaps it; a copy started
    // meanwhile must not take the dead copy's window for a running one and hand over to it.
    CSessionTestDirectory dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    if (child == 0) {
        std::uint32_t h = kavro::CSessionHandles::Allocate();
        bool added = h != 0 && kavro::CSessionWindowClasses::Add(u"DeadCopyClass", h);
        ssize_t n = ::write(fds[1], &h, sizeof h);
        ::_exit(added && n == sizeof h ? 0 : 1);
    }
    ::close(fds[1]);
    std::uint32_t theirs = 0;
    ASSERT_EQ(::read(fds[0], &theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
    ::close(fds[0]);
    // Waits for the child to end but leaves it unreaped.
    siginfo_t info {};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(info.si_status, 0);
    ASSERT_EQ(kavro::CSessionWindowClasses::Recorded(u"DeadCopyClass"), std::vector<std::uint32_t> { theirs });
    EXPECT_TRUE(kavro::CSessionWindowClasses::Find(u"DeadCopyClass").empty());
    ::waitpid(child, nullptr, 0);
}
