/*
 * Checks the tagged property message 59: nine header bytes with object and page id, then items of
 * tag, kind, 16-bit length and data, and a 0 tag that ends the list. Build gives the message in
 * the machine's own byte order, ToNet and ToHost turn it in place, and SNetObjectProps::Parse
 * reads the network form into values. A test therefore has to convert after Build before it
 * compares wire bytes or parses. The expected bytes after ToHost are those of a little-endian
 * machine.
 */
#include "common/meetingrecords/NetMsg59.h"

#include <gtest/gtest.h>

#include <cstring>

#include <vector>

using kavro::meetings::SNetMsg59;
using kavro::meetings::SNetMsg59Item;
using Bytes = std::vector<uint8_t>;

namespace {

// Copying the memory of the value keeps the machine's byte order, which is what Build expects in
// an item's data; the turn to network order is left to ToNet.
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
    // The 10 is the header of 9 bytes and the closing 0 tag; each item adds 4 bytes before its
    // data, which makes 43 in all.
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

    // Converting back must restore what Build gave, lengths included, because the walk has to read
    // each length before or after turning it, depending on the direction.
    SNetMsg59::ToHost(message.data(), message.size());
    EXPECT_EQ(message, SNetMsg59::Build(0x11223344, 0xFFFFFFE0, items));
}

TEST(SNetMsg59, BuildRefusesWhatCannotTravel)
{
    // A message without items is refused, and so is a tag of 0, since a reader would take it for
    // the end of the list.
    EXPECT_TRUE(SNetMsg59::Build(1, 2, {}).empty());
    const SNetMsg59Item zeroTag[] = { { 0, SNetMsg59::kBytes, { 1 } } };
    EXPECT_TRUE(SNetMsg59::Build(1, 2, zeroTag).empty());
    // Around the data stand 9 header bytes, 4 item bytes and the end tag, 14 in all. With 0xFFFF -
    // 13 bytes of data the message would be 65536 long, one over the limit; with 0xFFFF - 14 it is
    // exactly 65535.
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
    // The first item is whole, so both its length and its value are turned: 00 04 becomes 04 00
    // and 01 02 03 04 becomes 04 03 02 01.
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
    // The second item is found through the first one's length, at 9 + 4 + 6 = 19, and not through
    // the 16 bytes that its kind stands for.
    const Bytes want { 59, 1, 0, 0, 0, 2, 0, 0, 0, //
        8, 6, 0x06, 0x00, 4, 3, 2, 1, 5, 6, //
        9, 1, 0x04, 0x00, 4, 3, 2, 1, 0 };
    EXPECT_EQ(message, want);
}

TEST(SNetMsg59, ShortMessagesAreLeftAlone)
{
    // The longest of these is one byte short of the header, so not even the ids may be turned.
    for (size_t n : { 0u, 1u, 8u }) {
        Bytes message(n, 0xAB);
        SNetMsg59::ToNet(message.data(), message.size());
        EXPECT_EQ(message, Bytes(n, 0xAB));
    }
    // A null pointer counts as no message, even with a length that would hold a header.
    SNetMsg59::ToHost(nullptr, 20);
}

