/*
 * Connects the main window's gallery commands to the gallery model, the photo service and the
 * active document. The lists come from the application when it has them, otherwise from a
 * memory-only set, and m_doc works on whichever was chosen. Files go straight onto the page, while
 * web addresses first pass through WithLocalFiles, which downloads them in the background and then
 * hands the local copies to the same placing code. LoadSettings fills the lists and AttachViews
 * gives the views their callbacks. On destruction the downloads stop first, since they use the
 * photo client and post their results through m_calls.
 */
#include "capture/frame/MainFrameGallery.h"

#include "capture/document/DocumentImport.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/DeviceSession.h"
#include "capture/frame/MainFrameApp.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/gallery/FlickrClient.h"
#include "capture/gallery/GListView.h"
#include "capture/gallery/GalleryLists.h"
#include "capture/gallery/SplitFrame.h"
#include "capture/model/BackgroundProps.h"
#include "capture/model/Page.h"
#include "capture/model/WBImageData.h"
#include "capture/render/DocumentExport.h"
#include "capture/view/WB2View.h"
#include "common/KavroServiceConnection.h"
#include "platform/base/File.h"
#include "platform/base/QtString.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr const char16_t* kSettings = u"Settings";
// The folder favourites are added to by the list's command.
constexpr const char16_t* kTopFavoritesFolder = u"Favorites";

// Lists that forget what they are given: a main window without an application keeps its gallery
// in memory only.
class CMemoryGalleryUserSettings : public IGalleryUserSettings {
public:
    // Reads come back empty and writes report success, so a CGalleryLists working on this object
    // runs as usual without anything being stored.
    CString ReadString(const char16_t*, const CString&) override { return {}; }
    bool WriteString(const char16_t*, const CString&, const CString&) override { return true; }
    bool DeleteSection(const char16_t*) override { return true; }
};

// The tree's and the gallery window's values in the program's "Settings" section.
class CAppTreeSettings : public IGalleryTreeSettings {
public:
    int ReadInt(const char16_t* name, int defaultValue) override
    {
        // Starts from the caller's default, so that is what comes back when there is no
        // application to ask.
        int value = defaultValue;
        if (IMainFrameApp* app = MainFrameApp())
            app->ReadIntSetting(kSettings, name, value);
        return value;
    }
    CString ReadString(const char16_t* name) override
    {
        CString value;
        if (IMainFrameApp* app = MainFrameApp())
            app->ReadStringSetting(kSettings, name, value);
        return value;
    }
    void WriteInt(const char16_t* name, int value) override
    {
        if (IMainFrameApp* app = MainFrameApp())
            app->WriteIntSetting(kSettings, name, value);
    }
    void WriteString(const char16_t* name, const CString& value) override
    {
        if (IMainFrameApp* app = MainFrameApp())
            app->WriteStringSetting(kSettings, name, value.GetString());
    }
};

// The folders shared by every user of the computer, kept by the device service.
class CServiceSharedSettings : public IGallerySharedSettings {
public:
    explicit CServiceSharedSettings(IKavroServiceConnection& connection)
        : m_connection(connection)
    {
    }
    std::optional<CString> ReadString(const CString& name) override
    {
        // Holds at most 511 characters and the terminator, which is written again after the query
        // so that building the CString cannot run past the buffer.
        char16_t buffer[512] = {};
        if (!m_connection.QueryStringSetting(name.str(), buffer, 512))
            return std::nullopt;
        buffer[511] = 0;
        return CString(buffer);
    }
    bool WriteString(const CString& name, const CString& text) override
    {
        return m_connection.SetStringSetting(name.str(), text.str());
    }
    bool DeleteKey(const CString& name) override { return m_connection.DeleteSettingKey(name.str()); }

private:
    IKavroServiceConnection& m_connection;
};

QString SettingText(const char16_t* name)
{
    // Stays empty when there is no application, so the photo service settings built from it are
    // then empty too.
    CString value;
    if (IMainFrameApp* app = MainFrameApp())
        app->ReadStringSetting(kSettings, name, value);
    return ToQString(value);
}

bool IsAddress(const CString& path)
{
    const QString text = ToQString(path);
    return text.startsWith(u"http://", Qt::CaseInsensitive) || text.startsWith(u"https://", Qt::CaseInsensitive);
}

