// The page view's clipboard: copy, cut, paste, duplicate and delete of page objects, and files
// dropped on the view.

#include "capture/view/ViewClipboard.h"

#include "capture/document/ClipboardPayload.h"
#include "capture/document/CurrentPageEdits.h"
#include "capture/document/DocumentClipboard.h"
#include "capture/document/ViewClipboardDocument.h"
#include "capture/model/Page.h"
#include "capture/model/RichTextEngine.h"
#include "capture/model/WBText.h"
#include "capture/render/WBDCWin.h"
#include "capture/resources/Resource.h"
#include "capture/richtext/WBEdit.h"
#include "capture/view/PageRenderer.h"
#include "capture/view/TextWidthSearch.h"
#include "capture/view/WB2View.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"
#include "platform/base/QtString.h"
#include "platform/gdi/DC.h"
#include "platform/richtext/RichEditCtrl.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/MessageBox.h"

#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using namespace tavrin_res;

// The commands of this file that have no menu item of the main window.
enum : UINT {
    // In MapCommands these ids, except kCmdDuplicate, are paired with an ID_EDIT_ command and get
    // the same action and the same enabling rule.
    kCmdCutFromMenu = 2059,
    kCmdDuplicate = 1979,
    kCmdDeleteFromMenu = 2064,
    kCmdEditorCopy = 2060,
    kCmdEditorPaste = 2061,
};

QString PrivateFormat() { return ToQString(CClipboardPayload::FormatName()); }

bool WriteToSystemClipboard(std::unique_ptr<QMimeData> data)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !data)
        return false;
    const QString format = PrivateFormat();
    // Read out before the release below, because the data object belongs to the clipboard
    // afterwards. The copy is what the clipboard's content is compared with.
    const QByteArray clip = data->data(format);
    clipboard->setMimeData(data.release());
    // Only what the clipboard really holds now counts as copied.
    const QMimeData* held = clipboard->mimeData();
    // Without private bytes, as for plain text or a picture alone, it is enough that the clipboard
    // holds some data.
    return held && (clip.isEmpty() || held->data(format) == clip);
}

// The static is shared by all CViewClipboard objects of the process. It is returned by reference
// so that SetWriter can assign to it.
CViewClipboard::Writer& CurrentWriter()
{
    static CViewClipboard::Writer writer = WriteToSystemClipboard;
    return writer;
}

// The local files of a file list; empty when the list holds anything else.
std::vector<CString> LocalFiles(const QMimeData* data)
{
    std::vector<CString> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        // One address that is not local discards the paths collected so far: two local files and a
        // web address give an empty list, not two paths.
        if (!url.isLocalFile())
            return {};
        paths.push_back(FromQString(url.toLocalFile()));
    }
    return paths;
}

// Files dragged from a file manager (or a thumbnail of the gallery) onto the view.
class CViewDropTarget : public QObject {
public:
    // The widget becomes the parent, so the filter is deleted together with it.
    CViewDropTarget(QWidget* widget, CWB2View* view)
        : QObject(widget)
        , m_view(view)
    {
    }

protected:
    // Returning true ends the event here, so the widget's own handlers do not see drags and drops;
    // other events pass through.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt derives the enter and move events from QDropEvent, so one cast serves both cases.
            auto* drag = static_cast<QDropEvent*>(event);
            if (LocalFiles(drag->mimeData()).empty() || !m_view->CanAnnotate())
                drag->ignore();
            else
                drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // The mime data belongs to the event, so the paths are copied out now; the posted call
            // works on its own copy of them.
            const std::vector<CString> paths = LocalFiles(drop->mimeData());
            if (paths.empty()) {
                drop->ignore();
                return true;
            }
            const QPoint at = drop->position().toPoint();
            drop->acceptProposedAction();
            // Placed once the drop is over: an import's page question must not keep the program
            // the files came from waiting for the end of the drop.
            m_view->PostCall([view = m_view, paths, at] {
                view->InsertDroppedFiles(paths, true, POINT { at.x(), at.y() });
            });
            return true;
        }
        default:
            return false;
        }
    }

private:
    CWB2View* m_view;
};

