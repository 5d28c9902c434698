#pragma once
// CWB2UsersMsgView: the meeting chat of the participants panel. It shows the
// document's messages as rich text, every participant-supplied name and text
// escaped (CChatTranscript), and sends new messages to all or to the
// participants selected in the list. Links in it are never opened.

#include "capture/meetings/ChatTranscript.h"

#include <QWidget>

class QMenu;

#include <cstdint>
#include <memory>
#include <vector>

namespace Ui {
class UsersMsgView;
}

namespace kavro::meetings {

// What the pane needs of the document and of the participant list.
class IChatSource {
public:
    virtual ~IChatSource() = default;
    virtual const std::vector<SChatMessage>& ChatMessages() const = 0;
    virtual bool InMeeting() const = 0;
    virtual bool IsHost() const = 0;
    virtual bool ChatDisabled() const = 0;
    // The participants selected in the list, without the own user.
    virtual std::vector<std::uint16_t> SelectedParticipants() const = 0;
    virtual void SendChat(const QString& text, bool toAll, bool priority, const std::vector<std::uint16_t>& ids) = 0;
    virtual void SetChatDisabled(bool disabled) = 0;
    virtual void ClearChat() = 0;
};

} // namespace kavro::meetings

class CWB2UsersMsgView : public QWidget {
    Q_OBJECT
public:
    explicit CWB2UsersMsgView(kavro::meetings::IChatSource& source, QWidget* parent = nullptr);
    ~CWB2UsersMsgView() override;

    // Shows the messages added since the last call (all of them after an
    // option changed or the list was emptied).
    void RenderMessages();
    // The meeting, host role, chat-disabled flag or list selection changed.
    void UpdateChatState();
    QString ShownText() const;
    // The right-click menu of the messages: the caption line's options, Copy, Select All (not
    // offered) and Clear, each as its control stands.
    std::unique_ptr<QMenu> CreateContextMenu();
    // The collapse button: the pane shows only its caption line, so the list below gets the room.
    void SetCollapsed(bool collapsed);
    bool IsCollapsed() const { return m_collapsed; }
    // The pane's height while collapsed: its caption line.
    int CaptionHeight() const;

signals:
    void CollapsedChanged(bool collapsed);

private:
    void Send(bool toAll);
    void RenderAll();

    std::unique_ptr<Ui::UsersMsgView> m_ui;
    kavro::meetings::IChatSource& m_source;
    size_t m_rendered = 0;
    bool m_collapsed = false;
};