// Reads a whole file into bytes and reports true only when the full length arrived. An empty file,
// or one of kMaxMetafileBytes or more, is refused before memory is reserved for it. On a failed
// read bytes may already be resized, so callers use it only after true.
bool ReadFileBytes(const CString& path, std::vector<uint8_t>& bytes)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return false;
    const ULONGLONG length = file.GetLength();
    if (length == 0 || length >= CWBImageData::kMaxMetafileBytes) {
        file.Abort();
        return false;
    }
    bytes.resize(static_cast<size_t>(length));
    const bool read = file.Read(bytes.data(), static_cast<UINT>(length)) == length;
    file.Abort();
    return read;
}

} // namespace

CMainFrameGallery::CMainFrameGallery(CWB2MainFrame& frame)
    : m_frame(frame)
    , m_ownUserSettings(std::make_unique<CMemoryGalleryUserSettings>())
    , m_ownLists(std::make_unique<CGalleryLists>(*m_ownUserSettings))
    , m_lists([this] {
        // Runs while the members are being initialised, so m_ownLists has to be declared before
        // m_lists, and m_lists before m_doc, which receives the pointer. Moving these declarations
        // in the header would hand on an unset pointer.
        IMainFrameApp* app = MainFrameApp();
        CGalleryLists* shared = app ? app->GetGalleryLists() : nullptr;
        return shared ? shared : m_ownLists.get();
    }())
    , m_treeSettings(std::make_unique<CAppTreeSettings>())
    , m_doc(m_lists)
    , m_context(std::make_unique<QObject>())
    , m_calls(std::make_unique<kavro::CThreadCallQueue>())
    , m_downloads(std::make_unique<kavro::CBackgroundCall<std::vector<CString>>>(
          [calls = m_calls.get()](std::function<void()> call) { calls->Post(std::move(call)); }))
{
    // The service settings are read once here; changing them later has no effect on a client that
    // already exists.
    SPhotoServiceSettings service { SettingText(u"PhotoServiceRestUrl"), SettingText(u"PhotoServiceApiKey"),
        SettingText(u"PhotoServiceImageHost") };
    // Searches and thumbnails fail on threads of their own: the message shows on the user
    // interface's.
    m_photoSearch
        = std::make_unique<CFlickrClient>(std::move(service), QStringLiteral("Tavrin"), [](const QString& text) {
              // The text is captured by value because the call is queued: by the time the message
              // box opens, the failing thread has moved on and its string may be gone.
              QMetaObject::invokeMethod(
                  QCoreApplication::instance(), [text] { AfxMessageBox(FromQString(text), MB_OK | MB_ICONWARNING); },
                  Qt::QueuedConnection);
          });
    m_doc.SetPhotoSearch(m_photoSearch.get());
}

CMainFrameGallery::~CMainFrameGallery()
{
    // Downloads end, and are waited for, before the client they use goes.
    m_downloads.reset();
    // The pointer is a QPointer and turns null when the window's parent has already deleted it, so
    // the window is not deleted twice.
    if (m_downloadProgress)
        delete m_downloadProgress.data();
    // The model is cut loose from the view and the client before the members go, so it is not left
    // with pointers to either while it is destroyed.
    m_doc.SetListView(nullptr);
    m_doc.SetWindowState(nullptr);
    m_doc.SetPhotoSearch(nullptr);
    // The lists may be the application's, but m_sharedSettings belongs to this object. Without
    // this call shared lists would keep a pointer to settings that are about to be destroyed.
    if (m_lists)
        m_lists->SetSharedSettings(nullptr);
}

bool CMainFrameGallery::IsLinuxSwitch() const
{
    IMainFrameApp* app = MainFrameApp();
    return app && app->IsLinuxSwitch();
}

// Builds a fresh set of options at each call. The two link callbacks look up the application when
// they are run, not now, and do nothing if there is none.
CDirTreeCtrl::SOptions CMainFrameGallery::TreeOptions() const
{
    CDirTreeCtrl::SOptions options;
    options.linuxSwitch = IsLinuxSwitch();
    // The document camera panel is part of this program, so its pictures' folders show.
    options.documentCamera = true;
    options.defaultFolder = [](int kind) { return DefaultFolder(kind); };
    options.openEncyclopedia = [] {
        if (IMainFrameApp* app = MainFrameApp())
            app->OpenEncyclopedia();
    };
    options.openWebResources = [] {
        if (IMainFrameApp* app = MainFrameApp())
            app->OpenWebResourcesLink();
    };
    return options;
}

