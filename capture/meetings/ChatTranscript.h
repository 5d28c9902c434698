#pragma once
// The meeting chat as rich text (Qt's HTML subset) for the chat pane. Every
// name, addressee and text comes from a participant, so each is escaped in
// full and shown literally: markup in a name or message stays text, and links
// are never made from it.

#include <QString>

#include <cstdint>
#include <ctime>
#include <vector>

namespace kavro::meetings {

struct SChatMessage {
    QString sender;
    QString addressee; // "[ALL]", "[group]", a name, "[unknown]"; empty for notices
    std::time_t time = 0;
    bool sentByMe = false;
    bool toSeveral = false; // to all or to a group
    bool priority = false;
    QString text;
};

struct SChatOptions {
    bool showAddressee = false;
    bool showTime = false;
    bool colorCoded = true;
};

// The sender name of notices (joins, leaves).
inline constexpr const char* kNoticeSender = "*****";

class CChatTranscript {
public:
    // Messages from first on as HTML paragraphs, in order; first > 0 starts
    // with a line break, as the rest of a transcript already shown.
    static QString Render(const std::vector<SChatMessage>& messages, size_t first, const SChatOptions& options);
    // The rich text of one message (no paragraph break).
    static QString RenderMessage(const SChatMessage& message, const SChatOptions& options);
    static bool IsNotice(const SChatMessage& message)
    {
        return message.sender == QLatin1String(kNoticeSender) && message.addressee.isEmpty();
    }
};

} // namespace kavro::meetings
