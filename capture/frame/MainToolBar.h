#pragma once
// CMainToolBar: the page buttons, the page-number edit, undo and redo, the meeting and panel
// buttons, and the receiver indicator at the right end. Commands the edition removes are left
// out, with the separators that would then stand first, last or doubled.

#include "capture/frame/WBToolBar.h"

#include <span>
#include <vector>

class CReceiverIndicator;
class QLineEdit;

class CMainToolBar : public CWBToolBar {
public:
    static constexpr UINT kBarId = 59392;
    static constexpr int kPageEditId = 32891;
    static constexpr UINT kPagePlaceholder = 32892;
    // Return in the page edit asks the main window to go to the page typed.
    static constexpr UINT kGoToPageCommand = 1756;
    static constexpr UINT kFullScreenCommand = 1591;
    static constexpr UINT kShareCommand = 32800;
    static constexpr UINT kJoinCommand = 32801;
    static constexpr UINT kParticipantsCommand = 1646;

    // The button table's commands (0 separators, placeholders once for the page edit) without
    // the removed ones and without stray separators.
    static std::vector<UINT> ButtonCommands(const std::vector<UINT>& removed);

    bool Create(CFrameWnd& frame, const std::vector<UINT>& removed);

    // "Master" for the master page (-32), else "page of count".
    void SetPageText(int page, int count);
    QLineEdit* PageEdit() const { return m_pageEdit; }
    // The page number typed in the edit; 0 when it holds none.
    int GetTypedPage() const;
    CReceiverIndicator* Indicator() const { return m_indicator; }
    void SetReceiverState(bool sessionOpen);

    // Button pictures that follow the frame's state; each changes only when the state does.
    void SetShareButtonState(bool canShare);
    void SetJoinButtonState(bool canJoin);
    void SetFullScreenButtonState(bool normal);
    void BlinkParticipantsButton(bool toggle);
    bool IsParticipantsButtonLit() const { return m_participantsLit; }

private:
    QLineEdit* m_pageEdit = nullptr;
    CReceiverIndicator* m_indicator = nullptr;
    bool m_shareState = true;
    bool m_joinState = true;
    bool m_fullScreenState = true;
    bool m_participantsLit = false;
};