void CMainFrameGallery::LoadSettings()
{
    // Without a connected service the shared folders stay as the service keeps them.
    CKavroServiceConnection* connection = m_frame.DeviceSession().Connection();
    // The shared settings have to be in place before LoadGallerySettings below, which would
    // otherwise read the lists without them. The same goes for the per-user switch.
    if (connection && connection->IsConnected()) {
        m_sharedSettings = std::make_unique<CServiceSharedSettings>(*connection);
        m_lists->SetSharedSettings(m_sharedSettings.get());
    }
    m_lists->SetEverythingPerUser(IsLinuxSwitch());
    m_lists->LoadGallerySettings();
    // The suite's own clip art and templates, installed beside the programs, are the first folders
    // of their kinds, named for what they hold rather than again for their kind's root.
    const QString builtIn = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Gallery"));
    // Added only while the kind has no folder at all. Since the lists are saved below, a later
    // start normally finds the entry and doesn't add it again.
    if (m_lists->GetImageDirCount(GalleryFolders) == 0 && QFileInfo(builtIn).isDir())
        m_lists->AddImageDirectory(GalleryFolders, u"Clip Art", FromQString(builtIn), -1, true);
    const QString templates = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Templates"));
    if (m_lists->GetImageDirCount(Templates) == 0 && QFileInfo(templates).isDir())
        m_lists->AddImageDirectory(Templates, u"Standard Templates", FromQString(templates), -1, true);
    m_lists->SaveGalleryDirectories();
    // Set last; from here on EnsureSettingsLoaded does nothing.
    m_loaded = true;
}

// Called with the views when they appear and with null pointers when they go. The model is told
// about the list in both cases, but the callbacks are installed only on a list that exists.
void CMainFrameGallery::AttachViews(CDirTreeCtrl* tree, CGListView* list, CSplitFrame* window)
{
    m_tree = tree;
    m_list = list;
    m_window = window;
    m_doc.SetListView(list);
    if (!list)
        return;

    list->SetAddHandler(
        [this](const std::vector<CString>& paths, bool asBackground) { AddImages(paths, asBackground); });
    list->SetProgramsOwnCheck([this] { return ShowsProgramsOwnTemplates(); });
    // Sent rather than posted, so the command has been carried out when the list's handler
    // returns. Before the frame has a window, and after it has lost it, the command is dropped.
    list->SetCommandHandler([this](unsigned command) {
        if (CWnd* frame = &m_frame; frame->m_hWnd)
            frame->SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
    });
    // A template's first page, read from its file without a window: a file that cannot be read
    // shows nothing and its cell says so. A page stored without a size takes the size of the
    // page it goes onto, the board's: the screen until a board is calibrated.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Measured once when the views are attached and copied into the renderer, which therefore
    // needs neither the screen nor this object later. Without a screen, 1024 by 768 is assumed.
    const QSize board = screen ? screen->size() : QSize(1024, 768);
    list->SetTemplateRenderer([board](const QString& path, QSize cell) {
        // A separate document is opened for every picture and dropped afterwards, so drawing a
        // thumbnail does not touch the active document.
        CWBDoc document;
        if (!document.OnOpenDocument(FromQString(path)))
            return QImage();
        // One missing dimension is enough to replace both: a page of 800 by 0 becomes as large as
        // the board, not 800 wide.
        if (CPage* page = document.GetPageByNumber(1);
            page && (page->GetWidth(false) <= 0 || page->GetHeight(false) <= 0))
            page->SetPageSize(board.width(), board.height());
        return CDocumentExport(document).RenderPagePicture(1, CSize(cell.width(), cell.height()));
    });
    // The raw pointer can be taken here because the constructor has already made the client and
    // nothing replaces it afterwards.
    list->SetPhotoDownloader([search = m_photoSearch.get()](const SImgFileInfo& item, QImage& image, int size) {
        return search->DownloadPhotoImage(item, image, size);
    });
}

