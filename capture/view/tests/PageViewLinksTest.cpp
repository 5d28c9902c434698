// A selector press on a link mark follows the link: a page of the document, a web address, or a
// local file once the user agreed; a file that would run a program is never opened.
#include "ViewTestSupport.h"

#include "capture/document/MeetingInboxRecords.h"
#include "capture/model/WBImageData.h"
#include "capture/model/WBImageObject.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "capture/render/GdiplusSupport.h"
#include "capture/view/AddHyperlinkDlg.h"
#include "capture/view/HyperlinkTarget.h"
#include "capture/view/SwitchModeDontAskDlg2.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "platform/gdiplus/Bitmap.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace view_test;

namespace {

class PageViewLinks : public ::testing::Test, public ViewFixture {
protected:
    PageViewLinks()
    {
        // Canonical, so that the paths the tests expect are the ones a checked link opens.
        m_dir = std::filesystem::canonical(std::filesystem::temp_directory_path())
            / ("kavro-links-" + std::to_string(::getpid()));
        // The folder name carries the process id, so test processes running side by side do not
        // share files.
        std::filesystem::create_directories(m_dir);
        // The person's own folder, whatever the umask: nobody else may write to it.
        std::filesystem::permissions(m_dir, std::filesystem::perms(0755));
        // Returning true tells the view that the target was opened, so no failure message is added
        // to questions.
        view->SetExternalOpener([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        view->SetNotFoundDialogRunner([this](CSwitchModeDontAskDlg2&) {
            ++notFound;
            return notFoundAnswer;
        });
        // The responder is static, shared by the whole process, so the one it replaces is kept for
        // the destructor. A yes/no box gets the test's answer, while a plain notice gets IDOK and
        // can therefore never count as consent.
        m_previous = CMessageBox::SetResponder([this](const CString& text, UINT type) {
            questions.push_back(text);
            types.push_back(type);
            return (type & MB_YESNO) == MB_YESNO ? answer : IDOK;
        });
    }
    ~PageViewLinks() override
    {
        // The installed lambda holds this fixture's address, so it has to be taken out before the
        // members it writes to are gone.
        CMessageBox::SetResponder(m_previous);
        std::filesystem::remove_all(m_dir);
    }
    // Makes name a symbolic link to target. Calling it again with the same name repoints the link,
    // which one test does while a question is being answered.
    std::string Alias(const char* name, const std::string& target)
    {
        const std::filesystem::path path = m_dir / name;
        // create_symlink throws when the name exists. The removal takes away the link itself, not
        // the file it leads to.
        std::filesystem::remove(path);
        std::filesystem::create_symlink(target, path);
        return path.string();
    }
    // Neither mode lets the group or others write, because a file that others may write to is
    // refused for that reason alone. The content is the same for each file, so a test that expects
    // a refusal as a program gets it through the mode or the name.
    std::string File(const char* name, bool executable)
    {
        const std::filesystem::path path = m_dir / name;
        std::ofstream(path) << "notes\n";
        std::filesystem::permissions(path, std::filesystem::perms(executable ? 0744 : 0644));
        return path.string();
    }
    // A folder below the test's own, with the given mode.
    std::filesystem::path Folder(const std::filesystem::path& name, std::filesystem::perms mode)
    {
        // A nested name such as open2/inner creates the parents too, but mode is set on the last
        // folder only. A folder that already exists is kept, so a second call can change its mode
        // later. Setting the mode separately keeps the umask from trimming it.
        const std::filesystem::path path = m_dir / name;
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, mode);
        return path;
    }
    // A linked text box on the current page; true when a press somewhere in its area followed
    // the link.
    bool PressOnLinkMark(const CString& link)
    {
        AddLinkedBox(link);
        // The box covers 100 to 400 by 100 to 250 in page units. The corners lie about 10 units
        // outside it, so a mark drawn on its edge is swept as well.
        const POINT a = view->MapPageToClient(POINT { 90, 90 });
        const POINT b = view->MapPageToClient(POINT { 410, 260 });
        // The test does not compute where the mark is drawn. It tries a point every 2 client
        // pixels, row by row, and stops at the first one that follows the link, so a link is
        // followed once per call.
        for (int y = a.y; y <= b.y; y += 2)
            for (int x = a.x; x <= b.x; x += 2)
                if (view->FollowLinkAt(POINT { x, y }))
                    return true;
        return false;
    }
    // The same with the mouse through the window: true when a click followed the link (it
    // opened, another page shows, or the link was found to lead nowhere).
    bool ClickOnLinkMark(const CString& link)
    {
        AddLinkedBox(link);
        // Mouse messages give no result to test, so the state is noted before the sweep and
        // compared after each click. A file link that is declined or refused changes only
        // questions, so this method would not notice it and would go on clicking.
        const size_t openedBefore = opened.size();
        const int pageBefore = doc.GetCurrentPageNumber();
        const int notFoundBefore = notFound;
        const POINT a = view->MapPageToClient(POINT { 90, 90 });
        const POINT b = view->MapPageToClient(POINT { 410, 260 });
        for (int y = a.y; y <= b.y; y += 2)
            for (int x = a.x; x <= b.x; x += 2) {
                // Each point gets a full press and release, so the tool's own mouse handling runs,
                // which a direct call of FollowLinkAt leaves out.
                Press(x, y);
                Release(x, y);
                if (opened.size() != openedBefore || doc.GetCurrentPageNumber() != pageBefore
                    || notFound != notFoundBefore)
                    return true;
            }
        return false;
    }
    // Boxes are not removed between calls. A second call on the same page puts its box over the
    // same place as the first, and the tests count on the newest one being followed.
    void AddLinkedBox(const CString& link)
    {
        LOGFONTW font;
        font.lfHeight = -20;
        // The id joins the page and a running number: the third box of a test, added to page id 2,
        // gets 2003. The counter is not reset when the page changes, so two boxes of a test do not
        // share an id as long as there are fewer than 1000.
        auto* box = new CWBText(Page()->GetPageId() * 1000 + ++m_boxes, 100, 100, 100, 100, 400, 250, u"linked", 0,
            CWBText::kNoColour, CWBText::kNoColour, font, 0);
        box->SetHyperlink(link.GetString());
        Page()->AddObject(box, false, 0, -1);
    }

    // Presses over the area (page units) until one follows a link.
    bool PressAround(const CRect& area)
    {
        // Unlike PressOnLinkMark this adds nothing to the page, so it suits objects and groups
        // that the test has built itself. The area must contain the link mark, and a step of 3
        // client pixels must be fine enough to hit it.
        const POINT a = view->MapPageToClient(POINT { area.left, area.top });
        const POINT b = view->MapPageToClient(POINT { area.right, area.bottom });
        for (int y = a.y; y <= b.y; y += 3)
            for (int x = a.x; x <= b.x; x += 3)
                if (view->FollowLinkAt(POINT { x, y }))
                    return true;
        return false;
    }

    // Targets handed to the external opener, in order. An empty list means that nothing would have
    // been started on the desktop.
    std::vector<std::string> opened;
    std::vector<CString> questions;
    std::vector<UINT> types; // of the message boxes, in the order of questions
    // The default declines, so a test in which a file should open must set IDYES itself.
    int answer = IDNO;
    int notFound = 0; // link-not-found dialogs shown
    int notFoundAnswer = CSwitchModeDontAskDlg2::kCancel;

private:
    std::filesystem::path m_dir;
    CMessageBox::Responder m_previous;
    int m_boxes = 0;
};

TEST_F(PageViewLinks, AParticipantWithoutTheRightToAnnotateFollowsLinksAndChangesNothing)
{
    // A link is no annotation: the selector's click on a link mark follows it as anyone's does,
    // and the page keeps its objects, unselected; where it leads nowhere, nothing is offered to
    // edit.
    doc.AppendNewPage();
    // Page links name the page by its id, whereas GetCurrentPageNumber reports its position
    // counted from 1. The test needs both: the id for the link, 2 for the result.
    const int second = doc.GetPageByNumber(2)->GetPageId();
    doc.GoToPage(0, false, false, false);
    doc.inMeeting = true;
    doc.canAnnotate = false;
    view->SelectTool(CWB2View::kSelector);
    bool editOffered = true;
    // This replaces the fixture's runner but must still count in notFound, because ClickOnLinkMark
    // watches that number. It answers Edit/Remove although the button should be disabled, so the
    // checks below also show that such an answer changes nothing.
    view->SetNotFoundDialogRunner([&](CSwitchModeDontAskDlg2& dialog) {
        ++notFound;
        editOffered = dialog.EditRemoveButton()->isEnabled();
        return int(CSwitchModeDontAskDlg2::kEditRemove);
    });
    // Kept now because the last link moves the view to the other page, after which Page() would no
    // longer return the one to check.
    CPage* first = Page();

    ASSERT_TRUE(ClickOnLinkMark(u"http://example.org/plan"));
    EXPECT_EQ(opened, std::vector<std::string> { "http://example.org/plan" });
    ASSERT_TRUE(ClickOnLinkMark(u"gotopage://99999"));
    EXPECT_EQ(notFound, 1);
    EXPECT_FALSE(editOffered);
    ASSERT_TRUE(ClickOnLinkMark(CString(u"gotopage://") + CString::FromUtf8(std::to_string(second))));
    EXPECT_EQ(doc.GetCurrentPageNumber(), 2);
    // The three boxes that the three ClickOnLinkMark calls added. The last was placed before its
    // link changed the page, so it is counted here too.
    EXPECT_EQ(first->GetObjectCount(), 3);
    EXPECT_TRUE(first->GetSelection().empty());
    EXPECT_TRUE(questions.empty());
}

// The steps build on each other: the first link moves to the second page, so the boxes for the web
// link and the missing page are added there.
TEST_F(PageViewLinks, PageAndWebLinksAreFollowedAndAPressBesideAMarkIsNot)
{
    // The page has no objects yet, so there is nothing to follow at this point.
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
    // A missing page is reported through the not-found dialog, not through a message box, so
    // questions stays empty and opened keeps its single web address.
    EXPECT_EQ(notFound, 1);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(PageViewLinks, AWebLinkNoProgramCanOpenSaysSo)
{
    // The desktop's own opener, where none is installed.
    view->SetExternalOpener(nullptr);
    const char* path = std::getenv("PATH");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string saved = path ? path : "";
    ::setenv("PATH", (std::filesystem::temp_directory_path() / "kavro-no-such-folder").c_str(), 1);
    // The result is only stored here. A failing ASSERT leaves the test at once, so PATH has to be
    // restored before anything is asserted, or later tests in the process would run with the
    // missing folder.
    const bool followed = PressOnLinkMark(u"https://example.org/plan");
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(followed);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
        CString(u"The link could not be opened: \"xdg-open\" is not installed (Debian's package xdg-utils provides "
                u"it).\n\nhttps://example.org/plan"));
}

TEST_F(PageViewLinks, FileLinksOpenOnlyAfterTheUserAgreesAndNeverRunPrograms)
{
    const std::string notes = File("notes.txt", false);
    const std::string script = File("run.sh", true);
    const std::string alias = Alias("alias.txt", notes);
    enum Says { kAsks, kNoPrograms, kNotFound };
    // One press for each case: the file linked to, the reply given if a question comes, whether
    // the file opens, and which of the three messages is shown.
    struct Case {
        std::string path;
        int answer;
        bool opens;
        Says says;
    } cases[] = {
        { notes, IDNO, false, kAsks },
        { notes, IDYES, true, kAsks },
        { script, IDYES, false, kNoPrograms },
        { notes + ".missing", IDYES, false, kNotFound },
        { alias, IDYES, true, kAsks },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.answer == IDYES ? " yes" : " no"));
        // The cases share one fixture, so the records are emptied before each press. Otherwise the
        // counts below would include earlier cases.
        opened.clear();
        questions.clear();
        types.clear();
        notFound = 0;
        answer = c.answer;
        ASSERT_TRUE(PressOnLinkMark(CString(u"file:///") + CString::FromUtf8(c.path.substr(1))));
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
        if (c.opens) {
            // For the alias case the expected value is still notes: the symbolic link is resolved
            // before the question, and both the question and the opener get the resolved path.
            EXPECT_EQ(opened[0], notes) << "the file itself, not a name that leads to it";
            EXPECT_NE(questions[0].ToUtf8().find(notes), std::string::npos) << "the person is asked about it";
        }
        // Every file link asks, says that programs do not open from links, or that it leads nowhere.
        EXPECT_EQ(questions.size() + notFound, 1u);
        EXPECT_EQ(notFound, c.says == kNotFound ? 1 : 0);
        // A failed EXPECT does not stop the test, so the list is checked before its first element
        // is read.
        if (c.says == kAsks && !types.empty()) {
            EXPECT_EQ(types[0] & MB_YESNO, UINT(MB_YESNO));
            EXPECT_EQ(types[0] & MB_DEFBUTTON2, UINT(MB_DEFBUTTON2)) << "No answers a stray Enter";
        }
        if (c.says == kNoPrograms && !questions.empty()) {
            EXPECT_NE(questions[0].view().find(u"Programs are not opened from links."), std::u16string_view::npos);
            // The box has no Yes button, so the IDYES set for this case cannot turn the refusal
            // into consent.
            EXPECT_EQ(types[0] & MB_YESNO, 0u);
        }
    }
}

