/*
 * Sorts four fixed rows by each column, using CParticipantOrder as the comparator, and compares
 * the resulting user ids in both directions. A last part checks how header clicks change column
 * and direction.
 */
#include "capture/meetings/ParticipantOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kavro::meetings;

namespace {

std::vector<std::uint16_t> Sorted(std::vector<SParticipantRow> rows, const CParticipantOrder& order)
{
    // Rows that compare equal must keep their input order, or the expected 2, 4, 1, 3 for
    // MayAnnotate would not be guaranteed.
    std::stable_sort(rows.begin(), rows.end(), order);
    std::vector<std::uint16_t> ids;
    for (const auto& row : rows)
        ids.push_back(row.userId);
    return ids;
}

} // namespace

TEST(ParticipantOrder, EachColumnSortsItsWayAndAHeaderClickTurnsTheDirection)
{
    const std::vector<SParticipantRow> rows {
        { 1, "bob", true, 300, "10.0.0.2", "b" },
        { 2, "Ann", false, 100, "9.0.0.200", "a" },
        { 3, "ann", true, 200, "not an address", "C" },
        { 4, "Bob", false, 400, "10.0.0.10", "" },
    };
    struct SCase {
        EParticipantColumn column;
        std::vector<std::uint16_t> ascending;
    } cases[] = {
        { EParticipantColumn::Name, { 2, 4, 3, 1 } }, // exact, capitals first
        { EParticipantColumn::MayAnnotate, { 2, 4, 1, 3 } }, // view only first, ties keep their order
        { EParticipantColumn::ConnectedAt, { 2, 3, 1, 4 } },
        { EParticipantColumn::Address, { 3, 2, 1, 4 } }, // numeric, first octet first
        { EParticipantColumn::Notes, { 4, 3, 2, 1 } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sorted(rows, CParticipantOrder(c.column, true)), c.ascending) << int(c.column);
        // Reversing the list fails with ties: a stable descending sort gives 1, 3, 2, 4, while the
        // mirrored list is 3, 1, 4, 2.
        if (c.column != EParticipantColumn::MayAnnotate) {
            std::vector<std::uint16_t> descending(c.ascending.rbegin(), c.ascending.rend());
            EXPECT_EQ(Sorted(rows, CParticipantOrder(c.column, false)), descending) << int(c.column);
        }
    }
    CParticipantOrder order(EParticipantColumn::Name, true);
    order.OnHeaderClicked(EParticipantColumn::Name);
    EXPECT_FALSE(order.Ascending());
    // The order is descending by now, so this shows that a new column starts ascending instead of
    // inheriting the direction.
    order.OnHeaderClicked(EParticipantColumn::Notes);
    EXPECT_EQ(order.Column(), EParticipantColumn::Notes);
    EXPECT_TRUE(order.Ascending());
}