// Only composes the path and creates nothing; callers that need the folder make it. With the
// documents in /home/a/Documents, Templates gives /home/a/Documents/Templates.
CString CMainFrameGallery::DefaultFolder(int kind)
{
    const char16_t* name = nullptr;
    switch (kind) {
    case Favorites:
        name = u"Favorites";
        break;
    case Templates:
        name = u"Templates";
        break;
    case PhotoSearch:
        name = u"Flickr Downloads";
        break;
    case DocumentCamera:
        name = u"Document Camera";
        break;
    case EncyclopediaContent:
        name = u"Britannica_Content";
        break;
    default:
        return CString();
    }
    // With no documents location the answer is empty. Joining the name to an empty path would give
    // a relative folder that depends on the working directory.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return CString();
    return FromQString(QDir(documents).filePath(QString::fromUtf16(name)));
}

namespace {

// A folder installed with the program, beside it.
bool IsProgramsFolder(const QFileInfo& folder)
{
    // Canonical paths are compared, so a symbolic link into the program's folder counts as well. A
    // folder that does not exist has an empty canonical path and is not the program's. The added
    // slash keeps neighbours apart: for /opt/app, /opt/app/Templates matches and /opt/app-data
    // does not.
    const QString program = QDir(QCoreApplication::applicationDirPath()).canonicalPath();
    const QString where = folder.canonicalFilePath();
    return !where.isEmpty() && (where == program || where.startsWith(program + u'/'));
}

} // namespace

bool CMainFrameGallery::ShowsProgramsOwnTemplates() const
{
    return m_doc.GetKind() == Templates && IsProgramsFolder(QFileInfo(ToQString(m_doc.GetFolderPath())));
}

// Takes the shown folder if it is an existing, writable template folder outside the program's own.
// Otherwise it falls back to the default folder, and the result is empty only when there is no
// documents location.
CString CMainFrameGallery::TemplateFolderForSaving() const
{
    const QFileInfo shown(ToQString(m_doc.GetFolderPath()));
    const QString where = shown.canonicalFilePath();
    if (m_doc.GetKind() == Templates && !where.isEmpty() && shown.isDir() && shown.isWritable()
        && !IsProgramsFolder(shown))
        return FromQString(shown.absoluteFilePath());
    const CString own = DefaultFolder(Templates);
    if (!own.IsEmpty())
        QDir().mkpath(ToQString(own));
    return own;
}

CWBDoc* CMainFrameGallery::ActiveDoc() const { return m_frame.GetActiveDoc(); }

// Also marks the document as modified, so the methods that change a page through here need not do
// so themselves. An active view of another type is left alone, but the document is still marked.
void CMainFrameGallery::RedrawPage()
{
    if (auto* view = dynamic_cast<CWB2View*>(m_frame.GetActivePageView()))
        view->OnPageContentReset();
    if (CWBDoc* doc = ActiveDoc())
        doc->SetModifiedFlag(true);
}