namespace {

using kavro::meetings::SNetObjectProps;

Bytes U32s(std::initializer_list<uint32_t> values)
{
    Bytes out;
    for (uint32_t v : values) {
        Bytes b = U32Host(v);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// The message as it travels: built in host order, then converted.
Bytes OnTheWire(std::span<const SNetMsg59Item> items)
{
    Bytes message = SNetMsg59::Build(0x01020304, 7, items);
    SNetMsg59::ToNet(message.data(), message.size());
    return message;
}

} // namespace

TEST(SNetObjectProps, BuiltItemsReadBackAsTheirValues)
{
    using P = SNetObjectProps;
    // The data is in host order. The -30 travels as the unsigned value 0xFFFFFFE2 and must read
    // back as a signed offset.
    const SNetMsg59Item items[] = {
        { P::kTagMirrored, SNetMsg59::kBytes, { 1 } },
        { P::kTagLocked, SNetMsg59::kBytes, { 0 } },
        { P::kTagOffset, SNetMsg59::kTwoU32, U32s({ 13, uint32_t(-30) }) },
        { P::kTagScales, SNetMsg59::kThreeU32, U32s({ 1500, 1000, 900 }) },
        { P::kTagAngle, SNetMsg59::kOneU32, U32s({ 4500 }) },
        { P::kTagCrop, SNetMsg59::kFourU32, U32s({ 1, 2, 3, 4 }) },
        { P::kTagTransparency, SNetMsg59::kBytes, { 1 } },
        { P::kTagColours, SNetMsg59::kOneU32b, U32s({ 0x00FF0000, 0x000000FF }) },
        { P::kTagOpacity, SNetMsg59::kBytes, { 40 } },
        { P::kTagFill, SNetMsg59::kOneU32, U32s({ 0x445566 }) },
        { P::kTagBorder, SNetMsg59::kOneU32, U32s({ 0x778899 }) },
        { P::kTagText, SNetMsg59::kBytes, { 'a', 'b' } },
    };
    const Bytes message = OnTheWire(items);
    const auto props = SNetObjectProps::Parse(message);
    ASSERT_TRUE(props);
    SNetObjectProps want;
    want.objectId = 0x01020304;
    want.pageId = 7;
    want.mirrored = true;
    want.locked = false;
    want.offset = { 13, -30 };
    want.scales = SNetObjectProps::SScales { 1500, std::array<int32_t, 2> { 1000, 900 } };
    want.angle = 4500;
    want.crop = { 1, 2, 3, 4 };
    want.transparency = true;
    want.colours = std::vector<uint32_t> { 0x00FF0000, 0x000000FF };
    want.opacity = 40;
    want.fill = 0x445566;
    want.border = 0x778899;
    want.text = "ab";
    EXPECT_EQ(*props, want);

    // Cut anywhere: the header alone still reads, and only whole items count.
    EXPECT_FALSE(SNetObjectProps::Parse(Bytes(message.begin(), message.begin() + 8)));
    // The text is the last item and one end tag follows it. It is whole once length reaches size()
    // - 1, so a missing end tag costs nothing, while one byte less drops the text and keeps the
    // ids.
    for (size_t length = SNetMsg59::kHeaderSize; length < message.size(); ++length) {
        const auto cut = SNetObjectProps::Parse(Bytes(message.begin(), message.begin() + length));
        ASSERT_TRUE(cut) << length;
        EXPECT_EQ(cut->objectId, want.objectId);
        EXPECT_EQ(cut->text.has_value(), length >= message.size() - 1) << length;
    }
    // One byte over the limit is refused even though the header would fit.
    EXPECT_FALSE(SNetObjectProps::Parse(Bytes(SNetMsg59::kMaxLength + 1, 0)));
}

TEST(SNetObjectProps, LaterItemsWinShortOnesAreSkippedAndOddColourListsAreMarked)
{
    using P = SNetObjectProps;
    // Ten bytes make two and a half 32-bit values, so they cannot be a whole list of colours.
    const Bytes odd(10, 0x11);
    const struct {
        std::vector<SNetMsg59Item> items;
        bool scalesFollowX; // the lone horizontal scale came last
        bool badWhileOn;
        // Set when a bad colour list comes with no transparency item ahead of it; with
        // transparency switched off ahead of it, neither mark is set.
        bool badBefore;
    } cases[] = {
        { { { P::kTagScales, SNetMsg59::kThreeU32, U32s({ 1, 2, 3 }) },
              { P::kTagScaleX, SNetMsg59::kOneU32, U32s({ 5 }) } },
            true, false, false },
        { { { P::kTagScaleX, SNetMsg59::kOneU32, U32s({ 5 }) }, { P::kTagScales, SNetMsg59::kBytes, { 1, 2 } } }, true,
            false, false },
        { { { P::kTagColours, SNetMsg59::kBytes, odd } }, false, false, true },
        { { { P::kTagTransparency, SNetMsg59::kBytes, { 1 } }, { P::kTagColours, SNetMsg59::kBytes, odd } }, false,
            true, false },
        { { { P::kTagTransparency, SNetMsg59::kBytes, { 0 } }, { P::kTagColours, SNetMsg59::kBytes, odd } }, false,
            false, false },
        { { { P::kTagTransparency, SNetMsg59::kBytes, { 1 } },
              { P::kTagColours, SNetMsg59::kBytes, Bytes(P::kMaxColourBytes + 1, 0) } },
            false, true, false },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto props = SNetObjectProps::Parse(OnTheWire(cases[i].items));
        ASSERT_TRUE(props) << i;
        // The horizontal scale alone leaves yAndWidth empty. In the second case the later
        // three-value item holds only 2 bytes, so it is skipped and the earlier lone scale of 5
        // stands.
        EXPECT_EQ(props->scales && !props->scales->yAndWidth, cases[i].scalesFollowX) << i;
        EXPECT_EQ(props->badColoursTransparent, cases[i].badWhileOn) << i;
        EXPECT_EQ(props->badColoursBeforeTransparency, cases[i].badBefore) << i;
    }
}
