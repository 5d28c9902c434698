/*
 * Turns two participant rows into a three-way result for the current column and direction, which
 * operator() in the header reduces to "a before b" for sorting.
 */
#include "capture/meetings/ParticipantOrder.h"

#include <QHostAddress>

namespace kavro::meetings {

namespace {
    // Needs only operator<, and false counts as less than true.
    template <typename T> int Order(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }
} // namespace

std::uint32_t CParticipantOrder::AddressValue(const QString& address)
{
    QHostAddress parsed;
    if (!parsed.setAddress(address) || parsed.protocol() != QAbstractSocket::IPv4Protocol)
        return 0;
    // As a number, a first octet of 9 sorts before 10, while as text it would come after.
    return parsed.toIPv4Address();
}

int CParticipantOrder::Compare(const SParticipantRow& a, const SParticipantRow& b) const
{
    int result = 0;
    switch (m_column) {
    case EParticipantColumn::Name:
        result = QString::compare(a.name, b.name, Qt::CaseSensitive);
        break;
    case EParticipantColumn::MayAnnotate:
        result = Order(a.mayAnnotate, b.mayAnnotate);
        break;
    case EParticipantColumn::ConnectedAt:
        result = Order(a.connectedAt, b.connectedAt);
        break;
    case EParticipantColumn::Address:
        result = Order(AddressValue(a.address), AddressValue(b.address));
        break;
    case EParticipantColumn::Notes:
        result = QString::compare(a.notes, b.notes, Qt::CaseSensitive);
        break;
    }
    // QString::compare promises only a sign, so the result becomes -1, 0 or 1 before a descending
    // order negates it; equal rows stay 0 either way.
    result = result < 0 ? -1 : (result > 0 ? 1 : 0);
    return m_ascending ? result : -result;
}

void CParticipantOrder::OnHeaderClicked(EParticipantColumn column)
{
    if (column == m_column) {
        m_ascending = !m_ascending;
    } else {
        m_column = column;
        m_ascending = true;
    }
}

} // namespace kavro::meetings
