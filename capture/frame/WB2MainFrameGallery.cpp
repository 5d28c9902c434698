// CWB2MainFrame: the commands of the main window that act on the gallery of the document window.

#include "capture/frame/MainFrameGallery.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/gallery/DirTreeCtrl.h"
#include "capture/gallery/GListView.h"
#include "capture/gallery/SplitFrame.h"
#include "platform/ui/CmdUI.h"

namespace {

// Connects the main window's gallery menu commands to the CMainFrameGallery object the frame
// holds. MapGalleryCommands registers a handler for each command id and beside it an update
// handler that enables or greys the item. The handlers keep no state: they ask the gallery for its
// selection, shown kind and window whenever they run. Some ids are two menu forms of one action
// and share their handlers. The other methods hand straight on to the gallery object.
enum GalleryCommand : UINT {
    kAddToCurrentPage = 2015,
    kAddAsObject = 2016,
    kAddToNewPage = 2017,
    kAddToFavorites = 2018,
    kRemoveFromFavorites = 2019,
    kRemoveLinkToFolder = 2028,
    kAddLinkToFolder = 2029,
    kAddAsBackground = 2036,
    kAddFolder = 2039,
    kOpenFileLocation = 2040,
    kRemoveFolder = 2049,
    kDeleteTemplate = 2050,
    kDeleteTemplates = 2056,
};

} // namespace

std::shared_ptr<CMainFrameGallery> CWB2MainFrame::MakeGallery(CWB2MainFrame& frame)
{
    return std::make_shared<CMainFrameGallery>(frame);
}

CGListView* CWB2MainFrame::GetGalleryListView() const { return m_gallery->List(); }

bool CWB2MainFrame::AddGalleryImages(const std::vector<CString>& paths, bool asBackground)
{
    return m_gallery->AddImages(paths, asBackground);
}

bool CWB2MainFrame::MapGalleryCommands()
{
    // The handlers keep this plain pointer, so m_gallery must be set before this runs and must
    // hold the same object for as long as the commands can be called.
    CMainFrameGallery* gallery = m_gallery.get();
    auto selection = [gallery] { return gallery->Doc().GetSelectedPaths(); };
    // A kind counts as selected when the gallery shows it with at least one item selected.
    auto kindSelected = [gallery](int kind) { return gallery->ShownKind() == kind && gallery->SelectedCount() > 0; };

    auto templates = [gallery, selection](bool asNewPages) { gallery->AddTemplates(selection(), asNewPages); };
    MapCommand(kAddToCurrentPage, [templates] { templates(false); });
    MapCommand(kAddToNewPage, [templates] { templates(true); });
    // Needs at least one selected item, and greys both template commands while IsLinuxSwitch
    // holds, whatever is selected.
    auto templateUpdate
        = [gallery](CCmdUI* ui) { ui->Enable(gallery->SelectedCount() > 0 && !gallery->IsLinuxSwitch()); };
    MapUpdateCommandUI(kAddToCurrentPage, templateUpdate);
    MapUpdateCommandUI(kAddToNewPage, templateUpdate);

    MapCommand(kAddAsObject, [gallery, selection] { gallery->AddImages(selection(), false); });
    MapUpdateCommandUI(kAddAsObject,
        [gallery](CCmdUI* ui) { ui->Enable(gallery->Doc().HasCurrentItem() || gallery->SelectedCount() > 0); });
    MapCommand(kAddAsBackground, [gallery, selection] { gallery->AddImages(selection(), true); });
    // Exactly one picture can be the background: with none or two selected the command is greyed.
    MapUpdateCommandUI(kAddAsBackground, [gallery](CCmdUI* ui) { ui->Enable(gallery->SelectedCount() == 1); });

    MapCommand(kAddToFavorites, [gallery, selection] { gallery->AddToFavorites(selection()); });
    MapUpdateCommandUI(kAddToFavorites, [gallery, kindSelected](CCmdUI* ui) {
        ui->Enable((kindSelected(GalleryFolders) || kindSelected(PhotoSearch)) && !gallery->IsLinuxSwitch());
    });
    MapCommand(kRemoveFromFavorites, [gallery, selection] {
        // Window() may be null, so it is tested when the command runs, not when it is mapped.
        if (CSplitFrame* window = gallery->Window())
            window->RemoveGalleryItems(Favorites, selection(), true);
    });
    MapUpdateCommandUI(kRemoveFromFavorites, [kindSelected](CCmdUI* ui) { ui->Enable(kindSelected(Favorites)); });
    for (UINT id : { kDeleteTemplate, kDeleteTemplates }) {
        MapCommand(id, [gallery] { gallery->DeleteTemplates(); });
        MapUpdateCommandUI(id, [gallery, kindSelected](CCmdUI* ui) {
            // The program's own templates cannot be deleted, even when some are selected.
            ui->Enable(kindSelected(Templates) && !gallery->ShowsProgramsOwnTemplates());
        });
    }

    for (UINT id : { kAddLinkToFolder, kAddFolder }) {
        MapCommand(id, [gallery] {
            if (CSplitFrame* window = gallery->Window())
                window->AddFolder();
        });
        MapUpdateCommandUI(id, [gallery, kindSelected](CCmdUI* ui) {
            // Adding a folder needs no selection. A photo search blocks it only while one of its
            // items is selected, since kindSelected tests both the kind and the count.
            ui->Enable(gallery->Window() && !kindSelected(PhotoSearch) && !gallery->IsLinuxSwitch());
        });
    }
    for (UINT id : { kRemoveLinkToFolder, kRemoveFolder }) {
        MapCommand(id, [gallery] {
            if (CSplitFrame* window = gallery->Window())
                window->RemoveFolder();
        });
        // The tree decides whether its folder may go; with no tree the command is greyed.
        MapUpdateCommandUI(
            id, [gallery](CCmdUI* ui) { ui->Enable(gallery->Tree() && gallery->Tree()->CanRemoveFolder()); });
    }
    MapCommand(kOpenFileLocation, [gallery] { gallery->Doc().OpenFileLocation(); });
    MapUpdateCommandUI(kOpenFileLocation, [gallery](CCmdUI* ui) { ui->Enable(gallery->SelectedCount() == 1); });
    return true;
}
