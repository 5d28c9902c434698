#include "capture/app/TeamSpotLink.h"

#include "capture/document/DocumentSnapshot.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/render/DocumentExport.h"
#include "platform/base/OwnFolder.h"
#include "platform/system/RegistryStore.h"
#include "platform/ui/RegisteredMessages.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr char16_t kKey[] = u"Software\\Tidebreak\\TeamSpot";
constexpr const char* kEventNames[] = { "newpage", "savepage", "sessionend", "autosave" };
// The settings' texts are read into buffers of 260 bytes.
constexpr size_t kMaxSettingText = 259;

std::u16string Setting(const kavro::CRegistryStore& machine, const char16_t* name)
{
    std::u16string text = machine.GetString(kKey, name).value_or(std::u16string());
    if (const size_t end = text.find(u'\0'); end != std::u16string::npos)
        text.resize(end);
    if (text.size() > kMaxSettingText)
        text.resize(kMaxSettingText);
    return text;
}

} // namespace

CTeamSpotLink::CTeamSpotLink()
    : CTeamSpotLink(kavro::CRegistryStore(kavro::RegistryRoot::LocalMachine))
{
}

CTeamSpotLink::CTeamSpotLink(const kavro::CRegistryStore& machine)
{
    if (machine.GetDword(kKey, u"KavroMode").value_or(0) != 1)
        return;
    const std::u16string runLock = Setting(machine, u"TeamSpotRunLockFile");
    const std::u16string root = Setting(machine, u"KavroSaveRoot");
    if (runLock.empty() || root.empty())
        return;
    m_runLockFile = std::filesystem::path(runLock);
    m_saveRoot = std::filesystem::path(root);
    const std::u16string title = Setting(machine, u"KavroTitleString");
    m_titleSuffix = CString(u" (") + CString(title.empty() ? u"TeamSpot Mode" : title.c_str()) + u")";
    m_active = true;
    m_commandMessage = RegisterWindowMessage(CString(u"Kavro_IPC_CmdMsg"));
}

CTeamSpotLink::~CTeamSpotLink() { WaitForWrites(); }

void CTeamSpotLink::WaitForWrites()
{
    for (auto& write : m_writes)
        write.Wait();
    m_writes.clear();
}

bool CTeamSpotLink::IsTeamSpotRunning() const
{
    if (!m_active)
        return false;
    const int fd = ::open(m_runLockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    // TeamSpot holds a lock on the file while it runs: ours cannot be had then.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

std::filesystem::path CTeamSpotLink::SnapshotFolder(const std::filesystem::path& root, int event, const std::tm& local)
{
    char dated[64];
    std::snprintf(dated, sizeof dated, "%.4d%.2d%.2d_%.2dh%.2dm%.2ds", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return root / kEventNames[std::clamp(event, 0, 3)] / dated;
}

void CTeamSpotLink::SaveSnapshot(CWBDoc* document, int event)
{
    if (!m_active || !document || event < kEventNewPage || event > kEventAutoSave || !IsTeamSpotRunning())
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    const std::filesystem::path folder = SnapshotFolder(m_saveRoot, event, local);
    // Others may write where the root is: every folder is the person's own, the dated one private,
    // and the files go where the folders held open are, whatever their names lead to by then.
    // A second snapshot in the same second finds its own folder and replaces the files in it.
    auto root = kavro::COwnFolder::Open(m_saveRoot);
    auto eventFolder = root ? root->OpenOrMake(folder.parent_path().filename().string()) : std::nullopt;
    auto dated = eventFolder ? eventFolder->OpenOrMake(folder.filename().string(), true) : std::nullopt;
    if (!dated)
        return;

    // The picture first: a consumer takes the snapshot as whole once the document file is there.
    const int pageNumber = document->GetLastPageNumber();
    if (CPage* page = document->GetPageByNumber(pageNumber)) {
        const CDocumentExport exporter(*document);
        const QImage picture = exporter.RenderPagePicture(pageNumber, exporter.GetExportImageSize(page->GetPageId()));
        QByteArray png;
        QBuffer buffer(&png);
        if (!picture.isNull() && buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"))
            dated->WriteFile("kavro_save.png",
                std::span(reinterpret_cast<const std::uint8_t*>(png.constData()), static_cast<size_t>(png.size())));
    }
    // The pages are copied now, as they are; the file is made of the copy on a worker.
    auto snapshot = std::make_shared<CDocumentSnapshot>(*document);
    if (snapshot->Step(std::chrono::hours(1)) != CDocumentSnapshot::EState::kDone)
        return;
    m_writes.erase(std::remove_if(m_writes.begin(), m_writes.end(),
                       [](const kavro::CJobSystem::CHandle& write) { return write.IsFinished(); }),
        m_writes.end());
    auto target = std::make_shared<kavro::COwnFolder>(std::move(*dated));
    m_writes.push_back(kavro::CJobSystem::Shared().Submit(
        kavro::EJobKind::kRecoverySave, [snapshot, target](const kavro::CJobControl&) {
            const std::vector<std::uint8_t> bytes = snapshot->WriteFile();
            if (!bytes.empty())
                target->WriteFile("kavro_save.wbd", bytes);
        }));
}

void CTeamSpotLink::AppendTitleSuffix(CString& title) const
{
    if (m_active)
        title += m_titleSuffix;
}

bool CTeamSpotLink::IsEndCommand(const MSG& msg, HWND mainWindow) const
{
    return m_active && msg.message == m_commandMessage && msg.hwnd == mainWindow && mainWindow != 0
        && msg.wParam == kEndCommand && msg.lParam == 1;
}
