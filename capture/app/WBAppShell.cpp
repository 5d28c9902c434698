// The application's web links and the update check (Help > Online Support, Common Questions and
// Software Updates, the gallery's web resources and encyclopaedia, and the offer of a newer
// version found at start), and the on-screen keyboard.

#include "capture/app/OnlineLinkRequest.h"
#include "capture/app/OnlineLinks.h"
#include "capture/app/VersionCheck.h"
#include "capture/app/WBApp.h"
#include "platform/system/OnScreenKeyboard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

namespace {

// Ties menu commands and gallery calls to web links. Each link goes through OpenOnlineLink with a
// COnlineLinks getter, the one request object that LinkRequest keeps, and the main window's
// widget. StartShellLinks gives the link table and the version check the same source of OEM
// strings. The offer of a newer version makes no request of its own: it compares the running
// version with the one stored in the settings, and opens the update link only on Yes.
constexpr UINT kOnlineSupportCommand = 1600;
constexpr UINT kSoftwareUpdatesCommand = 1601;
constexpr UINT kCommonQuestionsCommand = 1604;
constexpr UINT kOnScreenKeyboardCommand = 1793;
// These bits work in reverse: a bit that is set takes its command away.
constexpr unsigned kFeatureNoOnlineSupport = 0x100;
constexpr unsigned kFeatureNoCommonQuestions = 0x400;
constexpr unsigned kFeatureNoSoftwareUpdates = 0x800;

// Options is in the Tools menu of this program.
constexpr const char16_t* kNewerVersionOffer
    = u"The version of the application you are using (%1) is not the latest one.\nWe recommend updating it to "
      u"version (%2).\n\nTo do this, choose the Tools>Options menu and then Software Updates.\n\nWould you like to "
      u"update the software now?";

} // namespace

void CWBApp::MapShellCommands()
{
    MapCommand(kOnlineSupportCommand,
        [this] { OpenOnlineLink(LinkRequest(), &COnlineLinks::GetOnlineSupportLink, MainWidget()); });
    MapCommand(
        kCommonQuestionsCommand, [this] { OpenOnlineLink(LinkRequest(), &COnlineLinks::GetFaqLink, MainWidget()); });
    MapCommand(kSoftwareUpdatesCommand,
        [this] { OpenOnlineLink(LinkRequest(), &COnlineLinks::GetSoftwareUpdateLink, MainWidget()); });
    MapCommand(kOnScreenKeyboardCommand, [] {
        // Looked up before starting, so that a missing keyboard and one that fails to start get
        // different messages.
        if (kavro::FindOnScreenKeyboard().empty())
            AfxMessageBox(CString(u"No on-screen keyboard is installed. Install the package \"onboard\" to type "
                                  u"with one."),
                MB_OK | MB_ICONINFORMATION);
        else if (!kavro::StartOnScreenKeyboard())
            AfxMessageBox(CString(u"The on-screen keyboard could not be started."), MB_OK | MB_ICONWARNING);
    });
}

void CWBApp::OpenWebResourcesLink() { OpenOnlineLink(LinkRequest(), &COnlineLinks::GetWebResourcesLink, MainWidget()); }

void CWBApp::OpenEncyclopediaLink() { OpenOnlineLink(LinkRequest(), &COnlineLinks::GetEncyclopediaLink, MainWidget()); }

// The encyclopaedia's own program does not exist on this platform: its web address it is.
void CWBApp::OpenEncyclopedia() { OpenEncyclopediaLink(); }

void CWBApp::StartShellLinks()
{
    // The lambda holds a plain pointer, not ownership: the object in m_services must outlive every
    // use of this function.
    auto oem = [services = m_services.get()](unsigned id) { return services->OemString(id); };
    COnlineLinks::Instance().Initialize(oem, 0);
    m_versionCheck = std::make_unique<CVersionCheck>(m_settings, oem);
}

void CWBApp::AddRemovedShellCommands(std::vector<UINT>& commands) const
{
    const std::pair<unsigned, UINT> removable[]
        = { { kFeatureNoOnlineSupport, kOnlineSupportCommand }, { kFeatureNoCommonQuestions, kCommonQuestionsCommand },
              { kFeatureNoSoftwareUpdates, kSoftwareUpdatesCommand } };
    // With bits 0x100 and 0x800 set, commands 1600 and 1601 are added and 1604 is not.
    for (const auto& [bit, command] : removable)
        if (m_services->HasOemFeature(bit))
            commands.push_back(command);
}

void CWBApp::OfferNewerVersion()
{
    CString available, running;
    m_settings.ReadString(u"VersionInfo", u"LastAvailableVersionStr", available);
    // The order matters: GetAppFileVersion fills in running, which the comparison then reads, and
    // if it fails no comparison is made.
    if (!GetAppFileVersion(running) || !IsOlderVersion(running, available))
        return;
    // The arguments follow the placeholders: %1 is the running version, %2 the available one.
    if (AfxMessageBox(FormatMessageText(CString(kNewerVersionOffer), { running, available }), MB_YESNO | MB_ICONWARNING)
        == IDYES)
        OpenOnlineLink(LinkRequest(), &COnlineLinks::GetSoftwareUpdateLink, MainWidget());
}

// Null while there is no main window or it has no handle.
QWidget* CWBApp::MainWidget() const { return m_pMainWnd && m_pMainWnd->m_hWnd ? m_pMainWnd->GetWidget() : nullptr; }

COnlineLinkRequest& CWBApp::LinkRequest()
{
    // Made on first use and then kept, so all the links share one request object.
    if (!m_linkRequest)
        m_linkRequest = std::make_unique<COnlineLinkRequest>();
    return *m_linkRequest;
}
