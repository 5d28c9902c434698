/*
 * Checks the HTML that chat messages are rendered to. Where the wording matters, the HTML goes
 * through Shown and is compared as plain text; where colour, bold or escaping matters, the HTML
 * itself is searched.
 */
#include "capture/meetings/ChatTranscript.h"

#include <QTextDocument>

#include <gtest/gtest.h>

using namespace kavro::meetings;

namespace {

// What a person reads: the rich text through Qt's own parser, as plain text.
QString Shown(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

} // namespace

TEST(ChatTranscript, HostileNamesAndTextsAreShownLiterally)
{
    const QString hostile[] = {
        "<b>boss</b>",
        "<img src=\"http://evil.example/x.png\">",
        "<a href=\"file:///etc/passwd\">click</a>",
        "&amp; &lt;script&gt;",
        "{\\rtf1 \\par}",
        "<style>*{display:none}</style>",
    };
    for (const auto& text : hostile) {
        SChatMessage message { text, text, 0, false, true, true, text };
        const QString html = CChatTranscript::RenderMessage(message, { true, false, true });
        // The text comparison catches markup that was interpreted: an unescaped "&amp;" would come
        // back as "&". The search below makes sure that no raw tag is left in the HTML either.
        EXPECT_EQ(Shown(html), text + "->" + text + ": " + text) << text.toStdString();
        EXPECT_FALSE(html.contains("<a ") || html.contains("<img") || html.contains("<style")) << html.toStdString();
    }
}

TEST(ChatTranscript, MessagesShowTheirPartsAndNoticesStayPlain)
{
    const SChatOptions all { true, false, true };
    SChatMessage toAll { "Ann", "[ALL]", 0, false, true, false, "hello" };
    EXPECT_EQ(CChatTranscript::RenderMessage(toAll, all), "Ann-&gt;[ALL]: <b>hello</b>");
    EXPECT_EQ(CChatTranscript::RenderMessage(toAll, { false, false, false }), "Ann: hello");

    SChatMessage priorityByMe { "Me", "Bob", 0, true, false, true, "now" };
    EXPECT_TRUE(CChatTranscript::RenderMessage(priorityByMe, all).contains("#ff0000")) << "priority is red";
    // The message was the person's own and a priority one at once, and had to be red; without the
    // priority the colour for own messages appears.
    priorityByMe.priority = false;
    EXPECT_TRUE(CChatTranscript::RenderMessage(priorityByMe, all).contains("#000080")) << "mine is navy";

    SChatMessage notice { kNoticeSender, "", 0, false, false, false, "Participant <Eve> has joined the meeting" };
    // A notice has no recipient and no colon after its sender, even with the options that give
    // Ann's message both an arrow and bold text.
    EXPECT_EQ(Shown(CChatTranscript::RenderMessage(notice, all)), "***** Participant <Eve> has joined the meeting");
    EXPECT_FALSE(CChatTranscript::RenderMessage(notice, all).contains("<b>"));

    const std::vector<SChatMessage> messages { toAll, notice };
    EXPECT_EQ(Shown(CChatTranscript::Render(messages, 0, { false, false, true })),
        "Ann: hello\n***** Participant <Eve> has joined the meeting");
    // The second argument is the index of the first message to render, so 1 leaves out Ann's and
    // starts with the break that separates the notice from it.
    EXPECT_TRUE(CChatTranscript::Render(messages, 1, all).startsWith("<br/>")) << "the rest follows a break";
}
