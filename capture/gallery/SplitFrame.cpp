/*
 * Builds the gallery window and turns its buttons into changes to the document, the stored lists
 * and the folder tree. The bars report through callbacks set in the constructor, and the document
 * reaches the window through the interface registered with SetWindowState. The kind shown and the
 * stored licence answer together decide whether the thumbnails or the notice appear. Folder
 * commands need a tree from SetTree; they change the lists first, then save a selection and
 * rebuild the tree. ReleaseModel must run while the document, the list view and the settings still
 * exist, and the destructor calls it if nobody has.
 */
#include "capture/gallery/SplitFrame.h"
#include "platform/base/QtString.h"

#include "capture/gallery/AddDirectoryDlg.h"
#include "capture/gallery/DirTreeCtrl.h"
#include "capture/gallery/GListView.h"
#include "capture/gallery/GalleryDialogBar.h"
#include "capture/gallery/GalleryDialogBar1.h"
#include "capture/gallery/GalleryLists.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shown as HTML in the text pane by ShowAcceptBar for as long as the terms have not been accepted.
const char* const kLicenceNotice
    = "<p>Many Flickr users have chosen to offer their work under a Creative Commons license. You can browse or "
      "search through content under the Creative Commons Attribution License.</p>"
      "<p>The terms of that license are at https://creativecommons.org/licenses/by/2.0/.</p>"
      "<p>Click the Accept button if you agree to abide by this Creative Commons license.</p>";

} // namespace

