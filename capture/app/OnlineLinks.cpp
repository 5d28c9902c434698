/*
 * Answers a request for a link from up to three sources: the downloaded links file, the OEM
 * strings copied by Initialize, and built-in defaults. EnsureDownloaded fetches the file, Parse
 * picks one value per key by language, and GetLink chooses among the sources. One instance is
 * shared between threads: m_mutex guards the stored values, while m_downloadMutex is held for a
 * whole read and is taken first. Initialize has to run before a read for the OEM address and the
 * language to count. OpenWithShell checks an address and then passes it to the desktop handler.
 */
#include "capture/app/OnlineLinks.h"

#include "common/LanguageHelper.h"
#include "platform/base/CodePage.h"
#include "platform/base/QtString.h"
#include "platform/net/InternetSession.h"
#include "platform/system/DesktopHandler.h"
#include "platform/system/HelperRun.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr unsigned kOemLinksFile = 5041;
constexpr unsigned kOemOnlineSupport = 5009;
constexpr unsigned kOemFaq = 5011;
constexpr unsigned kOemDownload = 5012;
constexpr unsigned kOemWebResources = 5058;
constexpr unsigned kOemEncyclopedia = 5059;

// The program's own addresses where neither the links file nor the OEM library gives one.
constexpr const char16_t* kDefaultOnlineSupport = u"https://www.kavro.invalid/support/";
constexpr const char16_t* kDefaultFaq = u"https://www.kavro.invalid/support/questions/";
constexpr const char16_t* kDefaultDownload = u"https://www.kavro.invalid/downloads/";
constexpr const char16_t* kDefaultWebResources = u"https://www.kavro.invalid/resources/";
constexpr const char16_t* kDefaultEncyclopedia = u"https://www.kavro.invalid/encyclopaedia/";

constexpr const char* kKeyFormats[COnlineLinks::kKeyCount] = {
    "PC_CAP_LASTVERSION%s:",
    "PCONLINESUPPORT%s:",
    "PCFAQ%s:",
    "PCDOWNLOAD%s:",
    "PC_CAP_UPDATE%s:",
    "PC_CAP_INVITE%s:",
    "WEBRESOURCES%s:",
    "BRITANNICA%s:",
};

// format must contain %s: without it find gives npos and replace throws. "PCFAQ%s:" with "1033"
// gives "PCFAQ1033:", and with an empty language "PCFAQ:".
std::string LinksKeyText(const char* format, const std::string& language)
{
    std::string key(format);
    key.replace(key.find("%s"), 2, language);
    return key;
}

bool IsLinksBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// 0 stands for an unset or empty variable, and LanguageForms skips it.
std::uint16_t LinksLocaleLanguage(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value ? KavroLanguageHelper::LanguageIdOfLocale(value) : 0;
}

} // namespace

COnlineLinks& COnlineLinks::Instance()
{
    static COnlineLinks links;
    return links;
}

void COnlineLinks::Initialize(OemStrings oemString, std::uint16_t languageId)
{
    auto oem = [&](unsigned id) { return oemString ? oemString(id) : CString(); };
    // oemString is called while m_mutex is held, so it must not call back into a method that takes
    // this lock, such as IsDownloaded.
    std::lock_guard lock(m_mutex);
    m_oemFileAddress = oem(kOemLinksFile);
    m_oemOnlineSupport = oem(kOemOnlineSupport);
    m_oemFaq = oem(kOemFaq);
    m_oemDownload = oem(kOemDownload);
    m_oemWebResources = oem(kOemWebResources);
    m_oemEncyclopedia = oem(kOemEncyclopedia);
    m_languageId = languageId;
    m_downloaded = false;
    m_values = {};
}

bool COnlineLinks::IsDownloaded() const
{
    std::lock_guard lock(m_mutex);
    return m_downloaded;
}

std::vector<std::uint16_t> COnlineLinks::LanguageForms(
    std::uint16_t tableId, std::uint16_t userId, std::uint16_t systemId)
{
    std::vector<std::uint16_t> forms;
    for (std::uint16_t id : { tableId, userId, systemId }) {
        if (id == 0)
            continue;
        // The low 10 bits hold the primary language, and 0x400 sets the default sub-language:
        // 0x0C07 (3079) also gives 0x0407 (1031). For 0x0409 both forms are equal, so it is added
        // once.
        for (std::uint16_t form : { id, std::uint16_t((id & 0x3FF) | 0x400) })
            if (std::find(forms.begin(), forms.end(), form) == forms.end())
                forms.push_back(form);
    }
    return forms;
}

COnlineLinks::Values COnlineLinks::Parse(std::string_view text, std::span<const std::uint16_t> languageIds)
{
    text = text.substr(0, std::min(text.size(), kMaxFileBytes));
    Values values;
    for (int key = 0; key < kKeyCount; ++key) {
        // Candidates run from the language forms to the bare key, so a language's own value beats
        // the general one wherever the two stand in the text.
        std::vector<std::string> candidates;
        for (std::uint16_t id : languageIds)
            candidates.push_back(LinksKeyText(kKeyFormats[key], std::to_string(id)));
        candidates.push_back(LinksKeyText(kKeyFormats[key], {}));
        for (const std::string& candidate : candidates) {
            // The search matches anywhere in the text, not just at a line's start, and takes the
            // first occurrence.
            const size_t at = text.find(candidate);
            if (at == std::string_view::npos)
                continue;
            // The value ends at a tag or line break and loses the blanks around it: "PCFAQ:  abc
            // <br>" gives "abc".
            size_t begin = at + candidate.size();
            while (begin < text.size() && IsLinksBlank(text[begin]))
                ++begin;
            size_t end = begin;
            while (end < text.size() && text[end] != '<' && text[end] != '\n' && text[end] != '\r')
                ++end;
            while (end > begin && IsLinksBlank(text[end - 1]))
                --end;
            values[key] = CString(kavro::AnsiToUtf16(text.substr(begin, end - begin)));
            // A key that is found with nothing after it also ends the search; its value stays
            // empty and GetLink moves on to the OEM string.
            break;
        }
    }
    return values;
}