// A link whose name is pointed at another file while the person is asked opens the file that
// was checked and asked about, never the one the name leads to by then.
TEST_F(PageViewLinks, AFileLinkRepointedWhileThePersonIsAskedOpensTheFileThatWasChecked)
{
    const std::string notes = File("notes.txt", false);
    const std::string script = File("tool", true);
    const std::string alias = Alias("minutes.txt", notes);
    // The responder runs while the question is open, which is the moment between checking the file
    // and opening it. It swaps the link to an executable and then agrees, so a view that resolved
    // the name again would open the wrong file.
    const auto previous = CMessageBox::SetResponder([&](const CString& text, UINT) {
        questions.push_back(text);
        Alias("minutes.txt", script);
        return IDYES;
    });
    ASSERT_TRUE(PressOnLinkMark(CString(u"file://") + CString::FromUtf8(alias)));
    // Puts the fixture's responder back before the assertions, since a failing one returns early
    // and this lambda refers to local variables of the test.
    CMessageBox::SetResponder(previous);
    ASSERT_EQ(questions.size(), 1u);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], notes);
}

// A file link opens only a file that nobody but the person (or the system) could change or put
// another file in place of between the check and the opening: not one in a folder others may
// write, nor below such a folder, nor one others may write to. A shared folder with the sticky
// bit (as /tmp) keeps the person's own files the person's.
TEST_F(PageViewLinks, AFileSomeoneElseCouldChangeOrReplaceIsNotOpenedFromALink)
{
    using std::filesystem::perms;
    // The mode is set after writing because the umask would otherwise limit it: 0666 would usually
    // end up as 0644, and the case of a file anyone may write would test nothing.
    const auto fileIn = [](const std::filesystem::path& folder, perms mode) {
        const std::filesystem::path path = folder / "worksheet.txt";
        std::ofstream(path) << "notes\n";
        std::filesystem::permissions(path, mode);
        return path.string();
    };
    struct Case {
        const char* what;
        std::string path;
        bool opens;
    } const cases[] = {
        { "in the person's own folder", fileIn(Folder("own", perms(0755)), perms(0644)), true },
        { "in a folder anyone may write", fileIn(Folder("open", perms(0777)), perms(0644)), false },
        { "below a folder anyone may write", fileIn(Folder("open2/inner", perms(0755)), perms(0644)), false },
        { "in a shared folder with the sticky bit", fileIn(Folder("sticky", perms(01777)), perms(0644)), true },
        { "that anyone may write", fileIn(Folder("own2", perms(0755)), perms(0666)), false },
    };
    // Creating open2/inner also created open2, with default permissions. Only now is the parent
    // opened to everybody, while inner stays at 0755 and the file at 0644, so the refusal can come
    // only from the folder above.
    Folder("open2", perms(0777));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        questions.clear();
        types.clear();
        notFound = 0;
        // Yes is given in each case, so a file that stays closed was refused by the view and not
        // by the person.
        answer = IDYES;
        ASSERT_TRUE(PressOnLinkMark(CString(u"file://") + CString::FromUtf8(c.path)));
        EXPECT_EQ(notFound, 0);
        // One message either way: a question before opening, or a notice explaining the refusal.
        // The file exists in all cases, so the not-found dialog must stay away.
        ASSERT_EQ(questions.size(), 1u);
        if (c.opens) {
            EXPECT_EQ(opened, std::vector<std::string> { c.path });
            EXPECT_EQ(types[0] & MB_YESNO, UINT(MB_YESNO)) << "asked first";
            continue;
        }
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(types[0] & MB_YESNO, 0u) << "told, not asked";
        EXPECT_NE(questions[0].view().find(u"could change or replace"), std::u16string_view::npos)
            << questions[0].ToUtf8();
        EXPECT_NE(questions[0].ToUtf8().find(c.path), std::string::npos) << "the file is named";
    }
}

