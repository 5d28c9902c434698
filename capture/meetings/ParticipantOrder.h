#pragma once
// The order of the participant list: by the sort column, ascending or
// descending. Rows compare by name (exact, case-sensitive), may-annotate
// (view only first), connection time, address (numerically, first octet
// first) or notes.

#include <QString>

#include <cstdint>
#include <ctime>

namespace kavro::meetings {

struct SParticipantRow {
    std::uint16_t userId = 0;
    QString name;
    bool mayAnnotate = false;
    std::time_t connectedAt = 0;
    QString address; // dotted IPv4; anything else sorts as 0.0.0.0
    QString notes;
};

enum class EParticipantColumn { Name = 0, MayAnnotate = 1, ConnectedAt = 2, Address = 3, Notes = 4 };

class CParticipantOrder {
public:
    CParticipantOrder(EParticipantColumn column, bool ascending)
        : m_column(column)
        , m_ascending(ascending)
    {
    }

    // Negative, 0 or positive, as a before b, equal or after.
    int Compare(const SParticipantRow& a, const SParticipantRow& b) const;
    bool operator()(const SParticipantRow& a, const SParticipantRow& b) const { return Compare(a, b) < 0; }

    // The address as a number, first octet most significant; 0 when it is not
    // a dotted IPv4 address.
    static std::uint32_t AddressValue(const QString& address);

    // A click on a column header: that column ascending, or the other
    // direction when it is already the sort column.
    void OnHeaderClicked(EParticipantColumn column);
    EParticipantColumn Column() const { return m_column; }
    bool Ascending() const { return m_ascending; }

private:
    EParticipantColumn m_column;
    bool m_ascending;
};

} // namespace kavro::meetings