CString COnlineLinks::FileAddress() const
{
    if (const char* address = std::getenv("KAVRO_ONLINE_LINKS_URL"); address && *address)
        return CString::FromUtf8(address);
    std::lock_guard lock(m_mutex);
    return m_oemFileAddress;
}

bool COnlineLinks::NeedsDownload() const { return !IsDownloaded() && !FileAddress().IsEmpty(); }

void COnlineLinks::EnsureDownloaded(const kavro::CHelperCancel* cancel)
{
    if (!NeedsDownload())
        return;
    // Without an application object there is no such thread to keep free, and the read goes ahead
    // on the caller's.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        return;
    // One read at a time; a second caller finds the file read when it gets its turn.
    std::lock_guard download(m_downloadMutex);
    std::uint16_t tableId;
    {
        // m_mutex is let go before the network read, so getters on the user-interface thread need
        // not wait until that read ends.
        std::lock_guard lock(m_mutex);
        if (m_downloaded)
            return;
        tableId = m_languageId;
    }
    kavro::net::CInternetSession session(QStringLiteral("Tavrin"));
    session.SetMaxBytes(kMaxFileBytes);
    session.SetKeepFirstBytes(true);
    session.SetTimeout(std::chrono::seconds(10));
    if (cancel)
        session.SetCancelHandle(cancel->WaitHandle());
    QByteArray body;
    QString error;
    if (!session.Get(ToQString(FileAddress()), body, error))
        return;
    const std::uint16_t user
        = LinksLocaleLanguage("LC_MESSAGES") ? LinksLocaleLanguage("LC_MESSAGES") : LinksLocaleLanguage("LANG");
    const std::vector<std::uint16_t> forms = LanguageForms(tableId, user, LinksLocaleLanguage("LANG"));
    Values values = Parse(std::string_view(body.constData(), size_t(body.size())), forms);
    // Values and flag change under one lock, so GetLink cannot see the flag set while the values
    // are still the old ones.
    std::lock_guard lock(m_mutex);
    m_values = std::move(values);
    m_downloaded = true;
}

CString COnlineLinks::GetLink(EKey key, const CString COnlineLinks::*oem, const char16_t* fallback)
{
    EnsureDownloaded();
    // The lock is taken after EnsureDownloaded, which locks m_mutex itself; std::mutex is not
    // recursive.
    std::lock_guard lock(m_mutex);
    if (m_downloaded && !m_values[key].IsEmpty())
        return m_values[key];
    // With a null fallback the result may be empty, which tells the caller to try another key.
    if (!(this->*oem).IsEmpty() || !fallback)
        return this->*oem;
    return CString(fallback);
}

CString COnlineLinks::GetOnlineSupportLink()
{
    return GetLink(kOnlineSupport, &COnlineLinks::m_oemOnlineSupport, kDefaultOnlineSupport);
}

CString COnlineLinks::GetFaqLink() { return GetLink(kFaq, &COnlineLinks::m_oemFaq, kDefaultFaq); }

CString COnlineLinks::GetSoftwareUpdateLink()
{
    CString link = GetLink(kUpdate, &COnlineLinks::m_oemDownload, nullptr);
    return link.IsEmpty() ? GetLink(kDownload, &COnlineLinks::m_oemDownload, kDefaultDownload) : link;
}

CString COnlineLinks::GetInvitationDownloadLink()
{
    CString link = GetLink(kInvite, &COnlineLinks::m_oemDownload, nullptr);
    return link.IsEmpty() ? GetLink(kDownload, &COnlineLinks::m_oemDownload, kDefaultDownload) : link;
}

CString COnlineLinks::GetWebResourcesLink()
{
    return GetLink(kWebResources, &COnlineLinks::m_oemWebResources, kDefaultWebResources);
}

CString COnlineLinks::GetEncyclopediaLink()
{
    return GetLink(kEncyclopedia, &COnlineLinks::m_oemEncyclopedia, kDefaultEncyclopedia);
}

CString COnlineLinks::GetLatestVersionText()
{
    EnsureDownloaded();
    std::lock_guard lock(m_mutex);
    return m_downloaded ? m_values[kLastVersion] : CString();
}

bool IsWebAddress(const CString& text)
{
    // QUrl lowers the scheme's case, so "HTTP:" passes too. Text with no scheme is refused, as is
    // one without a host.
    const QUrl url(ToQString(text).trimmed(), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

bool OpenWithShell(const CString& text)
{
    if (!IsWebAddress(text)) {
        AfxMessageBox(FormatMessageText(CString(u"The link \"%1\" is not a web address (http or https) and was not "
                                                u"opened."),
                          { text }),
            MB_OK | MB_ICONWARNING);
        return false;
    }
    // Trimmed and parsed as in IsWebAddress, so the address opened is the one that was checked;
    // FullyEncoded leaves it in plain ASCII.
    const QUrl url(ToQString(text).trimmed(), QUrl::StrictMode);
    // Told at once when no handler starts, later when the handler opens nothing.
    return kavro::OpenWithDesktopHandler(url.toString(QUrl::FullyEncoded).toStdString(), [text](const QString& why) {
        AfxMessageBox(FormatMessageText(CString(u"No web browser could be started to open %1: %2"),
                          { text, CString(why.toStdU16String()) }),
            MB_OK | MB_ICONWARNING);
    });
}