// A link that leads nowhere offers to edit or remove it: Edit/Remove makes the linked object (or
// its whole group) the only selection and opens the link dialog on its link; Cancel changes nothing.
TEST_F(PageViewLinks, ALinkThatLeadsNowhereCanBeEditedOrRemovedFromTheMessage)
{
    // Four runs: a single object and a group, each with Cancel and with Edit/Remove. The page is
    // rebuilt for each, since a run may change the link and the selection.
    for (const bool grouped : { false, true }) {
        for (const int reply : { int(CSwitchModeDontAskDlg2::kCancel), int(CSwitchModeDontAskDlg2::kEditRemove) }) {
            SCOPED_TRACE(std::string(grouped ? "group" : "object")
                + (reply == CSwitchModeDontAskDlg2::kCancel ? " cancel" : " edit"));
            // The selection is emptied and the view brought in line with it before the objects are
            // deleted, so that neither still refers to them.
            Page()->ClearSelection(false);
            view->RebuildSelection();
            std::vector<uint32_t> ids;
            // The ids are collected first, because deleting while walking the list would shift the
            // entries still to be visited.
            for (INT_PTR i = 0; i < Page()->GetObjects().GetSize(); ++i)
                ids.push_back(static_cast<CWBObject*>(Page()->GetObjects().GetAt(i))->GetObjectId());
            Page()->DeleteObjects(int(ids.size()), ids.data(), false);
            // Lies outside the area pressed below, which ends at 370 by 320, so the sweep cannot
            // touch it. It is there to show whether the earlier selection is kept or replaced.
            auto* other = new CWBMouseStroke(doc.NewObjectId(), 12, 0x00FF00, 500, 500);
            other->AddPoint(600, 560);
            auto* a = new CWBMouseStroke(doc.NewObjectId(), 12, 0x0000FF, 150, 150);
            a->AddPoint(250, 200);
            auto* b = new CWBMouseStroke(doc.NewObjectId(), 12, 0x0000FF, 260, 210);
            b->AddPoint(350, 250);
            for (CWBObject* object :
                { static_cast<CWBObject*>(other), static_cast<CWBObject*>(a), static_cast<CWBObject*>(b) })
                Page()->AddObject(object, false, 0, -1);
            const CString gone(u"gotopage://99999");
            int32_t group = 0;
            if (grouped) {
                Page()->GroupObjectSet({ a, b });
                // The group's id is read from one of its members. The link then belongs to the
                // group and not to either stroke, so it is set and later read by this id.
                group = a->GetGroupId();
                Page()->SetGroupHyperlink(group, gone, false);
            } else {
                ASSERT_TRUE(Page()->SetObjectHyperlink(a, gone, false));
            }
            // Something else was selected before.
            Page()->AddToSelection(other, false);
            view->RebuildSelection();

            int dialogs = 0;
            CString preset;
            // Stands in for the person: notes the link the dialog was opened with, presses Remove,
            // and returns true to accept the change.
            view->SetLinkDialogRunner([&](CAddTextHyperlinkDlg& dialog) {
                ++dialogs;
                preset = dialog.GetLink();
                dialog.findChild<QAbstractButton*>(QStringLiteral("IDC_REMOVE_HYPERLINK"))->click();
                return true;
            });
            notFound = 0;
            notFoundAnswer = reply;
            ASSERT_TRUE(PressAround(CRect(130, 130, 370, 320)));
            EXPECT_EQ(notFound, 1);
            // Read from where the link was set: the group map for a group, the object itself
            // otherwise.
            const CString now = grouped ? Page()->GetGroupMap().GetGroupText(group) : a->GetHyperlink();
            if (reply == CSwitchModeDontAskDlg2::kCancel) {
                EXPECT_EQ(dialogs, 0);
                EXPECT_EQ(now, gone);
                // Cancel leaves the earlier selection alone, although the press landed on another
                // object.
                EXPECT_EQ(Page()->GetSelection(), std::vector<CWBObject*> { other });
                continue;
            }
            EXPECT_EQ(dialogs, 1);
            EXPECT_EQ(preset, gone);
            EXPECT_TRUE(now.IsEmpty()) << "removed";
            const std::vector<CWBObject*> expected
                = grouped ? std::vector<CWBObject*> { a, b } : std::vector<CWBObject*> { a };
            // The comparison includes the order, so for a group a must come before b, and the
            // stroke selected earlier must be gone.
            EXPECT_EQ(Page()->GetSelection(), expected);
        }
    }
    // The runner refers to variables of the loop body, which no longer exist, so the view must not
    // keep it.
    view->SetLinkDialogRunner(nullptr);
}

