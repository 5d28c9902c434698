// An invitation template file, as an installation or a person may have written it: its header
// lines are taken and its blocks and insertions filled in. Values are never read as template,
// so a value that looks like an insertion comes out as it stands.
#include "capture/app/MeetingInvitation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    SInvitationFacts facts;
    facts.myName = QStringLiteral("<%1%2%%>");
    facts.meetingName = QStringLiteral("Lesson & %3");
    facts.password = (data[0] & 1) ? QStringLiteral("p%9w") : QString();
    facts.localServer = (data[0] & 2) != 0;
    facts.downloadAddress = (data[0] & 4) ? QStringLiteral("https://get.example/") : QString();
    facts.server = QStringLiteral("192.0.2.7");
    facts.port = 8080;
    facts.meetingTime = QStringLiteral("10:00:00 +0100");
    const QString subject = CMeetingInvitation::TakeHeader(text, QStringLiteral("subject"));
    const QString body = CMeetingInvitation::TakeHeader(text, QString());
    if (subject.size() > text.size() || body.size() > text.size())
        std::abort();
    const QString formatted = CMeetingInvitation::Format(body, facts);
    // Every insertion is one of the nine values, so the text grows by a bounded amount each.
    const qsizetype longest = 40 + CMeetingInvitation::JoinAddress(facts).size();
    if (formatted.size() > body.size() * (longest / 2 + 1) + 1)
        std::abort();
    return 0;
}
