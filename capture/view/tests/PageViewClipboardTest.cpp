// Copy, cut, paste and duplicate of the page view through the system clipboard, and files
// dropped on the view.
#include "ViewTestSupport.h"

#include "capture/document/ClipboardPayload.h"
#include "capture/document/ImportDialogs.h"
#include "capture/model/WBImageObject.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBText.h"
#include "capture/resources/Resource.h"
#include "capture/richtext/WBEdit.h"
#include "platform/base/QtString.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/MenuTable.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace view_test;
using namespace tavrin_res;

namespace {

// Drives copy, cut, paste, duplicate and file drops through the page view, then checks the page,
// the selection and the system clipboard. Strokes are put on the page directly and selected, a
// command is sent to the view, and the clipboard is read back or filled with pictures, file URLs,
// text or broken bytes for a paste. The clipboard and the view's clipboard writer are shared by
// the whole process, so the fixture clears the first before a test and resets the second after it.
// Files to paste or drop live in a temporary folder removed with the test.
constexpr UINT kCmdDuplicate = 1979;

class PageViewClipboard : public ::testing::Test, public ViewFixture {
protected:
    PageViewClipboard()
    {
        // The clipboard outlives a test, so what an earlier one left there could otherwise be
        // pasted here.
        QGuiApplication::clipboard()->clear();
        // mkdtemp replaces the six X in place, so the pattern has to be a writable string. A
        // folder of its own lets each test reuse plain file names.
        std::string pattern = (std::filesystem::temp_directory_path() / "kavro-clip-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            dir = pattern;
    }
    ~PageViewClipboard() override
    {
        // The writer is static. A test that installs a refusing one can leave early at a failed
        // ASSERT, and later copies would then be refused too.
        CWB2View::SetClipboardWriter(nullptr);
        std::filesystem::remove_all(dir);
    }

    // Puts a stroke of two points straight on the page, without mouse input. The lock is set
    // before the stroke is added, and nothing here deletes the stroke afterwards.
    CWBMouseStroke* AddStroke(int x1, int y1, int x2, int y2, bool locked = false)
    {
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 6, 0x0000FF, x1, y1);
        stroke->AddPoint(x2, y2);
        stroke->SetLocked(locked);
        Page()->AddObject(stroke, false, 0, -1);
        return stroke;
    }
    // Replaces the page's selection, then has the view rebuild its own from it. The rebuild comes
    // last because the page is changed here without the view taking part.
    void Select(std::initializer_list<CWBObject*> objects)
    {
        Page()->ClearSelection(false);
        for (CWBObject* object : objects)
            Page()->AddToSelection(object, false);
        view->RebuildSelection();
    }
    // The data belongs to the clipboard and may go stale when its contents change, so it is
    // fetched anew for each check.
    static const QMimeData* Held() { return QGuiApplication::clipboard()->mimeData(); }
    static QString Private() { return ToQString(CClipboardPayload::FormatName()); }
    // Asks for the command's state without running it. The probe starts disabled, so a command
    // that no handler answers counts as off.
    bool Enabled(UINT id)
    {
        struct CProbe : CCmdUI {
            using CCmdUI::CCmdUI;
            void Enable(BOOL on) override { enabled = on; }
            bool enabled = false;
        } probe(id);
        view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
        return probe.enabled;
    }
    std::string File(const std::string& name, const QByteArray& bytes)
    {
        const std::string path = (dir / name).string();
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before its path is returned.
        std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
        return path;
    }
    std::string Picture(const std::string& name)
    {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::green);
        const std::string path = (dir / name).string();
        image.save(QString::fromStdString(path), "PNG");
        return path;
    }
    // A drop of the files at a client point, as a file manager sends it.
    void Drop(const std::vector<std::string>& paths, QPoint at)
    {
        // The events only point to this data and sendEvent delivers before it returns, so a local
        // object lives long enough for both.
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        data.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->GetWidget(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->GetWidget(), &drop);
        // The files are placed once the drop is over.
        QCoreApplication::processEvents();
    }

    std::filesystem::path dir;
};