CSplitFrame::CSplitFrame(CGalleryDoc& doc, CGalleryLists& lists, IGalleryTreeSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_doc(doc)
    , m_lists(lists)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("GalleryWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolBar = new QToolBar(this);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    // Stores the command number in the action's data, which is how CommandAction finds it later.
    auto action = [this](unsigned id, QStyle::StandardPixmap icon, const char* tip) {
        QAction* a = m_toolBar->addAction(QApplication::style()->standardIcon(icon), QString::fromLatin1(tip));
        a->setData(id);
        return a;
    };
    connect(action(kAddFolder, QStyle::SP_FileDialogNewFolder, "Add Link to Folder"), &QAction::triggered, this,
        &CSplitFrame::AddFolder);
    connect(action(kRemoveFolder, QStyle::SP_DialogDiscardButton, "Remove Link to Folder"), &QAction::triggered, this,
        &CSplitFrame::RemoveFolder);
    m_toolBar->addSeparator();
    // The list view doesn't exist yet at this point; the lambda reads the member when the action
    // is triggered, by which time it is set.
    connect(action(kAddAsBackground, QStyle::SP_DesktopIcon, "Add as Background"), &QAction::triggered, this,
        [this] { m_pListView->AddSelection(true); });
    connect(action(kAddAsObject, QStyle::SP_ArrowDown, "Add as Object"), &QAction::triggered, this,
        [this] { m_pListView->AddSelection(false); });
    layout->addWidget(m_toolBar);

    m_searchBar = new CGalleryDialogBar1(lists, this);
    m_searchBar->hide();
    layout->addWidget(m_searchBar);

    m_acceptBar = new QWidget(this);
    m_acceptBar->setObjectName(QStringLiteral("AcceptBar"));
    auto* acceptLayout = new QHBoxLayout(m_acceptBar);
    auto* accept = new QPushButton(QStringLiteral("Accept"), m_acceptBar);
    accept->setObjectName(QStringLiteral("IDC_ACCEPT"));
    accept->setToolTip(QStringLiteral("Accept license"));
    acceptLayout->addStretch();
    acceptLayout->addWidget(accept);
    acceptLayout->addStretch();
    m_acceptBar->hide();
    layout->addWidget(m_acceptBar);
    connect(accept, &QPushButton::clicked, this, &CSplitFrame::AcceptLicence);

    m_panes = new QStackedWidget(this);
    m_pListView = new CGListView(doc, m_panes);
    m_pTextView = new QTextBrowser(m_panes);
    m_pTextView->setReadOnly(true);
    // Keeps a click on a link from making the notice pane navigate away from its text.
    m_pTextView->setOpenLinks(false);
    m_panes->addWidget(m_pListView);
    m_panes->addWidget(m_pTextView);
    layout->addWidget(m_panes, 1);

    m_sizeBar = new CGalleryDialogBar(this);
    layout->addWidget(m_sizeBar);
    m_sizeBar->onThumbnailSize = [this](int position) { OnThumbnailSize(position); };
    m_sizeBar->onViewMode = [this](bool details) { SetDetailsView(details); };
    // Has to follow the creation of both the size bar and the list view, because it sets the mode
    // on each.
    SetDetailsView(m_settings.ReadInt(u"GalleriesListView", 0) == 1);

    m_searchBar->onSearch = [this](bool fromHistory) { RunSearch(fromHistory); };
    m_searchBar->onNextPage = [this] { m_pListView->OnNextPage(); };
    m_searchBar->onPreviousPage = [this] { m_pListView->OnPreviousPage(); };
    m_searchBar->onFirstPage = [this] { m_pListView->OnFirstPage(); };
    m_searchBar->onLastPage = [this] { m_pListView->OnLastPage(); };
    m_searchBar->onCancelSearch = [this] { m_doc.CancelPhotoSearch(); };

    // Gives the window a defined start, with thumbnails and size bar visible, until a kind is
    // shown.
    ShowAcceptBar(false);
    m_bPhotoTermsAccepted = m_settings.ReadInt(u"FlickrAccepted", 0) != 0;
    // Registered only after the bars and panes are built, since the interface methods use them
    // without null checks.
    m_doc.SetWindowState(this);
    connect(m_pListView->List(), &QListWidget::itemSelectionChanged, this, &CSplitFrame::UpdateCommands);
    UpdateCommands();
}

CSplitFrame::~CSplitFrame() { ReleaseModel(); }

// May be called early by an owner whose model goes before the window; the flag then keeps the
// destructor from touching the document and settings again.
void CSplitFrame::ReleaseModel()
{
    if (m_modelReleased)
        return;
    // Set before the work starts, so a nested call returns at once.
    m_modelReleased = true;
    // Selection changes while the window goes no longer reach the model.
    QObject::disconnect(m_pListView->List(), nullptr, this, nullptr);
    m_pListView->ReleaseModel();
    m_doc.SetWindowState(nullptr);
    // The search type is stored here, when the window lets go, and not each time the user changes
    // it.
    m_settings.WriteInt(u"FlickrSearchType", m_searchBar->SearchType());
}

// Returns null for a command without a tool bar action, such as kStopLoading. Separators carry no
// data and read as 0, which is no command's number.
QAction* CSplitFrame::CommandAction(unsigned command) const
{
    for (QAction* a : m_toolBar->actions())
        if (a->data().toUInt() == command)
            return a;
    return nullptr;
}

// Looks up four commands without null checks, so their actions must stay on the tool bar. Runs on
// selection changes and when the bars change, but SetTree doesn't call it.
void CSplitFrame::UpdateCommands()
{
    const int kind = m_doc.GetKind();
    const int selected = m_doc.GetSelectedCount();
    const bool favourites = kind == Favorites;
    QAction* add = CommandAction(kAddFolder);
    QAction* remove = CommandAction(kRemoveFolder);
    add->setText(favourites ? QStringLiteral("Add Folder") : QStringLiteral("Add Link to Folder"));
    remove->setText(favourites ? QStringLiteral("Remove Folder") : QStringLiteral("Remove Link to Folder"));
    // Adding needs a current tree item, because the new folder's place or parent is taken from the
    // tree; photo search has no folders to add to.
    add->setEnabled(m_pTree && m_pTree->Tree()->currentItem() && kind != PhotoSearch);
    remove->setEnabled(m_doc.CanRemoveFolder());
    // Several items can be added as objects at once, but a background takes exactly one. Templates
    // serve as backgrounds only.
    CommandAction(kAddAsObject)->setEnabled(kind != Templates && selected >= 1);
    CommandAction(kAddAsBackground)->setEnabled(selected == 1);
}

CString CSplitFrame::SearchFieldText() const { return FromQString(m_searchBar->SearchText()); }

int CSplitFrame::SearchType() const { return m_searchBar->SearchType(); }

void CSplitFrame::ShowResultRange(int first, int last, int total) { m_searchBar->ShowResultRange(first, last, total); }

void CSplitFrame::ShowSearching(bool searching) { m_searchBar->ShowSearching(searching); }

// Asks for the bar's own hidden state; isVisible would also be false while the gallery window
// itself isn't on screen.
bool CSplitFrame::IsAcceptBarShown() const { return !m_acceptBar->isHidden(); }

bool CSplitFrame::IsNoticeShown() const { return m_panes->currentWidget() == m_pTextView; }

void CSplitFrame::ShowBarsForKind(int kind)
{
    // Search bar and accept bar exclude each other: photo search shows one or the other depending
    // on the terms, and other kinds show neither.
    m_searchBar->setVisible(kind == PhotoSearch && m_bPhotoTermsAccepted);
    ShowAcceptBar(kind == PhotoSearch && !m_bPhotoTermsAccepted);
    UpdateCommands();
}

// Switches the pane and the bars together: the notice replaces the thumbnails, and the size bar,
// which acts on the thumbnails, hides with them.
void CSplitFrame::ShowAcceptBar(bool show)
{
    m_acceptBar->setVisible(show);
    m_sizeBar->setVisible(!show);
    if (show) {
        m_pTextView->setHtml(QString::fromLatin1(kLicenceNotice));
        m_panes->setCurrentWidget(m_pTextView);
    } else {
        m_panes->setCurrentWidget(m_pListView);
    }
}

void CSplitFrame::AcceptLicence()
{
    m_searchBar->show();
    ShowAcceptBar(false);
    // Set before the reload so that a ShowKind call arriving during it picks the search bar and
    // doesn't bring the notice back.
    m_bPhotoTermsAccepted = true;
    m_doc.Reload(PhotoSearch);
    m_settings.WriteInt(u"FlickrAccepted", 1);
}

void CSplitFrame::OnThumbnailSize(int position)
{
    // Integer division snaps the slider down to a multiple of 50, kept between 50 and 500: 30
    // gives 50, 130 gives 100, 470 gives 450 and 520 gives 500.
    const int steps = position / 50;
    const int size = steps == 0 ? 50 : steps > 9 ? 500 : steps * 50;
    m_pListView->SetThumbnailSize(size);
}

// Sets the bar and the list together so they can't disagree, and stores the choice. The
// constructor comes through here too and so writes back the value it has just read.
void CSplitFrame::SetDetailsView(bool details)
{
    m_sizeBar->SetDetailsMode(details);
    m_pListView->SetDetailsMode(details);
    m_settings.WriteInt(u"GalleriesListView", details ? 1 : 0);
}

void CSplitFrame::RunSearch(bool fromHistory)
{
    // The term is offered to the history before the reload, whatever the search then finds.
    m_searchBar->AddToSearchHistory(fromHistory);
    m_doc.Reload(PhotoSearch);
}

// Adds a folder of the kind now shown, asking through the dialog or the replacement set with
// SetFolderAsker. Cancelling either one leaves the lists and the tree as they were.
void CSplitFrame::AddFolder()
{
    if (!m_pTree)
        return;
    const int kind = m_doc.GetKind();
    // Favourites folders exist only in the gallery's lists, while the other kinds link to a folder
    // on disk, hence the two dialog modes.
    const int mode = kind == Favorites ? CAddDirectoryDlg::kFavoritesFolder : CAddDirectoryDlg::kFolderLink;
    CString name, location;
    bool share = false;
    if (m_folderAsker) {
        if (!m_folderAsker(mode, name, location, share))
            return;
    } else {
        CAddDirectoryDlg dialog(m_lists, this);
        dialog.SetMode(mode);
        dialog.SetFolderKind(kind);
        dialog.SetLinuxSwitch(m_linuxSwitch);
        if (dialog.exec() != QDialog::Accepted)
            return;
        name = dialog.m_strName;
        location = dialog.m_strLocation;
        share = dialog.m_bShare;
    }
    m_pListView->WaitLoader();
    QTreeWidgetItem* selected = m_pTree->Tree()->currentItem();
    // A favourites folder stores its parent's name in place of a path, so with a tree item named
    // Trips selected the new folder is stored under Trips. Other kinds store the location entered.
    const CString path = kind == Favorites && selected ? FromQString(selected->text(0)) : location;
    m_lists.AddImageDirectory(kind, name, path, -1, share);
    // The selection is handed over before the rebuild, which replaces the items, so the new folder
    // is identified by kind and name and not by an item pointer.
    m_pTree->SaveSelection(std::make_pair(kind, name));
    m_pTree->Rebuild();
}

void CSplitFrame::RemoveFolder()
{
    if (!m_pTree)
        return;
    QTreeWidgetItem* item = m_pTree->Tree()->currentItem();
    const int kind = m_pTree->GetItemKind(item);
    if (!item || kind == NoKind)
        return;
    // For favourites the selected folder itself is removed. For the other kinds an item deeper in
    // the tree stands for the linked folder above it, as only that one is in the lists.
    const CString name = kind == Favorites ? FromQString(item->text(0)) : m_pTree->GetTopFolderName(item);
    if (name.IsEmpty()) {
        QApplication::beep();
        return;
    }
    // The wording differs because removing a favourites folder also drops its favourites, while
    // removing a link leaves the folder on disk alone.
    const QString question = kind == Favorites
        ? QStringLiteral("Are you sure you want to remove the '%1' Folder and all its Favorites from the Gallery?")
        : QStringLiteral("Are you sure you want to remove the link to the '%1' Folder from the Gallery?");
    if (AfxMessageBox(FromQString(question.arg(ToQString(name))), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        m_pListView->WaitLoader();
        return;
    }
    m_lists.RemoveImageDirectoryByName(kind, name);
    // The removed name can't be selected any more, so only the kind is passed on, with an empty
    // name.
    m_pTree->SaveSelection(std::make_pair(kind, CString()));
    m_pTree->Rebuild();
}

int CSplitFrame::GetPathType(const CString& path)
{
    const QFileInfo info(ToQString(path));
    // exists follows links, so a link whose target is gone fails it but passes isSymLink; it is
    // then neither folder nor file and ends as -1 and not 0.
    if (!info.exists() && !info.isSymLink())
        return 0;
    if (info.isDir())
        return 2;
    if (info.isFile())
        return 1;
    return -1;
}

// Favourites lose only their list entry, while templates are deleted from disk, and then only with
// ask set. Other kinds are left alone.
void CSplitFrame::RemoveGalleryItems(int kind, const std::vector<CString>& paths, bool ask)
{
    bool removed = false;
    if (kind == Favorites) {
        for (const CString& path : paths)
            removed = m_lists.RemoveFavorite(Favorites, path) || removed;
    } else if (kind == Templates && ask) {
        for (const CString& path : paths) {
            // Folders, missing paths and broken links are passed over; only plain files are
            // deleted.
            if (GetPathType(path) != 1)
                continue;
            const QString file = ToQString(path);
            if (!QFileInfo(file).isWritable()) {
                const int answer = AfxMessageBox(FromQString(QFileInfo(file).fileName()
                                                     + QStringLiteral(" is read only. Do you want to delete it?")),
                    MB_YESNOCANCEL | MB_ICONQUESTION);
                // An answer other than Yes, or a failed permission change, keeps this file and
                // goes on with the next. Write permission is added to the existing ones, not put
                // in their place.
                if (answer != IDYES || !QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner))
                    continue;
            }
            if (QFile::remove(file))
                removed = true;
            else
                AfxMessageBox(FromQString(QStringLiteral("The template %1 could not be deleted.").arg(file)), MB_OK);
        }
    }
    // The list is refreshed once after the loop, and not at all when nothing was removed.
    if (removed)
        m_pListView->RefreshIfShowing(kind);
}
