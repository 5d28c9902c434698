/*
 * Checks the table that gives names 16-bit atoms shared by the processes of a session, where 0
 * means no atom. Most tests go through Add, Find and NameOf, with the table kept in a file under a
 * test directory that must exist before the first call. One test adds from a forked child and
 * looks the name up in the parent, and another damages the file between calls. The last works on
 * serialized bytes alone and needs no directory.
 */
#include "platform/system/SessionAtoms.h"

#include "platform/system/testing/SessionTestDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using kavro::CSessionAtoms;

TEST(SessionAtoms, SameNameSameAtomWithoutRegardToCase)
{
    CSessionTestDirectory dir;
    EXPECT_EQ(CSessionAtoms::Find(u"KavroInterAppCommMsg"), 0);
    auto atom = CSessionAtoms::Add(u"KavroInterAppCommMsg");
    EXPECT_GE(atom, CSessionAtoms::kFirstAtom);
    EXPECT_EQ(CSessionAtoms::Add(u"KAVROINTERAPPCOMMMSG"), atom);
    EXPECT_EQ(CSessionAtoms::Find(u"kavrointerappcommmsg"), atom);
    auto other = CSessionAtoms::Add(u"KavroMouseMessage23c_8x");
    EXPECT_NE(other, atom);
    // The second Add used capitals but did not change the stored spelling.
    EXPECT_EQ(CSessionAtoms::NameOf(atom), u"KavroInterAppCommMsg");
    EXPECT_FALSE(CSessionAtoms::NameOf(0x1234));
}

TEST(SessionAtoms, RefusesEmptyAndOverlongNames)
{
    CSessionTestDirectory dir;
    EXPECT_EQ(CSessionAtoms::Add(u""), 0);
    // 255 characters is the longest name accepted, as the next line shows.
    EXPECT_EQ(CSessionAtoms::Add(std::u16string(256, u'a')), 0);
    EXPECT_NE(CSessionAtoms::Add(std::u16string(255, u'a')), 0);
}

TEST(SessionAtoms, AnotherProcessGetsTheSameAtom)
{
    CSessionTestDirectory dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The parent has not touched the table before the fork, so its later Find can learn this
        // atom only from what the child stored.
        std::uint16_t atom = CSessionAtoms::Add(u"Kavro_OEM_AppId_3");
        ssize_t n = ::write(fds[1], &atom, sizeof atom);
        ::_exit(n == sizeof atom ? 0 : 1);
    }
    std::uint16_t fromChild = 0;
    ASSERT_EQ(::read(fds[0], &fromChild, sizeof fromChild), static_cast<ssize_t>(sizeof fromChild));
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_NE(fromChild, 0);
    EXPECT_EQ(CSessionAtoms::Find(u"Kavro_OEM_AppId_3"), fromChild);
}

TEST(SessionAtoms, DamagedTableReadsEmptyAndIsReplaced)
{
    CSessionTestDirectory dir;
    ASSERT_NE(CSessionAtoms::Add(u"First"), 0);
    std::ofstream(CSessionAtoms::TableFile(), std::ios::binary | std::ios::trunc) << "KVATOMS1\xff\xff";
    EXPECT_EQ(CSessionAtoms::Find(u"First"), 0);
    auto atom = CSessionAtoms::Add(u"Second");
    // Numbering starts again at the first atom, which shows that nothing of the damaged table was
    // carried over.
    EXPECT_EQ(atom, CSessionAtoms::kFirstAtom);
    EXPECT_EQ(CSessionAtoms::Find(u"Second"), atom);
}

TEST(SessionAtoms, TableFormRoundTripsAndRejectsBadTables)
{
    std::vector<CSessionAtoms::SEntry> entries { { 0xC000, u"A" }, { 0xC001, u"Bb" } };
    auto bytes = CSessionAtoms::Serialize(entries);
    auto parsed = CSessionAtoms::Parse(bytes.data(), bytes.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, entries);

    struct Case {
        const char* what;
        std::vector<CSessionAtoms::SEntry> entries;
    } bad[] = {
        { "atom below the range", { { 0x1000, u"A" } } },
        { "repeated atom", { { 0xC000, u"A" }, { 0xC000, u"B" } } },
        { "repeated name in another case", { { 0xC000, u"abc" }, { 0xC001, u"ABC" } } },
        { "empty name", { { 0xC000, u"" } } },
    };
    // Serialize writes these entries without objecting, so the same function can build the bad
    // tables; the refusal is up to Parse.
    for (const auto& c : bad) {
        auto b = CSessionAtoms::Serialize(c.entries);
        EXPECT_FALSE(CSessionAtoms::Parse(b.data(), b.size())) << c.what;
    }
    auto truncated = bytes;
    truncated.pop_back();
    EXPECT_FALSE(CSessionAtoms::Parse(truncated.data(), truncated.size()));
    auto trailing = bytes;
    // One byte too many is refused like one too few: the entries must fill the given size exactly.
    trailing.push_back(0);
    EXPECT_FALSE(CSessionAtoms::Parse(trailing.data(), trailing.size()));
}
