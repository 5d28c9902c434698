/*
 * Checks how a document title becomes an archive name: a known document extension goes, in either
 * case, other endings stay, and the result is cut to 100 characters.
 */
#include "capture/document/MeetingArchiveRequests.h"

#include <gtest/gtest.h>

TEST(DocumentMeetingArchive, AnArchiveNamedAfterTheTitleLeavesOutTheDocumentsExtension)
{
    const struct {
        const char16_t* title;
        std::u16string name;
    } cases[] = {
        { u"lesson.qsa", u"lesson" },
        { u"Lesson 3.WBD", u"Lesson 3" },
        { u"plan.qsax", u"plan" },
        { u"board.iwb", u"board" },
        { u"week.tsb", u"week" },
        { u"Untitled1", u"Untitled1" },
        { u"notes v1.2", u"notes v1.2" }, // no document's extension
        { u"report.pdf", u"report.pdf" },
        { u"a.qsa.qsa", u"a.qsa" }, // only the last one
        { u".qsa", u".qsa" }, // nothing would be left
        { u"", u"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMeetingArchiveRequests::ArchiveNameOf(CString(c.title)), c.name) << CString(c.title).ToUtf8();
    // With .qsa gone 150 characters would remain, so a size of 100 can come only from the length
    // limit.
    EXPECT_EQ(CMeetingArchiveRequests::ArchiveNameOf(CString(std::u16string(150, u'x') + u".qsa")).size(), 100u);
}
