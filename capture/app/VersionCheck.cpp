/*
 * Finds the latest available program version on a worker and compares version texts.
 * StartVersionCheckIfDue weighs the stored time, the frequency and the connection before it calls
 * StartVersionCheck, whose job takes the number from COnlineLinks or else cuts it out of a web
 * page. The job leaves the settings alone: it posts its result to the object's call queue, and the
 * posted call runs Store before the caller's answer. Jobs reach that queue through a mailbox
 * shared under a lock, which the destructor empties.
 */
#include "capture/app/VersionCheck.h"

#include "capture/app/OnlineLinks.h"
#include "capture/app/ProfileStore.h"
#include "common/SuiteVersion.h"
#include "platform/base/CodePage.h"
#include "platform/base/QtString.h"
#include "platform/net/InternetSession.h"
#include "platform/system/JobSystem.h"
#include "platform/system/ThreadCallQueue.h"

#include <QNetworkInformation>

#include <chrono>
#include <mutex>

namespace {

constexpr const char16_t* kVersionInfoSection = u"VersionInfo";
constexpr unsigned kOemVersionPage = 5013;
constexpr unsigned kOemVersionMarker = 5014;
constexpr const char16_t* kDefaultMarker = u"Last Version Number:";
// The running program's version, shown in About and compared with the one found.
constexpr const char16_t* kProgramVersion = kSuiteVersion;

bool IsVersionSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// The result is a view into the caller's text, so that text must outlive it.
std::u16string_view TrimmedVersion(std::u16string_view text)
{
    while (!text.empty() && IsVersionSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsVersionSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool MeteredConnection()
{
    // Without a reachability backend nothing is known, and the connection counts as unmetered.
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Metered))
        return false;
    // Asked again because the load above may have just created the instance.
    return QNetworkInformation::instance() && QNetworkInformation::instance()->isMetered();
}

} // namespace

// Reads up to four dot-separated numbers and keeps the rest as the suffix: "4.2.1 beta" gives 4,
// 2, 1 and "beta", while "1.2.3.4.5" leaves ".5" as the suffix. A missing number before a dot
// reads as 0.
SVersionText ParseVersionText(std::u16string_view text)
{
    SVersionText version;
    size_t at = 0;
    auto skipBlanks = [&] {
        while (at < text.size() && IsVersionSpace(text[at]))
            ++at;
    };
    for (int index = 0; index < 4; ++index) {
        skipBlanks();
        bool negative = false;
        if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
            negative = text[at] == u'-';
            ++at;
        }
        long long value = 0;
        // The limit is tested before the multiplication, so the value stays below 10^13 however
        // many digits follow.
        while (at < text.size() && ((text[at] >= u'0' && text[at] <= u'9') || text[at] == u'-')) {
            // Digits past what a number can hold are skipped, not wrapped.
            if (text[at] != u'-' && value < 1'000'000'000'000LL)
                value = value * 10 + (text[at] - u'0');
            ++at;
        }
        version.numbers[index] = negative ? -value : value;
        skipBlanks();
        if (index == 3 || at >= text.size() || text[at] != u'.')
            break;
        ++at;
    }
    version.suffix = std::u16string(TrimmedVersion(text.substr(at)));
    return version;
}

// Numbers decide from left to right, as numbers and not as text: 4.2 is older than 4.10. With
// equal numbers, a text with a suffix is older than one without, so "4.2 b1" is older than "4.2".
// Two suffixes compare character by character, which puts "b10" before "b9".
bool IsOlderVersion(const CString& current, const CString& available)
{
    const SVersionText mine = ParseVersionText(current.GetString());
    const SVersionText theirs = ParseVersionText(available.GetString());
    for (size_t i = 0; i < mine.numbers.size(); ++i)
        if (mine.numbers[i] != theirs.numbers[i])
            return mine.numbers[i] < theirs.numbers[i];
    if (mine.suffix.empty())
        return false;
    if (theirs.suffix.empty())
        return true;
    return theirs.suffix > mine.suffix;
}

bool GetAppFileVersion(CString& out)
{
    out = kProgramVersion;
    return true;
}

// Stricter than ParseVersionText, which takes anything: the text must start with a digit, so a
// sign or a leading letter fails, and control characters fail anywhere.
bool IsPlausibleVersionText(const CString& text)
{
    const std::u16string_view view(text.GetString(), size_t(text.GetLength()));
    if (view.empty() || view.size() > kMaxVersionLength || view.front() < u'0' || view.front() > u'9')
        return false;
    for (char16_t c : view)
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            return false;
    return true;
}

