// The page view's text tool: its command, and the editor's end reaching the view's window. The
// editing in place is CViewTextEditor's, the formatting commands CViewTextFormatting's.

#include "capture/richtext/WBEdit.h"
#include "capture/view/WB2View.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/RichEditWnd.h"

void CWB2View::MapTextCommands()
{
    CRichEditWnd::Install();
    MapMessage(CWBEdit::kEditCommitMessage, [this](WPARAM, LPARAM result) {
        m_textEditor.OnCommit(reinterpret_cast<const SWBEditResult*>(result));
        return LRESULT(0);
    });
    m_textFormatting.MapCommands(PartCommandMapper());
    // Tools > Text, unless the view's command table chose the tool already.
    CCmdHandlerProbe probe;
    if (!HandleOwnCommand(kCmdText, CN_COMMAND, nullptr, &probe)) {
        MapCommand(kCmdText, [this] {
            OnPageContentReset();
            SelectTool(kText);
        });
        MapUpdateCommandUI(kCmdText, [this](CCmdUI* ui) { ui->SetCheck(GetTool() == kText ? 1 : 0); });
    }
}
