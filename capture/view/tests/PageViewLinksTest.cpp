// A selector press on a link mark follows the link: a page of the document, a web address, or a
// local file once the user agreed; a file that would run a program is never opened.
#include "ViewTestSupport.h"

#include "capture/model/WBText.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace view_test;

namespace {

class PageViewLinks : public ::testing::Test, public ViewFixture {
protected:
    PageViewLinks()
    {
        m_dir = std::filesystem::temp_directory_path() / ("kavro-links-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        view->SetExternalOpener([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        m_previous = CMessageBox::SetResponder([this](const CString& text, UINT type) {
            questions.push_back(text);
            return (type & MB_YESNO) == MB_YESNO ? answer : IDOK;
        });
    }
    ~PageViewLinks() override
    {
        CMessageBox::SetResponder(m_previous);
        std::filesystem::remove_all(m_dir);
    }
    std::string File(const char* name, bool executable)
    {
        const std::filesystem::path path = m_dir / name;
        std::ofstream(path) << "notes\n";
        if (executable)
            std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
        return path.string();
    }
    // A linked text box on the current page; true when a press somewhere in its area followed
    // the link.
    bool PressOnLinkMark(const CString& link)
    {
        LOGFONTW font;
        font.lfHeight = -20;
        auto* box = new CWBText(Page()->GetPageId() * 1000 + ++m_boxes, 100, 100, 100, 100, 400, 250, u"linked", 0,
            CWBText::kNoColour, CWBText::kNoColour, font, 0);
        box->SetHyperlink(link.GetString());
        Page()->AddObject(box, false, 0, -1);
        const POINT a = view->MapPageToClient(POINT { 90, 90 });
        const POINT b = view->MapPageToClient(POINT { 410, 260 });
        for (int y = a.y; y <= b.y; y += 2)
            for (int x = a.x; x <= b.x; x += 2)
                if (view->FollowLinkAt(POINT { x, y }))
                    return true;
        return false;
    }

    std::vector<std::string> opened;
    std::vector<CString> questions;
    int answer = IDNO;

private:
    std::filesystem::path m_dir;
    CMessageBox::Responder m_previous;
    int m_boxes = 0;
};

TEST_F(PageViewLinks, PageAndWebLinksAreFollowedAndAPressBesideAMarkIsNot)
{
    EXPECT_FALSE(view->FollowLinkAt(POINT { 700, 500 }));
    doc.AppendNewPage();
    ASSERT_EQ(doc.GetPageCount(), 2);
    const int second = doc.GetPageByNumber(2)->GetPageId();
    ASSERT_TRUE(PressOnLinkMark(CString(u"gotopage://") + CString::FromUtf8(std::to_string(second))));
    EXPECT_EQ(doc.GetCurrentPageNumber(), 2);
    EXPECT_TRUE(opened.empty());

    ASSERT_TRUE(PressOnLinkMark(u"http://example.org/plan"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "http://example.org/plan");

    // A page that is gone: the user is told the link leads nowhere.
    ASSERT_TRUE(PressOnLinkMark(u"gotopage://99999"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(PageViewLinks, FileLinksOpenOnlyAfterTheUserAgreesAndNeverRunPrograms)
{
    const std::string notes = File("notes.txt", false);
    const std::string script = File("run.sh", true);
    struct Case {
        std::string path;
        int answer;
        bool opens;
    } cases[] = {
        { notes, IDNO, false },
        { notes, IDYES, true },
        { script, IDYES, false },
        { notes + ".missing", IDYES, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.answer == IDYES ? " yes" : " no"));
        opened.clear();
        questions.clear();
        answer = c.answer;
        ASSERT_TRUE(PressOnLinkMark(CString(u"file:///") + CString::FromUtf8(c.path.substr(1))));
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
        if (c.opens)
            EXPECT_EQ(opened[0], c.path);
        // Every file link asks or says why it cannot be opened.
        EXPECT_EQ(questions.size(), 1u);
    }
}

} // namespace