// Hostile link texts on every kind of object and on a group, set here or by a meeting peer:
// what opens is a plain file the person was asked about, and a file that would run never opens.
TEST_F(PageViewLinks, HostileLinksOnEveryObjectKindNeverRunAndOpenOnlyWithConsent)
{
    // GDI+ must be started before the picture case creates its bitmap.
    GdiplusStartupOnce();
    const std::string notes = File("notes.txt", false);
    const std::string script = File("tool", true);
    // Not executable by its mode, so only the name can mark it as something that would run. The
    // .py file below is the same kind of case.
    const std::string launcher = File("start.desktop", false);
    const std::string shebang = File("plain.txt.py", false);
    const std::string disguised = File("report.pdf", false);
    // File made a regular file of this name, which must go before the link can be created. The
    // result has a harmless ending but leads to the launcher, so a check of the link's own name
    // would be fooled.
    std::filesystem::remove(disguised);
    std::filesystem::create_symlink(launcher, disguised);
    auto url = [](const std::string& path) { return "file://" + path; };
    struct Link {
        std::string text;
        // The expected result when the person agrees. It holds for each kind of object except the
        // text box, which may already have dropped the link when it was set.
        bool opensWithConsent; // a "yes" opens it (never an executable)
    } const links[] = {
        { url(script), false },
        { url(launcher), false },
        { url(shebang), false },
        { url(disguised), false },
        { "FILE://" + notes, true },
        { "file://localhost" + notes, true },
        { "File:" + notes, true },
        { launcher, false },
        { "javascript:alert(1)", false },
        { "data:text/html,<script>alert(1)</script>", false },
        { "smb://server/share/run.desktop", false },
        { "c:\\windows\\system32\\calc.exe", false },
        { "../" + std::filesystem::path(launcher).filename().string(), false },
        { "gotopage://99999", false },
        { std::string(5000, 'a'), false },
    };
    struct Kind {
        const char* name;
        // Builds a new object that the caller adds to the page. It is null for the group, which
        // needs two objects already on the page and is built in the loop.
        std::function<CWBObject*()> make;
    } const kinds[] = {
        { "stroke",
            [&]() -> CWBObject* {
                auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 12, 0x0000FF, 150, 150);
                stroke->AddPoint(350, 220);
                return stroke;
            } },
        { "shape",
            [&]() -> CWBObject* {
                SShapeStyle style;
                style.kind = SShapeStyle::kLine;
                style.lineWidth = 8;
                auto* shape = new CWBShape(doc.NewObjectId(), 150, 150, style);
                shape->SetStartPoint(150, 150);
                shape->SetEndPoint(350, 250);
                shape->UpdateRectFromEndpoints();
                return shape;
            } },
        { "picture",
            [&]() -> CWBObject* {
                QImage image(40, 30, QImage::Format_RGB32);
                image.fill(Qt::blue);
                CWBImageData picture;
                picture.AttachBitmap(std::make_unique<Gdiplus::Bitmap>(image, Gdiplus::PixelFormat32bppRGB), true, 0);
                return new CWBImageObject(doc.NewObjectId(), &doc, picture, RECT { 150, 150, 350, 300 }, 0, true);
            } },
        { "text box",
            [&]() -> CWBObject* {
                LOGFONTW font;
                font.lfHeight = -20;
                return new CWBText(doc.NewObjectId(), 150, 150, 150, 150, 350, 250, u"linked", 0, CWBText::kNoColour,
                    CWBText::kNoColour, font, 0);
            } },
        { "group", nullptr },
    };
    // Five kinds, two ways of setting the link and fifteen links make 150 rounds, each on an
    // emptied page so that a press can meet only the object under test.
    for (const Kind& kind : kinds) {
        for (const bool fromPeer : { false, true }) {
            for (const Link& link : links) {
                // Consent is given every time: what opens still must be a plain file, asked first.
                for (const int reply : { IDYES }) {
                    SCOPED_TRACE(std::string(kind.name) + (fromPeer ? " from a peer: " : ": ") + link.text.substr(0, 60)
                        + (reply == IDYES ? " (yes)" : " (no)"));
                    std::vector<uint32_t> ids;
                    for (INT_PTR i = 0; i < Page()->GetObjects().GetSize(); ++i)
                        ids.push_back(static_cast<CWBObject*>(Page()->GetObjects().GetAt(i))->GetObjectId());
                    Page()->DeleteObjects(int(ids.size()), ids.data(), false);
                    CWBObject* object = nullptr;
                    int32_t group = 0;
                    if (kind.make) {
                        object = kind.make();
                        Page()->AddObject(object, false, 0, -1);
                    } else {
                        auto* a = new CWBMouseStroke(doc.NewObjectId(), 12, 0x0000FF, 150, 150);
                        a->AddPoint(250, 200);
                        auto* b = new CWBMouseStroke(doc.NewObjectId(), 12, 0x0000FF, 260, 210);
                        b->AddPoint(350, 250);
                        Page()->AddObject(a, false, 0, -1);
                        Page()->AddObject(b, false, 0, -1);
                        Page()->GroupObjectSet({ a, b });
                        group = a->GetGroupId();
                        // A zero id would mean that no group was formed, and the link would then
                        // be set on nothing.
                        ASSERT_NE(group, 0);
                    }
                    const CString text = CString::FromUtf8(link.text);
                    if (fromPeer) {
                        // Goes through the same bytes a meeting peer would send: the message is
                        // built, then applied to the page as a received record. It thus bypasses
                        // the setters used for a link set here.
                        kavro::meetings::SNetMsg149 message;
                        // The field holds either an object's id or, when there is no single
                        // object, the group's id.
                        message.objectId = object ? object->GetObjectId() : uint32_t(group);
                        message.pageId = uint32_t(Page()->GetPageId());
                        message.link = text.str();
                        const std::vector<uint8_t> bytes = message.Build();
                        ASSERT_TRUE(SReceivedRecords::ApplyPageChange(*Page(), bytes));
                    } else if (object) {
                        ASSERT_TRUE(Page()->SetObjectHyperlink(object, text, false));
                    } else {
                        Page()->SetGroupHyperlink(group, text, false);
                    }
                    opened.clear();
                    questions.clear();
                    answer = reply;
                    // The result is ignored because many of these links are not followed at all.
                    // What counts is what reached the opener.
                    PressAround(CRect(130, 130, 370, 320));
                    // A text box keeps only links of the known forms, exactly spelled.
                    const bool kept = std::string(kind.name) != "text box" || !NormalizeHyperlink(text).IsEmpty();
                    // At most one file opens. For example File: followed by the path opens from a
                    // stroke, but from a text box only if NormalizeHyperlink returns something for
                    // that spelling.
                    EXPECT_EQ(opened.size(), reply == IDYES && link.opensWithConsent && kept ? 1u : 0u);
                    for (const std::string& target : opened)
                        EXPECT_EQ(target, notes);
                    if (!opened.empty()) {
                        EXPECT_EQ(questions.size(), 1u) << "asked first";
                    }
                }
            }
        }
    }
}