// Delivers the batch in a single call to use. For a.png and one web photo, a.png waits for the
// download and both arrive together in their original order. True means use has run or the
// download has started, not that use succeeded.
bool CMainFrameGallery::WithLocalFiles(
    const std::vector<CString>& paths, std::function<void(const std::vector<CString>&)> use)
{
    if (paths.empty())
        return false;
    if (std::none_of(paths.begin(), paths.end(), IsAddress)) {
        use(paths);
        return true;
    }
    // A photo is kept in the photo folder first; the page takes the copy.
    const CString folder = DefaultFolder(PhotoSearch);
    CFlickrClient* client = m_photoSearch.get();
    // There is one progress window at a time, so one left from an earlier download is removed
    // before the pointer is overwritten.
    if (m_downloadProgress)
        delete m_downloadProgress.data();
    // Equal minimum and maximum make the bar show activity without a percentage, as the total size
    // isn't known here.
    m_downloadProgress = new QProgressDialog(QObject::tr("Downloading the photo..."), QObject::tr("Cancel"), 0, 0,
        m_frame.m_hWnd ? m_frame.GetWidget() : nullptr);
    m_downloadProgress->setWindowTitle(QObject::tr("Gallery"));
    m_downloadProgress->setWindowModality(Qt::WindowModal);
    m_downloadProgress->setMinimumDuration(800);
    m_downloadProgress->setValue(0);
    // m_context is the receiver, so the connection ends when that object does and the lambda
    // cannot run afterwards with a stale this. The window is removed with deleteLater because it
    // is still emitting this very signal.
    QObject::connect(m_downloadProgress.data(), &QProgressDialog::canceled, m_context.get(), [this] {
        m_downloads->Cancel();
        if (m_downloadProgress)
            m_downloadProgress->deleteLater();
    });
    // The first function does the background work and captures copies and the client pointer but
    // not this, so it touches no other gallery state. The second one, which does use this, comes
    // back through m_calls.
    m_downloads->Start(
        [paths, folder, client](const kavro::CHelperCancel& cancel) {
            std::vector<CString> files;
            for (const CString& path : paths) {
                // Checked before each path; the transfer itself gets the same cancel object, so a
                // long download need not finish first.
                if (cancel.IsCancelled())
                    break;
                if (!IsAddress(path)) {
                    files.push_back(path);
                    continue;
                }
                // Skips just this address when the photo folder is unavailable; local files in the
                // same batch still go through.
                if (folder.IsEmpty() || !QDir().mkpath(ToQString(folder)))
                    continue;
                QString id, name;
                SplitPhotoUrl(ToQString(path), id, name);
                const QString target = QDir(ToQString(folder)).filePath(SafeDownloadName(name));
                if (client->DownloadUrlToFile(ToQString(path), target, &cancel))
                    files.push_back(FromQString(target));
            }
            return files;
        },
        [this, use = std::move(use)](std::vector<CString> files) {
            if (m_downloadProgress)
                m_downloadProgress->deleteLater();
            // When every download failed there is nothing to place, and use is not called at all.
            if (!files.empty())
                use(files);
        });
    return true;
}

bool CMainFrameGallery::SetBackgroundFromBytes(const std::vector<uint8_t>& bytes)
{
    CWBDoc* doc = ActiveDoc();
    // If the document refuses the bytes, the page is neither redrawn nor marked as modified.
    if (!doc || !doc->SetPageBackground(bytes))
        return false;
    RedrawPage();
    return true;
}

bool CMainFrameGallery::AddImages(const std::vector<CString>& paths, bool asBackground)
{
    if (!ActiveDoc() || paths.empty())
        return false;
    // Local files are placed at once; downloaded photos when they arrive.
    if (std::none_of(paths.begin(), paths.end(), IsAddress))
        return PlaceImages(paths, asBackground);
    // The result of placing is lost on this path, which is why local files are handled above,
    // where it can be returned. PlaceImages asks for the active document again on arrival, so
    // photos land in the document that is active then.
    return WithLocalFiles(
        paths, [this, asBackground](const std::vector<CString>& files) { PlaceImages(files, asBackground); });
}

// A page has one background, so only the first file is used for it and the rest are ignored. As
// objects, all the files go to the document in one call.
bool CMainFrameGallery::PlaceImages(const std::vector<CString>& files, bool asBackground)
{
    CWBDoc* doc = ActiveDoc();
    if (!doc || files.empty())
        return false;
    if (asBackground) {
        std::vector<uint8_t> bytes;
        return ReadFileBytes(files.front(), bytes) && SetBackgroundFromBytes(bytes);
    }
    if (!doc->InsertPictureFiles(files, INT_MIN, INT_MIN, -1))
        return false;
    RedrawPage();
    return true;
}

