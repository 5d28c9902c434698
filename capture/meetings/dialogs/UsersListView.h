#pragma once
// CWB2UsersListView: the participant list of the participants panel: one row per participant
// with the name (the organizer's in bold, marked "[organizer]"), the right to annotate, the
// connection time, the address and the notes. A click on a column header sorts by it (again:
// the other way round). The selection survives a refill. The texts and states of the host's
// participant commands follow from the selection (CommandsFor).

#include "capture/meetings/ParticipantOrder.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QTreeWidget;

namespace kavro::meetings {

struct SUserListEntry {
    SParticipantRow row;
    bool own = false;
    bool organizer = false;
    bool operator==(const SUserListEntry& other) const
    {
        return row.userId == other.row.userId && row.name == other.row.name && row.mayAnnotate == other.row.mayAnnotate
            && row.connectedAt == other.row.connectedAt && row.address == other.row.address
            && row.notes == other.row.notes && own == other.own && organizer == other.organizer;
    }
};

// The host's participant commands for a selection.
struct SUserCommands {
    QString rightText; // 1648
    bool rightEnabled = false;
    bool makeViewOnly = false; // what 1648 does: every selected participant is view only now
    QString dismissText; // 1649
    bool dismissEnabled = false;
    std::vector<std::uint16_t> others; // the selected participants but the own one
};

SUserCommands CommandsFor(
    const std::vector<SUserListEntry>& entries, const std::vector<std::uint16_t>& selected, bool hosting, bool playing);

} // namespace kavro::meetings

class CWB2UsersListView : public QWidget {
    Q_OBJECT
public:
    enum : int { kListId = 1103 };

    explicit CWB2UsersListView(QWidget* parent = nullptr);
    ~CWB2UsersListView() override;

    // Rebuilds the rows when the participants changed; inMeeting decides whether times and
    // addresses show.
    void SetParticipants(std::vector<kavro::meetings::SUserListEntry> entries, bool inMeeting);
    const std::vector<kavro::meetings::SUserListEntry>& Participants() const { return m_entries; }
    std::vector<std::uint16_t> SelectedUsers() const;
    void SelectUsers(const std::vector<std::uint16_t>& ids);
    // The user ids in the order the rows show them.
    std::vector<std::uint16_t> ShownOrder() const;
    QTreeWidget& List() { return *m_list; }
    void OnHeaderClicked(int column);
    const kavro::meetings::CParticipantOrder& Order() const { return m_order; }

signals:
    void SelectionChanged();
    // A right click: the list's context menu at that place.
    void ContextMenuRequested(const QPoint& globalPosition);

private:
    void Refill();

    QTreeWidget* m_list;
    std::vector<kavro::meetings::SUserListEntry> m_entries;
    kavro::meetings::CParticipantOrder m_order { kavro::meetings::EParticipantColumn::Name, true };
    bool m_inMeeting = false;
    bool m_filled = false;
};