CString FindVersionInReply(std::string_view reply, const CString& marker)
{
    reply = reply.substr(0, std::min(reply.size(), kMaxReplyBytes));
    const std::u16string text = kavro::AnsiToUtf16(reply);
    const std::u16string_view key(marker.GetString(), size_t(marker.GetLength()));
    if (key.empty())
        return CString();
    const size_t at = text.find(key);
    if (at == std::u16string::npos)
        return CString();
    const size_t begin = at + key.size();
    // The version ends at the next tag or line break, or at the end of the reply. A marker
    // followed directly by either gives an empty text, which the check below turns away.
    const size_t end = text.find_first_of(u"<\n\r", begin);
    CString version(std::u16string(TrimmedVersion(
        std::u16string_view(text).substr(begin, end == std::u16string::npos ? std::u16string::npos : end - begin))));
    return IsPlausibleVersionText(version) ? version : CString();
}

// Days are whole days since the epoch, not spans of 24 hours: with a frequency of 7, a check late
// on day 100 allows the next from the first second of day 107. A time of 0 or less counts as never
// checked, and a frequency above 1000 turns the check off.
bool IsVersionCheckDue(int frequencyDays, std::int64_t lastCheckedOn, std::int64_t now, bool metered)
{
    if (frequencyDays > 1000)
        return false;
    if (lastCheckedOn > 0 && now / 86400 - lastCheckedOn / 86400 < frequencyDays)
        return false;
    return !metered;
}

// Shared by the object and its jobs, so it outlives whichever goes first; a null queue means the
// object is gone.
struct CVersionCheck::SMailbox {
    std::mutex mutex;
    kavro::CThreadCallQueue* queue = nullptr;
};

CVersionCheck::CVersionCheck(CProfileStore& settings, OemStrings oemString)
    : clock([] {
        using namespace std::chrono;
        return std::int64_t(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
    })
    , isMetered(MeteredConnection)
    , m_settings(settings)
    , m_oemString(std::move(oemString))
    , m_results(std::make_unique<kavro::CThreadCallQueue>())
    , m_mailbox(std::make_shared<SMailbox>())
{
    m_mailbox->queue = m_results.get();
}

CVersionCheck::~CVersionCheck()
{
    // A check still running finds the mailbox closed and its answer goes nowhere.
    std::lock_guard lock(m_mailbox->mutex);
    // Taking the lock waits for a job that is just posting, so the queue is not destroyed under
    // it.
    m_mailbox->queue = nullptr;
}

bool CVersionCheck::StartVersionCheckIfDue(Answer answer)
{
    int frequency = 7, lastChecked = -1;
    m_settings.ReadInt(kVersionInfoSection, u"CheckVersionsFreq", frequency);
    m_settings.ReadInt(kVersionInfoSection, u"LastVersionCheckedOn", lastChecked);
    if (!IsVersionCheckDue(frequency, lastChecked, clock(), isMetered && isMetered()))
        return false;
    StartVersionCheck(std::move(answer));
    return true;
}

void CVersionCheck::StartVersionCheck(Answer answer)
{
    // The branding strings are fetched here, before the job starts, so the worker needs only
    // copies.
    const CString page = m_oemString ? m_oemString(kOemVersionPage) : CString();
    CString marker = m_oemString ? m_oemString(kOemVersionMarker) : CString();
    if (marker.IsEmpty())
        marker = kDefaultMarker;
    kavro::CJobSystem::Shared().Submit(kavro::EJobKind::kPreview,
        [mailbox = m_mailbox, page, marker, answer = std::move(answer), this](const kavro::CJobControl&) mutable {
            SAnswer result;
            result.version = COnlineLinks::Instance().GetLatestVersionText();
            if (!result.version.IsEmpty() && IsPlausibleVersionText(result.version)) {
                result.outcome = SAnswer::kStored;
            } else if (page.IsEmpty()) {
                result.errorCode = kavro::net::CInternetSession::kErrorCannotConnect;
            } else {
                kavro::net::CInternetSession session(QStringLiteral("Tavrin"));
                session.SetMaxBytes(kMaxReplyBytes);
                session.SetKeepFirstBytes(true);
                session.SetTimeout(std::chrono::seconds(15));
                QByteArray body;
                QString error;
                if (session.Get(ToQString(page), body, error, result.errorCode)) {
                    result.version
                        = FindVersionInReply(std::string_view(body.constData(), size_t(body.size())), marker);
                    // A page that was read but holds no usable version is an outcome of its own,
                    // not a connection error.
                    result.outcome = result.version.IsEmpty() ? SAnswer::kNoVersion : SAnswer::kStored;
                    result.errorCode = 0;
                }
            }
            std::lock_guard lock(mailbox->mutex);
            if (mailbox->queue)
                mailbox->queue->Post([this, result, answer = std::move(answer)] {
                    Store(result);
                    if (answer)
                        answer(result);
                });
        });
}

void CVersionCheck::Store(const SAnswer& answer)
{
    // Only a found version moves the time of the last check; after a failure the next
    // StartVersionCheckIfDue still sees the old time and can try again.
    if (answer.outcome != SAnswer::kStored)
        return;
    m_settings.WriteString(kVersionInfoSection, u"LastAvailableVersionStr", answer.version.GetString());
    m_settings.WriteInt(kVersionInfoSection, u"LastVersionCheckedOn", int(clock()));
}