// One unlocked object is enough: with two locked objects and one free one selected the answer is
// true. A null page gives false.
bool HasUnlockedSelected(const CPage* page)
{
    return page && std::any_of(page->GetSelection().begin(), page->GetSelection().end(), [](const CWBObject* object) {
        return !object->IsLocked();
    });
}

// The selector's last band still marks an area (its end left its start).
bool BandDrawn(const CRect& band) { return band.left != band.right || band.top != band.bottom; }

} // namespace

void CViewClipboard::SetWriter(Writer writer)
{
    // An empty writer brings back the system clipboard, so CurrentWriter always has something to
    // call.
    CurrentWriter() = writer ? std::move(writer) : Writer(WriteToSystemClipboard);
}

CViewClipboard::CViewClipboard(CWB2View& view)
    : m_view(view)
{
}

void CViewClipboard::InstallDropTarget()
{
    QWidget* widget = m_view.GetWidget();
    if (!widget)
        return;
    widget->setAcceptDrops(true);
    widget->installEventFilter(new CViewDropTarget(widget, &m_view));
}

void CViewClipboard::MapCommands(const CommandMapper& map)
{
    // While a text box is edited, the clipboard commands act on the editor's text.
    const auto editor = [this] { return m_view.GetActiveTextEditor(); };
    // Uses the editor without a null check, so it may only be called once editor() has answered
    // non-null, as the rules below do.
    const auto editorSelection = [editor](CCmdUI* ui) { ui->Enable(!editor()->GetSelText().empty()); };
    const auto selectionKind = [this] { return m_view.GetSelectionManager().GetSelectionKind(); };
    const auto cutRule = [this, editor, editorSelection, selectionKind](CCmdUI* ui) {
        if (editor())
            editorSelection(ui);
        else
            ui->Enable(selectionKind() != 0 && HasUnlockedSelected(m_view.CurrentPage()));
    };
    for (const UINT copy : { ID_EDIT_COPY, static_cast<UINT>(kCmdEditorCopy) })
        map(
            copy, [this] { OnCopy(); },
            [this, editor, editorSelection, selectionKind](CCmdUI* ui) {
                // Follows the order in which OnCopy picks its source: the editor's text, then
                // selected objects, then the area of the last band.
                const CPage* page = m_view.CurrentPage();
                if (editor())
                    editorSelection(ui);
                else if (selectionKind() == 0)
                    ui->Enable(page && BandDrawn(m_view.GetLastBand()));
                else
                    ui->Enable(HasUnlockedSelected(page));
            });
    for (const UINT cut : { ID_EDIT_CUT, static_cast<UINT>(kCmdCutFromMenu) })
        map(
            cut, [this] { OnCut(); }, cutRule);
    for (const UINT paste : { ID_EDIT_PASTE, static_cast<UINT>(kCmdEditorPaste) })
        map(
            paste,
            [this] {
                // True as soon as an editor is open, even if the clipboard had no text for it, so
                // a paste during editing does not also put objects on the page.
                if (PasteIntoEditor())
                    return;
                Paste(true, true);
                m_view.RebuildSelection();
                if (CPage* page = m_view.CurrentPage())
                    page->FlushRedraw(true, false);
            },
            [this, editor](CCmdUI* ui) {
                if (editor()) {
                    const QClipboard* clipboard = QGuiApplication::clipboard();
                    ui->Enable(clipboard && clipboard->mimeData() && clipboard->mimeData()->hasText());
                } else {
                    ui->Enable(CanPaste());
                }
            });
    map(
        kCmdDuplicate, [this] { DuplicateSelection(); },
        [this, editor, selectionKind](CCmdUI* ui) {
            // Stays off during editing, because DuplicateSelection works on page objects and has
            // no branch for the editor's text.
            ui->Enable(!editor() && selectionKind() != 0 && HasUnlockedSelected(m_view.CurrentPage()));
        });
    for (const UINT remove : { ID_EDIT_DELETE, static_cast<UINT>(kCmdDeleteFromMenu) })
        map(
            remove, [this] { DeleteSelectedObjects(); },
            [this, editor, editorSelection, selectionKind](CCmdUI* ui) {
                if (editor())
                    editorSelection(ui);
                else
                    ui->Enable(selectionKind() != 0
                        && m_view.GetSelectionManager().GetMode() != CWB2SelectionManager::kModePending
                        && HasUnlockedSelected(m_view.CurrentPage()));
            });
}

