#pragma once
// COnlineLinks: the program's web addresses (online support, common questions, downloads,
// software updates, the client download named in invitations, and the gallery's web resources
// and encyclopaedia) and the latest version, read once from the maker's online links file;
// the OEM library and the program's own defaults fill in what the file does not give.
// OpenWithShell hands a web address to the desktop's browser.

#include "platform/base/String.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

namespace kavro {
class CHelperCancel;
}

class COnlineLinks {
public:
    enum EKey {
        kLastVersion,
        kOnlineSupport,
        kFaq,
        kDownload,
        kUpdate,
        kInvite,
        kWebResources,
        kEncyclopedia,
        kKeyCount,
    };
    // The links file is read from at most this many bytes.
    static constexpr size_t kMaxFileBytes = 9999;
    using Values = std::array<CString, kKeyCount>;
    using OemStrings = std::function<CString(unsigned id)>;

    static COnlineLinks& Instance();

    // oemString: the OEM library's strings (empty when it has none), read here once; languageId
    // is tried first in the keys (0: none). Forgets what an earlier download found.
    void Initialize(OemStrings oemString, std::uint16_t languageId);
    // Reads the links file once it can; a failure is quiet and the next call tries again. The
    // read blocks its thread, so on the user-interface thread this returns at once and the
    // getters answer from what was read so far: that thread reads through COnlineLinkRequest,
    // on a background call. cancel (may be null) stops a read under way.
    void EnsureDownloaded(const kavro::CHelperCancel* cancel = nullptr);
    bool IsDownloaded() const;
    // Whether a getter would answer better after a read: not read yet, and an address to read.
    bool NeedsDownload() const;

    CString GetOnlineSupportLink();
    CString GetFaqLink();
    // Its own key, else the downloads key, else the OEM string or the default.
    CString GetSoftwareUpdateLink();
    // Where the program is downloaded, for meeting invitations: as the update link, by its own key.
    CString GetInvitationDownloadLink();
    CString GetWebResourcesLink();
    CString GetEncyclopediaLink();
    // The downloaded latest version, empty when the file gave none.
    CString GetLatestVersionText();

    // The values of the keys in a links file's text (code page 1252): for each key the first
    // language form found, in the order of languageIds, then the key without a language.
    static Values Parse(std::string_view text, std::span<const std::uint16_t> languageIds);
    // The language forms tried, in order: the table's id, the user's, the system's, each also as
    // its primary language with the default sub-language; no repeats.
    static std::vector<std::uint16_t> LanguageForms(
        std::uint16_t tableId, std::uint16_t userId, std::uint16_t systemId);
    // Where the links file is read from: KAVRO_ONLINE_LINKS_URL, else OEM string 5041; empty
    // when neither names one (the program knows no maker's site of its own), and then the links
    // are the OEM library's or the program's defaults.
    CString FileAddress() const;

private:
    CString GetLink(EKey key, const CString COnlineLinks::*oem, const char16_t* fallback);

    mutable std::mutex m_mutex; // guards the values below
    std::mutex m_downloadMutex; // one download at a time
    // The OEM library's links file address and its overrides of the links.
    CString m_oemFileAddress, m_oemOnlineSupport, m_oemFaq, m_oemDownload, m_oemWebResources, m_oemEncyclopedia;
    std::uint16_t m_languageId = 0;
    bool m_downloaded = false;
    Values m_values;
};

// Opens a web address in the desktop's browser, handed over as one argument and never through
// a shell. Only http and https addresses are opened; anything else, or a browser that cannot be
// started, is refused with a message. False when nothing was opened.
bool OpenWithShell(const CString& text);
// Whether text is an http or https address with a host, which OpenWithShell would open.
bool IsWebAddress(const CString& text);
