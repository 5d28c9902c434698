#pragma once
// The update check: whether a newer version of the program is available. A job on the job
// system takes the version from the online links file or from the maker's version page and
// hands it back to the user-interface thread, which stores it (section "VersionInfo") with the
// time of the check and tells whoever asked. Nothing is ever downloaded or run: the person is
// only pointed at the download page.

#include "platform/base/String.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class CProfileStore;
namespace kavro {
class CThreadCallQueue;
}

// A version text: up to four numbers separated by dots, then an optional suffix ("3.0 beta").
struct SVersionText {
    std::array<long long, 4> numbers {};
    std::u16string suffix;
};
SVersionText ParseVersionText(std::u16string_view text);
// True when current is older than available: the numbers in order, then a version with a
// suffix is older than the same without, then the suffixes compared unit by unit.
bool IsOlderVersion(const CString& current, const CString& available);
// The running program's version; false when it has none.
bool GetAppFileVersion(CString& out);

// The version after the first marker in a reply (read from its first kMaxReplyBytes, code page
// 1252), up to a '<' or the line's end and trimmed; empty when there is no marker or the text
// is not a plausible version (it must start with a digit, hold no control character and be at
// most kMaxVersionLength long).
inline constexpr size_t kMaxReplyBytes = 50000;
inline constexpr size_t kMaxVersionLength = 64;
CString FindVersionInReply(std::string_view reply, const CString& marker);
bool IsPlausibleVersionText(const CString& text);

// The start-up rule: frequency in days (0 or less: every start, above 1000: never), the last
// check and now in seconds since 1970 (UTC); no check on a metered connection.
bool IsVersionCheckDue(int frequencyDays, std::int64_t lastCheckedOn, std::int64_t now, bool metered);

// The status text for a failed check's error code.
CString VersionCheckErrorText(int errorCode);

class CVersionCheck {
public:
    struct SAnswer {
        enum EOutcome {
            kStored, // a version was found and stored
            kNoVersion, // the page answered without a version
            kFailed, // no answer: errorCode says why
        };
        EOutcome outcome = kFailed;
        int errorCode = 0;
        CString version;
    };
    using Answer = std::function<void(const SAnswer&)>;
    using OemStrings = std::function<CString(unsigned id)>;

    // settings: the program's store ("VersionInfo"); oemString: the OEM library's strings.
    CVersionCheck(CProfileStore& settings, OemStrings oemString);
    ~CVersionCheck();

    // Starts a check when the start-up rule says it is due; false when not.
    bool StartVersionCheckIfDue(Answer answer);
    // Starts a check now; answer runs later on this thread, at most once (never after this
    // object is gone).
    void StartVersionCheck(Answer answer);

    // Seconds since 1970 (UTC); tests set their own.
    std::function<std::int64_t()> clock;
    // Whether the connection is metered (a mobile or capped link); tests set their own.
    std::function<bool()> isMetered;

private:
    struct SMailbox;
    void Store(const SAnswer& answer);

    CProfileStore& m_settings;
    OemStrings m_oemString;
    std::unique_ptr<kavro::CThreadCallQueue> m_results;
    std::shared_ptr<SMailbox> m_mailbox;
};