// The result tells whether an editor is open, not whether something was copied. With no text
// selected the clipboard keeps its content and the answer is still true, which stops OnCopy and
// OnCut from turning to the page's objects.
bool CViewClipboard::CopyEditorText()
{
    CWBEdit* editor = m_view.GetActiveTextEditor();
    if (!editor)
        return false;
    const std::u16string selected = editor->GetSelText();
    if (!selected.empty()) {
        auto data = std::make_unique<QMimeData>();
        data->setText(QString::fromStdU16String(selected));
        CurrentWriter()(std::move(data));
    }
    return true;
}

bool CViewClipboard::PasteIntoEditor()
{
    CWBEdit* editor = m_view.GetActiveTextEditor();
    if (!editor)
        return false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (data && data->hasText()) {
        editor->ReplaceSel(data->text().toStdU16String());
        // The inserted text may need more room than the box has, so the resize is asked for after
        // the replacement.
        editor->RequestResize();
    }
    return true;
}

// --- copy and cut

void CViewClipboard::OnCopy()
{
    if (CopyEditorText())
        return;
    // Selected objects come before the band: the band's area is copied as a picture only when no
    // object is selected.
    if (m_view.GetSelectionManager().GetSelectionKind() != 0) {
        CopySelection();
        return;
    }
    if (CRect band = m_view.GetLastBand(); BandDrawn(band)) {
        band.NormalizeRect();
        CopyArea(band);
    }
}

void CViewClipboard::OnCut()
{
    if (CopyEditorText()) {
        if (!m_view.GetActiveTextEditor()->GetSelText().empty())
            m_view.GetActiveTextEditor()->ReplaceSel(u"");
        return;
    }
    // Only a clip that really reached the clipboard may leave the page.
    if (!CopySelection() || !Doc())
        return;
    // Objects are deleted only after CopySelection has answered true; the view is reset only if
    // the page really lost something.
    if (Doc()->PageEdits().DeleteSelectionOnCurrentPage())
        m_view.OnPageContentReset();
    m_view.RebuildSelection();
}

