#include "common/meetingrecords/NetMsg59.h"

#include <gtest/gtest.h>

#include <cstring>

#include <vector>

using kavro::meetings::SNetMsg59;
using kavro::meetings::SNetMsg59Item;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes U32Host(uint32_t v)
{
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

} // namespace

TEST(SNetMsg59, BuildAndToNetGiveTheWireBytes)
{
    Bytes four;
    for (uint32_t v : { 1u, 2u, 3u, 0x01020304u }) {
        Bytes b = U32Host(v);
        four.insert(four.end(), b.begin(), b.end());
    }
    const SNetMsg59Item items[] = {
        { 6, SNetMsg59::kBytes, { 1 } },
        { 8, SNetMsg59::kFourU32, four },
        { 10, SNetMsg59::kOneU32b, U32Host(0xAABBCCDD) },
    };
    Bytes message = SNetMsg59::Build(0x11223344, 0xFFFFFFE0, items);
    ASSERT_EQ(message.size(), 10u + (4 + 1) + (4 + 16) + (4 + 4));
    SNetMsg59::ToNet(message.data(), message.size());
    const Bytes want {
        59, 0x11, 0x22, 0x33, 0x44, 0xFF, 0xFF, 0xFF, 0xE0, // header
        6, 5, 0x00, 0x01, 1, // mirrored byte, kind 5 untouched
        8, 6, 0x00, 0x10, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 1, 2, 3, 4, // four u32
        10, 3, 0x00, 0x04, 0xAA, 0xBB, 0xCC, 0xDD, // one u32
        0, // end of the list
    };
    EXPECT_EQ(message, want);

    SNetMsg59::ToHost(message.data(), message.size());
    EXPECT_EQ(message, SNetMsg59::Build(0x11223344, 0xFFFFFFE0, items));
}

TEST(SNetMsg59, BuildRefusesWhatCannotTravel)
{
    EXPECT_TRUE(SNetMsg59::Build(1, 2, {}).empty());
    const SNetMsg59Item zeroTag[] = { { 0, SNetMsg59::kBytes, { 1 } } };
    EXPECT_TRUE(SNetMsg59::Build(1, 2, zeroTag).empty());
    const SNetMsg59Item tooLong[] = { { 7, SNetMsg59::kBytes, Bytes(0xFFFF - 13, 0) } };
    EXPECT_TRUE(SNetMsg59::Build(1, 2, tooLong).empty());
    const SNetMsg59Item justFits[] = { { 7, SNetMsg59::kBytes, Bytes(0xFFFF - 14, 0) } };
    EXPECT_EQ(SNetMsg59::Build(1, 2, justFits).size(), 0xFFFFu);
}

TEST(SNetMsg59, ConversionStopsAtTheFirstItemThatOverrunsTheMessage)
{
    // Items in network order; the last one announces 8 bytes but only 2 follow.
    Bytes message { 59, 0, 0, 0, 1, 0, 0, 0, 2, //
        1, 1, 0x00, 0x04, 0x01, 0x02, 0x03, 0x04, //
        2, 1, 0x00, 0x08, 0x05, 0x06 };
    SNetMsg59::ToHost(message.data(), message.size());
    EXPECT_EQ((Bytes(message.begin() + 9, message.begin() + 17)), (Bytes { 1, 1, 0x04, 0x00, 0x04, 0x03, 0x02, 0x01 }));
    // The list ends where the conversion stopped.
    EXPECT_EQ((Bytes(message.begin() + 17, message.end())), (Bytes { 0, 1, 0x00, 0x08, 0x05, 0x06 }));

    // An overrunning length (0x0500) that would read as a short one (5) in host order: the items
    // seen after the conversion are the ones it converted, nothing more.
    Bytes tricky { 59, 0, 0, 0, 1, 0, 0, 0, 2, 6, 5, 0x00, 0x01, 1, 9, 5, 0x05, 0x00, 1, 2, 3, 4, 5, 0 };
    SNetMsg59::ToHost(tricky.data(), tricky.size());
    std::vector<uint8_t> tags;
    SNetMsg59::ForEachItem(
        tricky.data(), tricky.size(), [&](const auto& item, const uint8_t*) { tags.push_back(item.tag); });
    EXPECT_EQ(tags, (std::vector<uint8_t> { 6 }));
}

TEST(SNetMsg59, ValuesBeyondAnItemsDataAreNotConverted)
{
    // Kind 6 announces four values but the item holds 6 bytes: only the first value turns,
    // and the following item is still converted.
    Bytes message { 59, 0, 0, 0, 1, 0, 0, 0, 2, //
        8, 6, 0x00, 0x06, 1, 2, 3, 4, 5, 6, //
        9, 1, 0x00, 0x04, 1, 2, 3, 4, 0 };
    SNetMsg59::ToHost(message.data(), message.size());
    const Bytes want { 59, 1, 0, 0, 0, 2, 0, 0, 0, //
        8, 6, 0x06, 0x00, 4, 3, 2, 1, 5, 6, //
        9, 1, 0x04, 0x00, 4, 3, 2, 1, 0 };
    EXPECT_EQ(message, want);
}

TEST(SNetMsg59, ShortMessagesAreLeftAlone)
{
    for (size_t n : { 0u, 1u, 8u }) {
        Bytes message(n, 0xAB);
        SNetMsg59::ToNet(message.data(), message.size());
        EXPECT_EQ(message, Bytes(n, 0xAB));
    }
    SNetMsg59::ToHost(nullptr, 20);
}
