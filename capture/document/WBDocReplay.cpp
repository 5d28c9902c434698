// CWBDoc: the replay commands of the play bar and the menu. Replay itself is CDocumentReplay.

#include "capture/document/WBDoc.h"

#include "capture/document/DocumentReplay.h"
#include "capture/model/Page.h"
#include "platform/ui/CmdUI.h"

// Hands replay messages and the rewind, play/stop and to-end commands on to m_replay, and decides
// when each command is enabled. An enable test first rules out a joined meeting, then asks the
// current page's replay position. When all pages are replayed, the page's place in the document
// counts as well.
void CWBDoc::BroadcastPlaybackEnd() { m_replay->BroadcastEnd(); }

bool CWBDoc::ApplyReceivedReplay(std::span<const uint8_t> message) { return m_replay->ApplyReceived(message); }

void CWBDoc::MapReplayCommands()
{
    // A participant watches the host's replay and cannot start one.
    const auto pageTest = [this](bool first, bool last, bool (CPageReplay::*test)() const) {
        const CPage* page = GetCurrentPage();
        if (!page)
            return false;
        // With three pages, Rewind at index 1 is enabled outright because an earlier page remains;
        // at index 0 the page's own test decides.
        if (m_replay->IsAllPages()
            && !((first && m_currentIndex == 0) || (last && m_currentIndex == GetPageCount() - 1)))
            return true;
        return (page->Replay().*test)();
    };
    MapCommand(kCmdReplayRewind, [this] { m_replay->Rewind(); });
    MapUpdateCommandUI(kCmdReplayRewind, [this, pageTest](CCmdUI* ui) {
        ui->Enable(!IsJoinedToOthersMeeting() && pageTest(true, false, &CPageReplay::IsPastStart));
    });
    MapCommand(kCmdReplayPlayStop, [this] { m_replay->PlayStop(); });
    MapUpdateCommandUI(kCmdReplayPlayStop, [this, pageTest](CCmdUI* ui) {
        // Playing comes first, so a running replay can be stopped whatever the page tests say.
        ui->Enable(!IsJoinedToOthersMeeting()
            && (m_replay->IsPlaying() || pageTest(false, true, &CPageReplay::IsPastStart)
                || pageTest(false, true, &CPageReplay::IsBeforeEnd)));
    });
    MapCommand(kCmdReplayToEnd, [this] { m_replay->ToEnd(); });
    MapUpdateCommandUI(kCmdReplayToEnd, [this, pageTest](CCmdUI* ui) {
        ui->Enable(!IsJoinedToOthersMeeting() && pageTest(false, true, &CPageReplay::IsBeforeEnd));
    });
}