// Puts up to two forms on the clipboard: the private bytes, from which Paste can make objects
// again, and a picture for other programs. The result is true only if the private bytes were
// written and the writer accepted the data.
bool CViewClipboard::CopySelection()
{
    CPage* page = m_view.CurrentPage();
    auto data = std::make_unique<QMimeData>();
    bool clipWritten = false;
    if (page && Doc()) {
        CMemFile file(61440);
        CArchive ar(&file, CArchive::store, 61440);
        if (Doc()->Clipboard().Write(page, ar, INT_MIN, INT_MIN)) {
            // Closed before Detach, so that bytes still in the archive's buffer reach the memory
            // file first.
            ar.Close();
            const std::vector<BYTE> bytes = file.Detach();
            data->setData(PrivateFormat(),
                QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
            clipWritten = true;
        } else {
            ar.Abort();
        }
        const QImage picture = RenderSelectionPicture(page);
        if (!picture.isNull())
            data->setImageData(picture);
    }
    // The writer is called first, so a picture still goes out when the private bytes could not be
    // made. The answer is then false, and OnCut leaves the objects on the page.
    return CurrentWriter()(std::move(data)) && clipWritten;
}

QImage CViewClipboard::RenderSelectionPicture(CPage* page) const
{
    CRect bounds;
    for (const CWBObject* object : page->GetSelection())
        bounds |= object->GetBoundingRect();
    if (bounds.IsRectEmpty())
        return QImage();
    // One pixel per page unit, brought down to kMaxPictureSide on the long side.
    const double longSide = std::max<double>(bounds.Width(), bounds.Height());
    // Shrinks but does not enlarge. If the limit were 2000, a selection of 4000 by 1000 would get
    // the scale 0.5 and a picture of 2000 by 500; one of 300 by 200 would keep its size.
    const double scale = std::min(1.0, kMaxPictureSide / longSide);
    const int width = std::max(1, static_cast<int>(std::lround(bounds.Width() * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(bounds.Height() * scale)));
    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull()) // no memory for it: the clip goes without a picture
        return picture;
    picture.fill(Qt::white);
    const CSize pageSize = m_view.CurrentPageSize();
    SPageMapping mapping;
    mapping.pageSize = pageSize;
    // The total is the whole page at this scale, and the origin is the selection's corner within
    // it, so that corner lands on pixel 0,0. For a page 1000 wide at scale 0.5 the total is 500,
    // and a left edge at 200 gives the origin 100.
    mapping.total = CSize(std::max(1, static_cast<int>(std::lround(pageSize.cx * scale))),
        std::max(1, static_cast<int>(std::lround(pageSize.cy * scale))));
    mapping.origin = CPoint(static_cast<int>(std::lround(bounds.left * mapping.total.cx / double(pageSize.cx))),
        static_cast<int>(std::lround(bounds.top * mapping.total.cy / double(pageSize.cy))));
    CDC dc;
    if (!dc.AttachImage(&picture))
        return QImage();
    mapping.Prepare(dc);
    CWBDCWin drawing(&dc);
    page->Draw(drawing, true, true, false, CPage::kDrawFlagsView | CPage::kDrawSelectedOnly, -1, false, 0, 0, false);
    return picture;
}

bool CViewClipboard::CopyArea(const CRect& client)
{
    CPage* page = m_view.CurrentPage();
    CRect area = client;
    area.NormalizeRect();
    if (!page || area.IsRectEmpty())
        return false;
    QImage picture(area.Width(), area.Height(), QImage::Format_RGB32);
    if (picture.isNull())
        return false;
    // The band's part of the page as the view shows it.
    SPageMapping mapping = m_view.CurrentMapping();
    // Moves the view's origin by the band's corner: with an origin of 100 and a band starting at
    // client pixel 40 it becomes 140, so the picture's first column shows what that client pixel
    // shows.
    mapping.origin = CPoint(mapping.origin.x + area.left, mapping.origin.y + area.top);
    CPageRenderer::RenderArea(page, picture, picture.rect(), mapping, nullptr);
    auto data = std::make_unique<QMimeData>();
    // No private bytes are added, so pasting this goes through the image branch of Paste and makes
    // a picture, not objects.
    data->setImageData(picture);
    return CurrentWriter()(std::move(data));
}

// --- paste and duplicate

bool CViewClipboard::CanPaste() const
{
    if (!m_view.CurrentPage() || !m_view.CanAnnotate())
        return false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    // Accepts the same four kinds that Paste handles. It looks only at what is offered, so an
    // image that cannot be decoded still enables the command.
    return data
        && (data->hasFormat(PrivateFormat()) || data->hasText() || data->hasImage() || !LocalFiles(data).empty());
}

RECT CViewClipboard::VisiblePageRect() const
{
    const CRect client = m_view.ToolClientRect();
    const SWBPoint topLeft = m_view.MapClientToPage(0, 0);
    const SWBPoint bottomRight
        = m_view.MapClientToPage(static_cast<float>(client.Width()), static_cast<float>(client.Height()));
    const CSize page = m_view.CurrentPageSize();
    // Both corners are clamped to the page: on a page 1000 wide, a view from -50 to 1300 gives 0
    // to 1000. If the page lies wholly outside the view, both corners fall on the same edge and
    // the rectangle is empty, which PasteText checks for.
    return RECT { std::clamp(topLeft.x, 0, static_cast<int>(page.cx)),
        std::clamp(topLeft.y, 0, static_cast<int>(page.cy)), std::clamp(bottomRight.x, 0, static_cast<int>(page.cx)),
        std::clamp(bottomRight.y, 0, static_cast<int>(page.cy)) };
}

void CViewClipboard::Paste(bool clearSelection, bool placeInView)
{
    if (!m_view.CanAnnotate() || !Doc())
        return;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data)
        return;
    // Tested first because CopySelection also adds a picture; taking that would turn copied
    // objects into an image.
    if (data->hasFormat(PrivateFormat())) {
        if (!m_view.CurrentPage())
            return;
        const QByteArray clip = data->data(PrivateFormat());
        // placeInView centres the objects in the part of the page the view shows.
        const int placed = Doc()->Clipboard().Paste(reinterpret_cast<const uint8_t*>(clip.constData()),
            static_cast<size_t>(clip.size()), nullptr, VisiblePageRect(), clearSelection, placeInView, 0, 0);
        if (placed < 0)
            MessageBeep();
        return;
    }
    // Pasted pictures become the selection, with the selector to move them, as pasted objects
    // and text do.
    CPage* page = m_view.CurrentPage();
    // New objects are recognised by their position at the end of the list: with 5 objects before
    // and 7 after, those at indexes 5 and 6 get selected.
    const int before = page ? page->GetObjectCount() : 0;
    const auto selectPasted = [&] {
        // An import can leave the view on another page. The pointers are compared before the page
        // is used again, and nothing is selected if it is no longer the one shown.
        if (!page || m_view.CurrentPage() != page || page->GetObjectCount() <= before)
            return;
        if (clearSelection)
            page->ClearSelection(false);
        for (int i = before; i < page->GetObjectCount(); ++i)
            page->AddToSelection(page->GetObjects().GetAt(i), false);
        m_view.RebuildSelection();
        if (m_view.GetCursorMode() != CWB2View::kModeSelect)
            m_view.SelectTool(CWB2View::kSelector);
    };
    // A file manager offers the names of copied files as text too: the files come first.
    if (const std::vector<CString> files = LocalFiles(data); !files.empty()) {
        Doc()->PasteFiles(files, INT_MIN, INT_MIN, -1);
        selectPasted();
        return;
    }
    if (data->hasText()) {
        // PasteText selects its own box, so selectPasted is not needed here.
        PasteText(FromQString(data->text()));
        return;
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        // The clipboard hands over decoded pixels, while InsertPictureBytes takes a byte vector;
        // the image is therefore encoded as PNG in memory.
        QByteArray png;
        QBuffer buffer(&png);
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return;
        if (Doc()->CanPlaceOnPage(-1))
            Doc()->InsertPictureBytes(std::vector<uint8_t>(png.begin(), png.end()), INT_MIN, INT_MIN, -1);
        // If the page took nothing, the object count has not grown and this does nothing.
        selectPasted();
    }
}

