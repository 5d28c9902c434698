/*
 * Turns chat messages into rich text, one after another with line breaks between them. Each
 * message is built as an optional time, the sender, an optional addressee and the body, and
 * participant text passes through the escaping helper before any markup is put around it. Notices
 * take a plainer form without addressee, colon or colour.
 */
#include "capture/meetings/ChatTranscript.h"

#include <QDateTime>
#include <QLocale>

namespace kavro::meetings {

namespace {
    // Line breaks in a text stay line breaks; everything else is literal.
    QString Escaped(const QString& text)
    {
        // Escaping comes first, or the break tags added below would be escaped too.
        QString escaped = text.toHtmlEscaped();
        // Pairs go before single line feeds, or each pair would leave its carriage return behind.
        escaped.replace(QLatin1String("\r\n"), QLatin1String("<br/>"));
        escaped.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
        return escaped;
    }
} // namespace

QString CChatTranscript::RenderMessage(const SChatMessage& message, const SChatOptions& options)
{
    QString html;
    if (options.showTime) {
        const QTime time = QDateTime::fromSecsSinceEpoch(message.time).time();
        html += Escaped(QLocale().toString(time, QLocale::ShortFormat)) + QLatin1String(": ");
    }
    html += Escaped(message.sender);
    const bool notice = IsNotice(message);
    if (!notice) {
        if (options.showAddressee)
            html += QLatin1String("-&gt;") + Escaped(message.addressee);
        html += QLatin1Char(':');
    }
    html += QLatin1Char(' ');
    QString body = Escaped(message.text);
    if (options.colorCoded && !notice) {
        if (message.toSeveral)
            body = QLatin1String("<b>") + body + QLatin1String("</b>");
        // Priority wins over the sender's own colour, and either colour encloses the bold text of
        // a message to several.
        if (message.priority)
            body = QLatin1String("<span style=\"color:#ff0000\">") + body + QLatin1String("</span>");
        else if (message.sentByMe)
            body = QLatin1String("<span style=\"color:#000080\">") + body + QLatin1String("</span>");
    }
    return html + body;
}

QString CChatTranscript::Render(const std::vector<SChatMessage>& messages, size_t first, const SChatOptions& options)
{
    QString html;
    for (size_t i = first; i < messages.size(); ++i) {
        // Tests the index in the whole list, not the distance from first, so a later part joins
        // what is already shown. With first at or past the end the result is empty.
        if (i > 0)
            html += QLatin1String("<br/>");
        html += RenderMessage(messages[i], options);
    }
    return html;
}

} // namespace kavro::meetings
