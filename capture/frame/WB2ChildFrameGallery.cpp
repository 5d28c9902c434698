// CWB2ChildFrame: the gallery column (the folder tree over the gallery window) and the commands
// that show it and the document camera panel.

#include "capture/frame/DocCamFrameWnd.h"
#include "capture/frame/MainFrameGallery.h"
#include "capture/frame/WB2BgrView.h"
#include "capture/frame/WB2ChildFrame.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/gallery/GListView.h"
#include "capture/gallery/GalleryLists.h"
#include "capture/gallery/SplitFrame.h"
#include "capture/gallery/SplitFrameTop.h"
#include "platform/base/QtString.h"
#include "platform/ui/CmdUI.h"

#include <QTreeWidget>

// The parent is looked up and cast on each call, so a frame whose parent is not a CWB2MainFrame
// gets null. The callers below test for that.
CMainFrameGallery* CWB2ChildFrame::MainGallery() const
{
    auto* main = dynamic_cast<CWB2MainFrame*>(GetParent());
    return main ? &main->Gallery() : nullptr;
}

void CWB2ChildFrame::CreateGalleryPanes()
{
    CMainFrameGallery* gallery = MainGallery();
    if (!gallery) {
        // A frame outside the main window has no gallery: its column stays empty and hidden.
        m_outer->SetPane(1, new QWidget);
        return;
    }
    // The settings come first because the panes built next are constructed from the gallery's
    // lists, tree settings and options.
    gallery->EnsureSettingsLoaded();
    m_gallerySplitter = m_outer->CreateChildSplitter(1, false);
    m_galleryTop = new CSplitFrameTop(gallery->Lists(), gallery->TreeSettings(), gallery->TreeOptions());
    m_galleryWindow = new CSplitFrame(gallery->Doc(), gallery->Lists(), gallery->TreeSettings());
    m_galleryWindow->SetLinuxSwitch(gallery->IsLinuxSwitch());
    m_gallerySplitter->SetPane(0, m_galleryTop);
    m_gallerySplitter->SetPane(1, m_galleryWindow);
    CDirTreeCtrl* tree = m_galleryTop->Tree();
    // The tree is joined to the gallery document, the gallery window and the main gallery before
    // BuildTree, so it is filled only once the objects that work with it are connected.
    tree->SetGalleryDoc(&gallery->Doc());
    m_galleryWindow->SetTree(tree);
    gallery->AttachViews(tree, m_galleryWindow->ListView(), m_galleryWindow);
    tree->BuildTree();
}

void CWB2ChildFrame::ShowGalleryPane(bool show)
{
    // TogglePane flips the state instead of setting it. Without the comparison, asking to show a
    // column that is already shown would hide it.
    if (!m_outer || show == IsGalleryPaneShown())
        return;
    m_outer->TogglePane(1);
}

bool CWB2ChildFrame::IsGalleryPaneShown() const { return m_outer && !m_outer->IsPaneHidden(1); }

void CWB2ChildFrame::MapGalleryCommands()
{
    MapCommand(kGalleryCommand, [this] {
        // The shown flag belongs to the main window's gallery, not to this frame. It is flipped
        // before SetViewMode is called.
        if (CMainFrameGallery* gallery = MainGallery()) {
            gallery->SetShown(!gallery->IsShown());
            SetViewMode(kGallery);
        }
    });
    MapUpdateCommandUI(kGalleryCommand, [this](CCmdUI* ui) {
        ui->Enable(MainGallery() != nullptr && m_galleryWindow);
        // The check mark follows the splitter pane, not the gallery's own flag.
        ui->SetCheck(IsGalleryPaneShown());
    });
    MapCommand(kDocCamCommand, [this] {
        if (m_host)
            m_host->ShowPanel(CWB2BgrView::kDocCamPanel, !m_host->IsPanelShown(CWB2BgrView::kDocCamPanel), -1, -1);
    });
    MapUpdateCommandUI(kDocCamCommand, [this](CCmdUI* ui) {
        // The command stays grey until CreateDocCamPanel has installed its frame in the panel
        // host.
        ui->Enable(m_host && m_host->GetFrame(CWB2BgrView::kDocCamPanel));
        ui->SetCheck(m_host && m_host->IsPanelShown(CWB2BgrView::kDocCamPanel));
    });
}

void CWB2ChildFrame::CreateDocCamPanel(const CFloatingPanelFrameWnd::SSettings& settings)
{
    CMainFrameGallery* gallery = MainGallery();
    if (!gallery || !m_host)
        return;
    CDocCamFrameWnd::SHooks hooks;
    // This hook and the next three keep the bare gallery pointer, so the gallery must outlive the
    // panel that calls them.
    hooks.addPicture
        = [gallery](const QImage& picture, bool asBackground) { return gallery->AddPicture(picture, asBackground); };
    hooks.galleryFolder = [gallery] {
        // The first camera folder of the gallery, else the default one.
        const CString* stored = gallery->Lists().GetImageDirPath(DocumentCamera, 0);
        return ToQString(stored ? *stored : CMainFrameGallery::DefaultFolder(DocumentCamera));
    };
    hooks.onGalleryPictureSaved = [gallery](const QString&) {
        if (CGListView* list = gallery->List())
            list->RefreshIfShowing(DocumentCamera);
    };
    hooks.showCameraFolder = [gallery] {
        CDirTreeCtrl* tree = gallery->Tree();
        // Without a tree the root is null too, and the current folder stays as it is.
        if (QTreeWidgetItem* root = tree ? tree->Root(DocumentCamera) : nullptr)
            tree->Tree()->setCurrentItem(root);
    };
    hooks.noteCameraShown = [this] {
        if (auto* main = dynamic_cast<CWB2MainFrame*>(GetParent()))
            main->NoteDocCamDetected();
    };
    auto frame = std::make_unique<CDocCamFrameWnd>(settings, std::move(hooks));
    // On failure the unique_ptr destroys the frame and nothing is installed.
    if (!frame->CreatePanel(m_host->GetWidget(), this, CString(u"Kavro Vantor Viewer")))
        return;
    frame->Widget()->setObjectName(QStringLiteral("DocCamWindowPos"));
    // The widget pointer is read before the call below. Arguments are evaluated in no fixed order,
    // so reading it there could touch a frame that has already been moved from.
    QWidget* panel = frame->PanelWidget();
    m_host->InstallPanel(CWB2BgrView::kDocCamPanel, panel, std::move(frame));
}