void CViewClipboard::DuplicateSelection()
{
    CPage* page = m_view.CurrentPage();
    if (!page || !Doc() || m_view.GetSelectionManager().GetBoxCount() == 0)
        return;
    // The copy goes from page to page in memory; what the user put on the clipboard stays.
    CMemFile file(61440);
    CArchive ar(&file, CArchive::store, 61440);
    if (!Doc()->Clipboard().Write(page, ar, INT_MIN, INT_MIN)) {
        ar.Abort();
        return;
    }
    ar.Close();
    const std::vector<BYTE> clip = file.Detach();
    // Unlike Paste, this does not ask for centring in the view.
    Doc()->Clipboard().Paste(clip.data(), clip.size(), page, VisiblePageRect(), true, false, 0, 0);
    m_view.RebuildSelection();
}

void CViewClipboard::DeleteSelectedObjects()
{
    if (CWBEdit* editor = m_view.GetActiveTextEditor()) {
        if (!editor->GetSelText().empty())
            editor->ReplaceSel(u"");
        // An open editor ends the command even with no text selected, so the delete key does not
        // remove page objects during editing.
        return;
    }
    if (Doc() && Doc()->PageEdits().DeleteSelectionOnCurrentPage())
        m_view.OnPageContentReset();
    m_view.RebuildSelection();
}

// --- dropped files