TEST(HyperlinkTarget, WebMailAndPageLinksOpenAtOnceAndOtherTextsAreFilesOrUnknown)
{
    using EKind = SHyperlinkTarget::EKind;
    // The target is what would be handed on, after clean-up: outer spaces go, scheme and host
    // become lower case, and a space in the path becomes %20. In a mail link the field names are
    // decoded before they are judged, so %73ubject is kept as subject while %61ttachment is
    // dropped.
    struct Case {
        const char16_t* text;
        EKind kind;
        const char* target;
    } const cases[] = {
        { u"http://example.org/plan", EKind::kWeb, "http://example.org/plan" },
        { u"  HTTPS://Example.org/a b", EKind::kWeb, "https://example.org/a%20b" },
        { u"www.example.org", EKind::kWeb, "http://www.example.org" },
        { u"mailto:team@example.org", EKind::kWeb, "mailto:team@example.org" },
        // Only the addressees, the subject and the text go to the mail program.
        { u"mailto:team@example.org?subject=Plan&attach=/home/jo/.ssh/id_rsa&Body=See%20you&cc=x@example.com"
          u"&bcc=y@example.com&X-Mailer=z&%61ttachment=a",
            EKind::kWeb, "mailto:team@example.org?subject=Plan&Body=See%20you" },
        { u"mailto:team@example.org?attach=%2Fetc%2Fshadow#x", EKind::kWeb, "mailto:team@example.org" },
        { u"mailto:a@example.org?To=b@example.org&%73ubject=Hi", EKind::kWeb,
            "mailto:a@example.org?To=b@example.org&subject=Hi" },
        { u"gotopage://17", EKind::kPage, "" },
        { u"GoToPage://17", EKind::kPage, "" },
        { u"file:///home/a%20b.txt", EKind::kFile, "/home/a b.txt" },
        { u"file:////home/x.txt", EKind::kFile, "/home/x.txt" },
        { u"file://LocalHost/home/x.txt", EKind::kFile, "/home/x.txt" },
        { u"/home/x.txt", EKind::kFile, "/home/x.txt" },
        { u"file://elsewhere/home/x.txt", EKind::kOther, "file://elsewhere/home/x.txt" },
        { u"ftp://example.org/notes.txt", EKind::kOther, "ftp://example.org/notes.txt" },
        { u"ftp://example.org/setup.EXE", EKind::kNone, "" },
        { u"JavaScript:alert(1)", EKind::kNone, "" },
        { u"notes.txt", EKind::kNone, "" },
        { u"http://example.org/\nfile:///etc/passwd", EKind::kNone, "" },
        { u"", EKind::kNone, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        const SHyperlinkTarget target = ClassifyHyperlink(CString(c.text));
        EXPECT_EQ(target.kind, c.kind);
        // Page links carry a number instead of a target text. Both page cases use 17, so one
        // comparison serves them. For kNone only the kind is compared.
        if (c.kind == EKind::kPage) {
            EXPECT_EQ(target.pageId, 17);
        } else if (c.kind != EKind::kNone) {
            EXPECT_EQ(target.target, c.target);
        }
    }
}

TEST(HyperlinkTarget, FileLinksGoToPeersBlankInAnySpelling)
{
    // The scheme is found in upper or lower case, after a leading space and even in the middle of
    // a text, as in the last entry.
    for (const char16_t* link :
        { u"file:///home/a.txt", u" FILE:/home/a.txt", u"File://localhost/a", u"see file:///x" })
        EXPECT_TRUE(IsFileUrl(CString(link))) << CString(link).ToUtf8();
    // The last entry contains the letters file: but as the end of a longer word, so a plain search
    // for them would wrongly match.
    for (const char16_t* link : { u"http://example.org/file", u"gotopage://3", u"profile:x" })
        EXPECT_FALSE(IsFileUrl(CString(link))) << CString(link).ToUtf8();
}

} // namespace