// Encodes the picture as PNG once, for both ways: the background takes the bytes directly, while
// an object is inserted from a file.
bool CMainFrameGallery::AddPicture(const QImage& picture, bool asBackground)
{
    if (picture.isNull() || !ActiveDoc())
        return false;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return false;
    if (asBackground)
        return SetBackgroundFromBytes(std::vector<uint8_t>(encoded.begin(), encoded.end()));
    // The picture goes through a file of its own, as pictures from the gallery do; the person's
    // clipboard is never used.
    QTemporaryDir folder;
    // The folder is deleted when this method returns. That is early enough only because AddImages
    // handles a local path before it returns; it must not be deferred.
    if (!folder.isValid())
        return false;
    const QString path = folder.filePath(QStringLiteral("camera.png"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(encoded) != encoded.size())
        return false;
    // Closed first, so that buffered bytes are in the file before it is read again through its
    // path.
    file.close();
    return AddImages({ FromQString(path) }, false);
}

// Success is judged by counting before and after the import. As new pages, going from 3 pages to 5
// is true and staying at 3 is false; on the current page its objects are counted the same way.
bool CMainFrameGallery::AddTemplates(const std::vector<CString>& paths, bool asNewPages)
{
    CWBDoc* doc = ActiveDoc();
    if (!doc || paths.empty())
        return false;
    if (asNewPages) {
        const int pages = doc->GetPageCount();
        doc->Import().MergeFiles(paths);
        return doc->GetPageCount() > pages;
    }
    CPage* page = doc->GetCurrentPage();
    const int objects = page ? page->GetObjectCount() : 0;
    doc->Import().InsertTemplates(paths);
    RedrawPage();
    return page && page->GetObjectCount() > objects;
}

void CMainFrameGallery::AddToFavorites(const std::vector<CString>& paths)
{
    // Web photos are downloaded first, so the favourites are given local files. The lists are
    // saved once after the whole batch, and the list is refreshed only if it shows favourites.
    WithLocalFiles(paths, [this](const std::vector<CString>& files) {
        if (files.empty())
            return;
        for (const CString& file : files)
            m_lists->MoveFavorite(file, kTopFavoritesFolder);
        m_lists->SaveGalleryDirectories();
        if (m_list)
            m_list->RefreshIfShowing(Favorites);
    });
}

// Does nothing unless templates are shown, at least one is selected and they are not the program's
// own. The question is asked only after these checks, and the selected paths are read after the
// answer.
void CMainFrameGallery::DeleteTemplates()
{
    if (!m_window || ShownKind() != Templates || SelectedCount() == 0 || ShowsProgramsOwnTemplates())
        return;
    const bool confirmed = confirmDeleteTemplates
        ? confirmDeleteTemplates()
        : AfxMessageBox(CString(u"Are you sure you want to permanently delete this Template(s)?\nThis deletion "
                                u"cannot be undone."),
              MB_OKCANCEL | MB_ICONQUESTION)
            == IDOK;
    if (confirmed)
        m_window->RemoveGalleryItems(Templates, m_doc.GetSelectedPaths(), true);
}

// A child widget with the focus, such as an editor open inside the tree, counts here too. The two
// delete methods below ask for the tree or list itself, so Delete pressed in such an editor stays
// with the editor.
bool CMainFrameGallery::HasFocus() const
{
    const QWidget* focus = QApplication::focusWidget();
    auto within
        = [focus](const QWidget* part) { return part && focus && (part == focus || part->isAncestorOf(focus)); };
    return (m_tree && within(m_tree->Tree())) || (m_list && within(m_list->List()));
}

bool CMainFrameGallery::CanDeleteWhereFocused() const
{
    if (m_tree && m_tree->Tree()->hasFocus())
        return m_doc.CanRemoveFolder();
    // Favourites can be removed from any folder, templates only when they are not the ones
    // installed with the program.
    if (m_list && m_list->List()->hasFocus())
        return ((ShownKind() == Templates && !ShowsProgramsOwnTemplates()) || ShownKind() == Favorites)
            && SelectedCount() > 0;
    return false;
}

// Returns true whenever the tree or list has the focus, even if nothing could be removed, so the
// caller can treat the key as used. Templates are confirmed in DeleteTemplates; favourites are
// removed without a question from here.
bool CMainFrameGallery::OnDeleteKey()
{
    if (m_tree && m_tree->Tree()->hasFocus()) {
        if (m_window && m_doc.CanRemoveFolder())
            m_window->RemoveFolder();
        return true;
    }
    if (m_list && m_list->List()->hasFocus()) {
        if (ShownKind() == Templates && SelectedCount() > 0)
            DeleteTemplates();
        else if (ShownKind() == Favorites && SelectedCount() > 0 && m_window)
            m_window->RemoveGalleryItems(Favorites, m_doc.GetSelectedPaths(), true);
        return true;
    }
    return false;
}