TEST_F(PageViewClipboard, CopiedObjectsComeBackFromTheClipboardAsANewSelection)
{
    CWBObject* a = AddStroke(100, 100, 300, 200);
    CWBObject* locked = AddStroke(400, 400, 500, 500, true);
    Select({ a, locked });
    EXPECT_TRUE(Enabled(ID_EDIT_COPY));
    ASSERT_TRUE(view->ExecuteCommand(ID_EDIT_COPY));

    ASSERT_TRUE(Held()->hasFormat(Private()));
    // The span below only views these bytes, so they are kept in a local that outlives the read.
    const QByteArray clip = Held()->data(Private());
    const auto read = CClipboardPayload::Read(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(clip.constData()), static_cast<size_t>(clip.size())));
    ASSERT_TRUE(read);
    EXPECT_EQ(1u, read->objects.size()) << "the locked object stays out of the clip";
    // The picture shows both, one pixel per page unit.
    ASSERT_TRUE(Held()->hasImage());
    const QImage picture = qvariant_cast<QImage>(Held()->imageData());
    // The union also covers the gap between the strokes, which end at 300 and start at 400. A
    // picture of the unlocked stroke alone would be smaller.
    const CRect both = a->GetBoundingRect() | locked->GetBoundingRect();
    EXPECT_EQ(QSize(both.Width(), both.Height()), picture.size());

    EXPECT_TRUE(Enabled(ID_EDIT_PASTE));
    ASSERT_TRUE(view->ExecuteCommand(ID_EDIT_PASTE));
    // Two originals and one copy; four would mean that the locked stroke had been pasted as well.
    ASSERT_EQ(3, Page()->GetObjectCount());
    CWBObject* pasted = Page()->GetObjects().GetAt(2);
    EXPECT_NE(a->GetObjectId(), pasted->GetObjectId());
    ASSERT_EQ(1u, Page()->GetSelection().size());
    EXPECT_EQ(pasted, Page()->GetSelection()[0]);
    // The view's boxes must follow the pasted selection without the test calling RebuildSelection.
    EXPECT_EQ(1, view->GetSelectionManager().GetBoxCount());

    // Without the right to annotate nothing is pasted and Paste is off.
    doc.canAnnotate = false;
    EXPECT_FALSE(Enabled(ID_EDIT_PASTE));
    // Called directly, past the command's state, to check that the paste itself refuses. The clip
    // is still on the clipboard, so only the right has changed.
    view->PasteFromClipboard(true, true);
    EXPECT_EQ(3, Page()->GetObjectCount());
}

TEST_F(PageViewClipboard, TheCopiedPictureOfAHugeSelectionIsCappedOnItsLongSide)
{
    // The stroke is 40000 units wide and about 200 high. At one pixel per unit the picture would
    // be 40000 pixels wide, so the width is the side that meets the limit.
    Select({ AddStroke(-20000, 100, 20000, 300) });
    ASSERT_TRUE(view->CopySelectionToClipboard());
    const QImage picture = qvariant_cast<QImage>(Held()->imageData());
    EXPECT_EQ(CWB2View::kMaxClipboardPictureSide, std::max(picture.width(), picture.height()));
}

TEST_F(PageViewClipboard, DuplicateLeavesTheClipboardAsTheUserLeftIt)
{
    CWBObject* a = AddStroke(100, 100, 300, 200);
    Select({ a });
    QGuiApplication::clipboard()->setText("keep me");
    ASSERT_TRUE(Enabled(kCmdDuplicate));
    ASSERT_TRUE(view->ExecuteCommand(kCmdDuplicate));
    ASSERT_EQ(2, Page()->GetObjectCount());
    // The copy lies 15 units to the right and below: a left edge at 100 comes out at 115.
    EXPECT_EQ(a->GetRect() + CPoint(15, 15), Page()->GetObjects().GetAt(1)->GetRect());
    EXPECT_EQ(Page()->GetObjects().GetAt(1), Page()->GetSelection().at(0));
    EXPECT_EQ(QString("keep me"), QGuiApplication::clipboard()->text());
    // A duplicate made by way of the clipboard would leave the private format behind.
    EXPECT_FALSE(Held()->hasFormat(Private()));
}

