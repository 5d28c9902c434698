#pragma once
// CViewLinks: the links of page objects and groups in the page view. A selector press on the
// link mark of an object or a linked group follows the link: a page of this document, a web
// address, a local file once the user agreed; a link that leads nowhere may be edited or
// removed. The link command's dialog adds, edits and removes the link of the selection. It
// works on the view's public side alone.

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

#include <cstdint>
#include <functional>
#include <string>

class CAddTextHyperlinkDlg;
class CCmdUI;
class CSwitchModeDontAskDlg2;
class CWB2View;
class CWBObject;
class IViewLinksDocument;

class CViewLinks {
public:
    explicit CViewLinks(CWB2View& view);
    CViewLinks(const CViewLinks&) = delete;
    CViewLinks& operator=(const CViewLinks&) = delete;
    // The document the view shows (null: none yet, and no link is followed).
    void SetDocument(IViewLinksDocument* doc) { m_doc = doc; }

    // Follows the link under the client point; false when no link lies there.
    bool FollowAt(POINT client);
    // The object or group the link command acts on: the one selected object, else the group
    // every selected object belongs to (severalObjects: more than one object is selected).
    struct SSubject {
        CWBObject* object = nullptr;
        int32_t group = 0;
        bool severalObjects = false;
    };
    SSubject GetSubject() const;
    // Add Hyperlink: the dialog for the subject's link; its answer is stored with undo.
    void OnAdd();
    void UpdateAdd(CCmdUI* ui) const;

    // Runs the link dialog in place of a person (tests); true for OK.
    void SetLinkDialogRunner(std::function<bool(CAddTextHyperlinkDlg&)> runner) { m_runLinkDialog = std::move(runner); }
    // Answers the link-not-found dialog in place of a person (tests): CSwitchModeDontAskDlg2's answers.
    void SetNotFoundDialogRunner(std::function<int(CSwitchModeDontAskDlg2&)> runner)
    {
        m_runNotFoundDialog = std::move(runner);
    }
    // Where web addresses and files go to the desktop (tests replace it).
    void SetExternalOpener(std::function<bool(const std::string&)> opener) { m_openExternal = std::move(opener); }

private:
    IViewLinksDocument* Doc() const { return m_doc; }
    bool Follow(const CString& link);
    // A link that leads nowhere: the person may edit or remove it (object or group).
    void OnNotFound(uint32_t objectId, int32_t group);

    CWB2View& m_view;
    IViewLinksDocument* m_doc = nullptr;
    std::function<bool(CAddTextHyperlinkDlg&)> m_runLinkDialog;
    std::function<int(CSwitchModeDontAskDlg2&)> m_runNotFoundDialog;
    std::function<bool(const std::string&)> m_openExternal;
};
