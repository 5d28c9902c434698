#pragma once
// CViewClipboard: the page view's copy, cut, paste, duplicate and delete of page objects
// through the system clipboard, and the files dropped on the view. Objects travel in the
// private format (the document's clip) together with a picture of them; text, pictures and
// file lists from other programs are pasted as new objects. While a text box is edited the
// commands act on the editor's text. It works on the view's public side alone.

#include "platform/base/Rect.h"
#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

#include <functional>
#include <memory>
#include <vector>

class CCmdUI;
class CPage;
class CWB2View;
class IViewClipboardDocument;
class QImage;
class QMimeData;

class CViewClipboard {
public:
    // The long side of the picture that goes with copied objects, in pixels.
    static constexpr int kMaxPictureSide = 4096;
    // Where copies go: the system clipboard, unless tests hand in their own (null: the system's).
    using Writer = std::function<bool(std::unique_ptr<QMimeData>)>;
    static void SetWriter(Writer writer);
    // How the view takes a command and its enabling rule into its command table.
    using CommandMapper = std::function<void(UINT id, std::function<void()> run, std::function<void(CCmdUI*)> update)>;

    explicit CViewClipboard(CWB2View& view);
    CViewClipboard(const CViewClipboard&) = delete;
    CViewClipboard& operator=(const CViewClipboard&) = delete;
    // The document the view shows (null: none yet, and the commands do nothing).
    void SetDocument(IViewClipboardDocument* doc) { m_doc = doc; }

    void MapCommands(const CommandMapper& map);
    // Lets the view's window take files dragged onto it.
    void InstallDropTarget();

    // The selected objects' clip and picture; true only when the clip really reached the
    // clipboard (so nothing unlocked selected, or a clipboard that refused it, gives false).
    bool CopySelection();
    // A picture of a client rectangle of the page as the view shows it.
    bool CopyArea(const CRect& client);
    // Pastes what the clipboard offers: objects of the private format, files, text or a picture.
    void Paste(bool clearSelection, bool placeInView);
    bool PasteText(const CString& text);
    bool CanPaste() const;
    // Files dropped at a client point (atCursor) or onto the page's middle.
    bool InsertDroppedFiles(const std::vector<CString>& paths, bool atCursor, POINT client);

private:
    // The editor's text to the clipboard; false when no text box is edited.
    bool CopyEditorText();
    // The clipboard's text into the editor; false when no text box is edited.
    bool PasteIntoEditor();
    void OnCopy();
    void OnCut();
    void DuplicateSelection();
    void DeleteSelectedObjects();
    QImage RenderSelectionPicture(CPage* page) const;
    // The part of the page the view shows, in page units.
    RECT VisiblePageRect() const;
    IViewClipboardDocument* Doc() const { return m_doc; }

    CWB2View& m_view;
    IViewClipboardDocument* m_doc = nullptr;
};