TEST_F(PageViewClipboard, CutDeletesOnlyWhatReachedTheClipboard)
{
    CWBObject* a = AddStroke(100, 100, 300, 200);
    CWBObject* locked = AddStroke(400, 400, 500, 500, true);
    Select({ a, locked });
    // Returning false plays a clipboard that refuses the data. It stays in force until the writer
    // is set back to null.
    CWB2View::SetClipboardWriter([](std::unique_ptr<QMimeData>) { return false; });
    ASSERT_TRUE(Enabled(ID_EDIT_CUT));
    view->ExecuteCommand(ID_EDIT_CUT);
    EXPECT_EQ(2, Page()->GetObjectCount()) << "a refused copy deletes nothing";

    CWB2View::SetClipboardWriter(nullptr);
    view->ExecuteCommand(ID_EDIT_CUT);
    ASSERT_EQ(1, Page()->GetObjectCount());
    EXPECT_EQ(locked, Page()->GetObjects().GetAt(0));
    ASSERT_TRUE(view->ExecuteCommand(ID_EDIT_PASTE));
    // The locked stroke, which the cut left alone, plus the cut one, which did reach the
    // clipboard.
    EXPECT_EQ(2, Page()->GetObjectCount());
}

TEST_F(PageViewClipboard, ForeignBytesUnderThePrivateFormatPasteNothing)
{
    // The length of 10 is given because the first byte is zero: without it QByteArray would stop
    // there and be empty.
    for (const QByteArray& bytes : { QByteArray("\x00\x00\x00\x80\x00\x00\x00\x80\xff\xff", 10),
             QByteArray(4096, '\xff'), QByteArray("nonsense") }) {
        // setMimeData takes ownership, so each round needs a new object and nothing deletes it
        // here.
        auto* data = new QMimeData;
        data->setData(Private(), bytes);
        QGuiApplication::clipboard()->setMimeData(data);
        view->ExecuteCommand(ID_EDIT_PASTE);
        EXPECT_EQ(0, Page()->GetObjectCount());
    }
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(PageViewClipboard, AClipboardPictureAndCopiedFilesArePastedAsPicturesThatBecomeTheSelection)
{
    QImage image(30, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    view->ExecuteCommand(ID_EDIT_PASTE);
    ASSERT_EQ(1, Page()->GetObjectCount());
    ASSERT_NE(nullptr, dynamic_cast<CWBImageObject*>(Page()->GetObjects().GetAt(0)));
    // One pixel becomes one page unit.
    EXPECT_EQ(30, Page()->GetObjects().GetAt(0)->GetRect().Width());
    EXPECT_EQ(Page()->GetSelection(), std::vector<CWBObject*> { Page()->GetObjects().GetAt(0) });
    EXPECT_EQ(CWB2View::kSelector, view->GetTool());

    auto* files = new QMimeData;
    files->setUrls({ QUrl::fromLocalFile(QString::fromStdString(Picture("a.png"))),
        QUrl::fromLocalFile(QString::fromStdString(Picture("b.png"))) });
    // The names are offered as text too, and the URLs have to win: one text box would make the
    // count 2 instead of 3.
    files->setText("a.png b.png");
    QGuiApplication::clipboard()->setMimeData(files);
    view->ExecuteCommand(ID_EDIT_PASTE);
    ASSERT_EQ(3, Page()->GetObjectCount());
    EXPECT_EQ(Page()->GetSelection(),
        (std::vector<CWBObject*> { Page()->GetObjects().GetAt(1), Page()->GetObjects().GetAt(2) }));
}

TEST_F(PageViewClipboard, DroppedFilesOfEachKind)
{
    // Documents need the import's page choice; without dialogs the import is cancelled.
    IImportDialogs::Install(nullptr);
    const std::string picture = Picture("drop.png");
    const struct {
        const char* name;
        std::vector<std::string> paths;
        int added;
    } cases[] = {
        { "a picture", { picture }, 1 },
        { "two pictures", { picture, Picture("second.png") }, 2 },
        { "a text file", { File("notes.txt", "plain words") }, 0 },
        { "an unknown file", { File("data.bin", QByteArray(64, '\x07')) }, 0 },
        { "a document, import cancelled", { File("other.qsa", "not really a document") }, 0 },
    };
    // Objects stay on the page from case to case, so each count is compared with the one before
    // it. The single picture must come first, as object 0 is checked for its place below, and the
    // total is 1 + 2 = 3.
    for (const auto& c : cases) {
        const int before = Page()->GetObjectCount();
        Drop(c.paths, QPoint(404, 304));
        EXPECT_EQ(before + c.added, Page()->GetObjectCount()) << c.name;
    }
    // Pictures land centred at the drop point: (404, 304) in the window is (500, 375) on the page.
    EXPECT_EQ(CPoint(500, 375), Page()->GetObjects().GetAt(0)->GetRect().CenterPoint());

    // Without the right to annotate a drop places nothing.
    doc.canAnnotate = false;
    // The same picture was accepted in the first case, so the file cannot be why it is refused
    // now.
    Drop({ picture }, QPoint(100, 100));
    EXPECT_EQ(3, Page()->GetObjectCount());
}

TEST_F(PageViewClipboard, PastedTextBecomesASelectedTextBoxInTheMiddleOfTheView)
{
    QGuiApplication::clipboard()->setText("A pasted line of words");
    view->ExecuteCommand(ID_EDIT_PASTE);
    ASSERT_EQ(1, Page()->GetObjectCount());
    const auto* box = dynamic_cast<const CWBText*>(Page()->GetObjects().GetAt(0));
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(1u, Page()->GetSelection().size());
    EXPECT_EQ(CWB2View::kSelector, view->GetTool());
    const CPoint centre = box->GetRect().CenterPoint();
    EXPECT_NEAR(500, centre.x, 2);
    EXPECT_NEAR(375, centre.y, 2);
    EXPECT_GT(box->GetRect().Width(), box->GetRect().Height()) << "one line, not a column";
}

TEST_F(PageViewClipboard, WhileATextBoxIsEditedTheCommandsActOnItsText)
{
    view->SelectTool(CWB2View::kText);
    view->OpenTextEditor(0, 200, 200);
    CWBEdit* editor = view->GetActiveTextEditor();
    ASSERT_NE(nullptr, editor);
    editor->SetTextEx(u"hello world");
    editor->SetSel(0, 5);
    ASSERT_TRUE(Enabled(ID_EDIT_COPY));
    view->ExecuteCommand(ID_EDIT_COPY);
    EXPECT_EQ(QString("hello"), QGuiApplication::clipboard()->text());
    // Cutting the selected "hello" leaves " world"; with the caret moved to the end, the paste
    // gives " worldhello".
    view->ExecuteCommand(ID_EDIT_CUT);
    editor->SetSel(editor->GetTextLength(), editor->GetTextLength());
    view->ExecuteCommand(ID_EDIT_PASTE);
    EXPECT_EQ(u" worldhello", editor->GetTextRange(0, editor->GetTextLength()));
    editor->SetSel(0, 0);
    EXPECT_FALSE(Enabled(ID_EDIT_DELETE)) << "nothing selected in the editor";
    EXPECT_FALSE(Enabled(kCmdDuplicate));
}

TEST_F(PageViewClipboard, TheTextBoxMenuDeletesTheSelectedText)
{
    view->SelectTool(CWB2View::kText);
    view->OpenTextEditor(0, 200, 200);
    CWBEdit* editor = view->GetActiveTextEditor();
    ASSERT_NE(nullptr, editor);
    editor->SetTextEx(u"hello world");
    // The first six characters are "hello " with its space, so deleting them leaves "world".
    editor->SetSel(0, 6);
    std::unique_ptr<QMenu> menu = view->CreateContextMenu();
    QAction* item = nullptr;
    // Looks at the top level of the menu and not into submenus.
    for (QAction* action : menu->actions())
        if (CommandIdOf(action) == 2064)
            item = action;
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(item->text(), QStringLiteral("&Delete"));
    EXPECT_TRUE(item->isEnabled());
    // A chosen item reaches the view as its command.
    view->ExecuteCommand(CommandIdOf(item));
    EXPECT_EQ(u"world", editor->GetTextRange(0, editor->GetTextLength()));
}

} // namespace
