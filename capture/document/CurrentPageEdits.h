#pragma once
// CCurrentPageEdits: the edits and commands that act on the current page for the page view, the
// selection and the menus. The page makes each edit with its undo record and, with send, tells
// the object's new state (without send the edit is a step of a drag whose last edit tells it);
// this marks the document modified. preview only asks whether the object accepts: nothing
// changes, is recorded or told. The document owns it; it sees the document through
// ICurrentPageDocument. User-interface thread only.

#include "capture/model/Page.h"
#include "platform/base/WinTypes.h"

class CWBObject;
class CWBText;
class ICurrentPageDocument;
class IHostQuestions;
struct SWBObjectProps;
struct SWBPoint;
struct STextEditResult;

class CCurrentPageEdits {
public:
    CCurrentPageEdits(ICurrentPageDocument& doc, IHostQuestions* host);
    CCurrentPageEdits(const CCurrentPageEdits&) = delete;
    CCurrentPageEdits& operator=(const CCurrentPageEdits&) = delete;

    void BeginUndoGroup();
    void EndUndoGroup();
    // Each edit is false without a current page or when the object refused.
    // 0 lock, 1 unlock, 2 flip horizontally, 3 vertically (about centre's x or y), 4 and 5 a
    // quarter turn about centre; true whenever there is a current page.
    bool ApplyObjectCommand(CWBObject* object, int command, const SWBPoint* centre, bool preview, bool send);
    bool SetObjectEndpointsOnCurrentPage(CWBObject* object, const SWBPoint& start, const SWBPoint& end,
        const SWBObjectProps* startProps, bool preview, bool send);
    bool SetTransparentColorOnCurrentPage(CWBObject* object, POINT point, bool add, bool preview, bool send);
    bool ApplyEditBarValue(CWBObject* object, int opacity, bool preview, bool send);
    bool CropObjectOnCurrentPage(CWBObject* object, const SWBPoint& offset, float widthChange, float heightChange,
        const SWBObjectProps* startProps, bool preview, bool send);
    bool ResizeObjectOnCurrentPage(CWBObject* object, const SWBPoint& offset, float widthChange, float heightChange,
        const SWBObjectProps* startProps, const SWBPoint& scale, bool preview, bool send);
    bool ScaleObjectOnCurrentPage(CWBObject* object, const SWBPoint& centre, double factor, bool allowSmall,
        const SWBObjectProps* startProps, bool preview, bool send);
    bool RotateObjectOnCurrentPage(CWBObject* object, const SWBPoint& centre, int angleChange,
        const SWBObjectProps* startProps, bool preview, bool send);
    bool DeleteSelectionOnCurrentPage();
    bool ResetSelectedTransforms();
    // Clear page: asks first; keeps the background and the locked objects.
    void ClearCurrentPage();
    bool CanClearCurrentPage() const;
    // Z-order command of the current page's selection (CPage::kZOrder*).
    bool ChangeZOrderOnCurrentPage(int mode);
    bool CanChangeZOrderOnCurrentPage(int mode) const;
    // Enables Reset for a single transformed picture when the caller allows it.
    bool CanResetPictureTransform(bool allowed) const;
    // A text box on the current page in the rectangle (page units) with the text, colours and
    // font, recorded for undo, drawn and told to a meeting; null without a page or when the
    // active layer is blocked.
    CWBText* AddTextObject(const STextEditResult& text);
    // Stores what the editor gave back into the text box on the page: one undo action, the box
    // drawn again and its new state told to a meeting.
    bool InsertTextFromEditor(CPage* page, CWBText* text, const STextEditResult& result);

private:
    static bool SelectionHasUnlockedObjects(const CPage* page);
    // How far the page takes an edit: preview tracks it, send tells it once it is kept.
    static CPage::EEditStep StepOf(bool preview, bool send);
    bool FinishObjectEdit(bool succeeded, bool failed, bool preview);

    ICurrentPageDocument& m_doc;
    IHostQuestions* m_host;
};