bool CViewClipboard::InsertDroppedFiles(const std::vector<CString>& paths, bool atCursor, POINT client)
{
    if (!Doc() || paths.empty())
        return false;
    // INT_MIN in both means that no position is given, as when Paste inserts files. It stays so
    // when the caller wants no position or the view has no valid mapping to convert the pointer
    // with.
    int x = INT_MIN;
    int y = INT_MIN;
    if (atCursor && m_view.CurrentMapping().IsValid()) {
        const SWBPoint at = m_view.MapClientToPage(static_cast<float>(client.x), static_cast<float>(client.y));
        x = at.x;
        y = at.y;
    }
    const bool placed = Doc()->PasteFiles(paths, x, y, m_view.GetPageId());
    m_view.RebuildSelection();
    return placed;
}

// --- text

bool CViewClipboard::PasteText(const CString& text)
{
    CPage* page = m_view.CurrentPage();
    if (!page || !Doc() || text.IsEmpty() || !Doc()->CanPlaceOnPage(-1))
        return false;
    LOGFONTW font {};
    // A negative height asks for the character height, here 16 units, without the internal
    // leading; 400 is normal weight.
    font.lfHeight = -16;
    font.lfWeight = 400;
    const std::u16string_view face = u"Arial";
    // The terminating zero comes from the zeroed structure, as the view copied here has none.
    std::copy(face.begin(), face.end(), font.lfFaceName);
    // Text is measured as the text box lays it out: in units of a page kReferenceWidth wide.
    CRichEditCtrl measure;
    measure.SetTextEx(text.view());
    measure.SetFont(font);
    const CSize needed = FindPastedTextSize(CWBText::kReferenceWidth, [&measure](int width) {
        // The search may probe width 0, so the layout gets at least 1.
        measure.SetRect(CRect(0, 0, std::max(width, 1), 1));
        LONG widest = 0;
        for (int line = 0; line < measure.GetLineCount(); ++line) {
            const long start = measure.LineIndex(line);
            const long end = start + measure.LineLength(line);
            // The difference between a line's end and start is its own length, wherever the line
            // begins.
            widest = std::max(widest, measure.PosFromChar(end).x - measure.PosFromChar(start).x);
        }
        // Returns the widest line plus 4 units, not the probed width, so the box closes around the
        // text. Even a text of empty lines gets 5 by 1.
        return CSize(std::max<LONG>(widest, 1) + 4, std::max(measure.GetContentHeight(), 1));
    });
    const CSize pageSize = m_view.CurrentPageSize();
    // One factor serves both directions, so the box keeps its proportions. If the reference width
    // were 1000 and the page 1500 wide, a measured 200 would become 300.
    const double toPage = static_cast<double>(pageSize.cx) / CWBText::kReferenceWidth;
    const int width = std::max(1, static_cast<int>(std::lround(needed.cx * toPage)));
    const int height = std::max(1, static_cast<int>(std::lround(needed.cy * toPage)));
    // Centred in the part of the page the view shows.
    const CRect visible(VisiblePageRect());
    const CPoint centre = visible.IsRectEmpty() ? CPoint(pageSize.cx / 2, pageSize.cy / 2) : visible.CenterPoint();
    STextEditResult made;
    // The far edges are the near ones plus the full size, so halving an odd size loses nothing:
    // width 5 around 100 runs from 98 to 103.
    made.rect = CRect(
        centre.x - width / 2, centre.y - height / 2, centre.x - width / 2 + width, centre.y - height / 2 + height);
    made.anchor = made.rect.TopLeft();
    made.font = font;
    made.textColour = 0;
    made.fillColour = CWBText::kNoColour;
    made.borderColour = CWBText::kNoColour;
    IRichTextEngine* engine = GetRichTextEngine();
    made.text = engine ? engine->ConvertPlainToRtf(text, font, 0) : text;
    CWBText* box = Doc()->PageEdits().AddTextObject(made);
    if (!box)
        return false;
    // The flag must match the text stored above: RTF when there was an engine to convert it, plain
    // text otherwise.
    box->SetRichText(engine != nullptr);
    page->ClearSelection(false);
    page->AddToSelection(box, true);
    m_view.RebuildSelection();
    if (m_view.GetCursorMode() != CWB2View::kModeSelect)
        m_view.SelectTool(CWB2View::kSelector);
    return true;
}
