// CWB2ChildFrame: the participants and layers panels and their commands.

#include "capture/document/WBDoc.h"
#include "capture/frame/CoverSheet.h"
#include "capture/frame/DocParticipantsSource.h"
#include "capture/frame/LayersFrameWnd.h"
#include "capture/frame/MainFrameApp.h"
#include "capture/frame/WB2BgrView.h"
#include "capture/frame/WB2ChildFrame.h"
#include "capture/frame/WB2LayersView.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/frame/WB2ThumbView.h"
#include "capture/meetings/dialogs/UsersFrameWnd.h"
#include "capture/view/WB2View.h"
#include "platform/ui/CmdUI.h"

#include <utility>

CWB2ThumbView* CWB2ChildFrame::GetThumbView() const { return m_pageList; }

CWB2LayersView* CWB2ChildFrame::GetLayersView() const { return m_layers; }

void CWB2ChildFrame::MapPanelCommands()
{
    MapCommand(kLayersCommand, [this] {
        // A shown panel comes to the front, unless the person works in it: then it goes.
        if (m_host)
            m_host->ShowPanel(CWB2BgrView::kLayersPanel, !m_host->HasPanelFocus(CWB2BgrView::kLayersPanel), -1, -1);
        // RefreshLayersPanel skips a hidden panel, so one that has just been shown catches up
        // here. If the command has just hidden it, this call does nothing.
        RefreshLayersPanel();
    });
    MapCommand(CCoverSheet::kCommand, [this] {
        if (m_coverSheet)
            m_coverSheet->Toggle();
    });
    MapUpdateCommandUI(CCoverSheet::kCommand, [this](CCmdUI* ui) {
        ui->Enable(m_coverSheet != nullptr);
        ui->SetCheck(m_coverSheet && m_coverSheet->IsShown());
    });
    MapUpdateCommandUI(kLayersCommand, [this](CCmdUI* ui) {
        // m_layers is a QPointer, so the command also turns grey once the view has been destroyed.
        ui->Enable(m_host && m_layers);
        ui->SetCheck(m_host && m_host->IsPanelShown(CWB2BgrView::kLayersPanel));
    });
}

void CWB2ChildFrame::CreateParticipantsPanel(const CFloatingPanelFrameWnd::SSettings& settings)
{
    if (!m_host)
        return;
    // The source is made once and kept, so a later call gives its new frame the same one.
    if (!m_participantsSource)
        m_participantsSource = MakeDocParticipantsSource(m_document);
    auto frame = std::make_unique<CUsersFrameWnd>(*m_participantsSource,
        QString::fromStdU16String(CWB2BgrView::ParticipantsCaption(m_document.GetTitle()).str()));
    if (!frame->CreateFrame(m_host->GetWidget(), settings))
        return;
    // The constructor received a fixed caption. This hook builds it again from the title at each
    // call, so a document saved under another name gets its new caption.
    frame->caption
        = [this] { return QString::fromStdU16String(CWB2BgrView::ParticipantsCaption(m_document.GetTitle()).str()); };
    // The bare pointer and the view's address are taken while the local unique_ptr still holds the
    // frame, since it is empty after the move.
    m_participantsFrame = frame.get();
    CWB2UsersView* view = &frame->View();
    m_host->InstallPanel(CWB2BgrView::kParticipantsPanel, view, std::move(frame));
}

void CWB2ChildFrame::CreateLayersPanel(const CFloatingPanelFrameWnd::SSettings& settings)
{
    if (!m_host)
        return;
    auto* view = new CWB2LayersView(m_document);
    auto frame = std::make_unique<CLayersFrameWnd>();
    // A command that arrives before m_layers is set below does nothing: the test skips Run, and
    // RefreshLayersPanel returns early.
    frame->onCommand = [this](unsigned command) {
        if (m_layers)
            m_layers->Run(command);
        RefreshLayersPanel();
    };
    if (!frame->CreateFrame(m_host->GetWidget(), CString(view->Caption().toStdU16String()), settings)) {
        // The view has not been handed to the panel host yet, so it must be deleted by hand here.
        // The frame goes with its unique_ptr.
        delete view;
        return;
    }
    m_layers = view;
    m_layersFrame = frame.get();
    // Connected after both members are set, because RefreshLayersPanel reads them.
    view->onChanged = [this] { RefreshLayersPanel(); };
    m_host->InstallPanel(CWB2BgrView::kLayersPanel, view, std::move(frame));
}

void CWB2ChildFrame::RefreshLayersPanel()
{
    if (!m_layers || !m_host || !m_host->IsPanelShown(CWB2BgrView::kLayersPanel))
        return;
    // Refresh tells back through onChanged; the buttons follow once.
    auto changed = std::exchange(m_layers->onChanged, nullptr);
    m_layers->Refresh();
    // Put back so that later changes made in the view itself reach the frame's buttons again. Left
    // in place during Refresh, it would have entered this function a second time.
    m_layers->onChanged = std::move(changed);
    // Runs whether or not Refresh found a change, since a new active layer alone does not count as
    // one there.
    if (m_layersFrame)
        m_layersFrame->UpdateFromView(*m_layers);
}

void CWB2ChildFrame::CreateCoverSheet()
{
    CWB2View* view = PageView();
    if (!view)
        return;
    CCoverSheet::SSettings settings;
    if (IMainFrameApp* app = MainFrameApp()) {
        settings.readInt = [app](const char16_t* name, int fallback) {
            // The value starts as the fallback and the result of the read is not tested, so
            // whatever the call leaves in it is returned.
            int value = fallback;
            app->ReadIntSetting(u"Settings", name, value);
            return value;
        };
        settings.writeInt = [app](const char16_t* name, int value) { app->WriteIntSetting(u"Settings", name, value); };
    }
    m_coverSheet = std::make_unique<CCoverSheet>(*view, std::move(settings));
    m_coverSheet->isFullScreen = [this] {
        auto* main = dynamic_cast<CWB2MainFrame*>(GetParent());
        return main && main->IsFullScreen();
    };
    m_coverSheet->caption = [this] {
        const int number = m_document.GetCurrentPageNumber();
        const QString title = QString::fromStdU16String(std::u16string(m_document.GetTitle().GetString()));
        // For a document titled Plan this gives "Plan, page 3" on its third page and "Plan, Master
        // page" on the master page.
        return number == CWBDoc::kMasterPageId ? QStringLiteral("%1, Master page").arg(title)
                                               : QStringLiteral("%1, page %2").arg(title).arg(number);
    };
}

void CWB2ChildFrame::ClosePanels()
{
    // Both pointers are QPointers, so a view that has already been destroyed reads as null and is
    // skipped.
    if (m_pageList)
        m_pageList->Close();
    if (m_layers)
        m_layers->Close();
}
