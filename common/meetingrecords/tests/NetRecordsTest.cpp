/*
 * Checks the session and document records against exact wire bytes: each is filled in, built,
 * compared and in many cases parsed and built again. Fields are mostly big-endian, with a few
 * little-endian ones, and texts take one byte per character and normally end in 0. Other tests
 * feed short, cut or overstated messages, where Parse must either refuse the whole message or keep
 * only the complete entries. The received-form types are more lenient than the plain records and
 * accept some messages that lack their tail. The date tests run in a fixture that sets the time
 * zone to UTC, because packed dates hold local time.
 */
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetPackedDate.h"
#include "common/meetingrecords/NetSessionMessages.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kavro::meetings;
using Bytes = std::vector<uint8_t>;

namespace {

// Pass false for nul to get a text that ends with the message instead of with its 0 byte.
Bytes Text(std::string_view s, bool nul = true)
{
    Bytes b(s.begin(), s.end());
    if (nul)
        b.push_back(0);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(NetRecords, FixedRecordsHaveExactBytesAndRoundTrip)
{
    SNetMsg89 m89;
    // Both this and meetingStart are 1, so the expected bytes show the two orders side by side: 1
    // 0 0 0 and then 0 0 0 1.
    m89.documentTime = 1;
    m89.meetingStart = 1;
    m89.one = 1;
    m89.elapsedMs = 0x01020304;
    m89.senderTickSeconds = 0x0A0B0C0D;
    Bytes b89 = m89.Build();
    // The document time and the elapsed time keep the sender's little-endian order.
    EXPECT_EQ(b89, (Bytes { 89, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 4, 3, 2, 1, 0x0A, 0x0B, 0x0C, 0x0D }));
    auto back89 = SNetMsg89::Parse(b89);
    ASSERT_TRUE(back89);
    EXPECT_EQ(back89->documentTime, 1u);
    EXPECT_EQ(back89->elapsedMs, 0x01020304u);
    EXPECT_EQ(back89->Build(), b89);

    SNetMsg147 m147;
    m147.userId = 0x11223344;
    m147.pointerKind = 7;
    m147.colour = 0x00ABCDEF;
    m147.y = 0x0102;
    Bytes b147 = m147.Build();
    ASSERT_EQ(b147.size(), 18u);
    // The colour goes out low byte first, unlike the ids: 0x00ABCDEF gives EF CD AB.
    EXPECT_EQ((Bytes { b147[11], b147[12], b147[13] }), (Bytes { 0xEF, 0xCD, 0xAB }));
    EXPECT_EQ(SNetMsg147::Parse(b147)->Build(), b147);

    SNetMsg16 m16;
    m16.objectId = 0x00020001;
    // With the top bits set, the page id also shows that a value negative as a signed number
    // passes through unchanged.
    m16.pageId = 0xFFFFFFE0; // master page
    m16.endPoints = { 1, 2, 3, 0xFFFF };
    Bytes b16 = m16.Build();
    ASSERT_EQ(b16.size(), 35u);
    EXPECT_EQ((Bytes(b16.begin() + 1, b16.begin() + 9)), (Bytes { 0, 2, 0, 1, 0xFF, 0xFF, 0xFF, 0xE0 }));
    EXPECT_EQ(SNetMsg16::Parse(b16)->Build(), b16);

    struct SizeCase {
        Bytes bytes;
        size_t size;
    };
    SNetMsg60 m60;
    m60.initialSize[0] = 0x12;
    SNetMsg46 m57;
    m57.type = msg::kText2;
    // The face name does not change the size, since it fills a field of fixed width. A 57 of 105
    // bytes has neither the text nor the layer that follow in a 46.
    m57.font.faceName = u"Arial";
    SNetMsg67 m67;
    // These sizes are part of the wire format, so a field added to or dropped from a record shows
    // here at once.
    const SizeCase sizes[] = {
        { SNetMsg62 {}.Build(), 22 },
        { m60.Build(), 40 },
        { SNetMsg63 {}.Build(), 15 },
        { m67.Build(), 35 },
        { SNetMsg91 {}.Build(), 36 },
        { SNetMsg146 {}.Build(), 11 },
        { SNetMsgChunkHeader {}.Build(), 24 },
        { m57.Build(), 105 },
        { SNetMsgPair6Ex {}.Build(), 30 },
        { SNetMsgPair8 {}.Build(), 33 },
        { SNetMsgLayerInfo {}.Build(), 20 },
        { SNetMsg83 {}.Build(), 6 },
    };
    for (const auto& c : sizes)
        EXPECT_EQ(c.bytes.size(), c.size) << "type " << int(c.bytes[0]);
    EXPECT_EQ(m60.Build()[22], 0x12);
    // A picture's first size, in the order every peer writes it.
    m60.SetInitialSize(0x1234, 0x0567);
    const Bytes b60 = m60.Build();
    EXPECT_EQ((Bytes(b60.begin() + 22, b60.begin() + 26)), (Bytes { 0x34, 0x12, 0x67, 0x05 }));
    EXPECT_EQ(SNetMsg60::Parse(b60)->InitialSize(), (std::array<uint16_t, 2> { 0x1234, 0x0567 }));
    // The default record already starts with 0xFF after its type, without the caller setting
    // anything.
    EXPECT_EQ(m67.Build()[1], 0xFF);
}

TEST(NetRecords, ShortMessagesAreRefusedBeforeAnyFieldIsRead)
{
    Bytes b16 = SNetMsg16 {}.Build();
    // Tries each length from 0 to 34, so the empty message is covered as well as one that lacks
    // only its last byte.
    for (size_t n = 0; n < b16.size(); ++n)
        EXPECT_FALSE(SNetMsg16::Parse(std::span(b16.data(), n))) << n;
    Bytes b89 = SNetMsg89 {}.Build();
    // A whole 89 takes 19 bytes.
    EXPECT_FALSE(SNetMsg89::Parse(std::span(b89.data(), 18)));
    // Ends after the marker, before the annotation letter and the texts.
    EXPECT_FALSE(SNetMsgUserInfo::Parse(Bytes { 2, 0, 1, 'C' }));
}

TEST(NetRecords, ListCountsAreClampedToTheMessage)
{
    // 8 announcing 5 ids with room for 2 and a half.
    Bytes b8 = { 8, 0, 5, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0 };
    auto m8 = SNetMsgUserIdList::Parse(b8);
    ASSERT_TRUE(m8);
    EXPECT_EQ(m8->userIds, (std::vector<uint32_t> { 1, 2 }));

    // The count is 4294967295 while one id follows. Reserving room by the count would ask for
    // about 17 GB, so it has to be limited by the bytes that are there.
    Bytes b56 = { 56, 0, 0, 0, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 3 };
    auto m56 = SNetMsgObjectsDeleted::Parse(b56);
    ASSERT_TRUE(m56);
    EXPECT_EQ(m56->pageId, 9u);
    EXPECT_EQ(m56->objectIds, (std::vector<uint32_t> { 3 }));

    // Page ids are signed here, so FF FF FF E0 reads as -32. The third announced id has only three
    // bytes and is dropped.
    Bytes b129 = { 129, 0, 3, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xE0, 0, 0, 0 };
    EXPECT_EQ(SNetMsgPageList::Parse(b129)->pageIds, (std::vector<int32_t> { 5, -32 }));

    // After the type and two ids come a 16-bit count, the last-chunk flag and then 4 bytes for
    // each point. The flag stands before the points, so it holds even when the count of 65535 is
    // cut down to one.
    Bytes b58 = { 58, 0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0xFF, 1, 0, 1, 0xFF, 0xFE };
    auto m58 = SNetMsg58::Parse(b58);
    ASSERT_TRUE(m58);
    ASSERT_EQ(m58->points.size(), 1u);
    EXPECT_EQ(m58->points[0], (std::pair<int16_t, int16_t> { 1, -2 }));
    EXPECT_TRUE(m58->lastChunk);
}

TEST(NetRecords, TextsEndAtTheMessageEnd)
{
    // A link text without its 0 byte stops at the end of the message.
    Bytes b149 = Cat({ { 149, 0, 0, 0, 1, 0, 0, 0, 2 }, Text("http://x", false) });
    auto m149 = SNetMsg149::Parse(b149);
    ASSERT_TRUE(m149);
    EXPECT_EQ(m149->link, u"http://x");

    // 46 whose text runs to the end has no room for its layer id.
    SNetMsg46 m46;
    m46.text = u"abc";
    Bytes b46 = m46.Build();
    // The fixed part takes 105 bytes, the text 3 and its 0 byte, and the layer 4.
    ASSERT_EQ(b46.size(), 105u + 4 + 4);
    EXPECT_TRUE(SNetMsg46::Parse(b46));
    EXPECT_FALSE(SNetMsg46::Parse(std::span(b46.data(), b46.size() - 1)));

    // The font face name is a fixed field: long names are cut, always ended by 0.
    SNetMsg46 longFace;
    longFace.type = msg::kText2;
    longFace.font.faceName = std::u16string(40, u'W');
    Bytes bFace = longFace.Build();
    // The font starts at byte 41 and its face name 28 bytes further on. The name has 32 bytes, so
    // index 31 is the last and must stay 0, which leaves 31 letters.
    EXPECT_EQ(bFace[41 + 28 + 31], 0);
    EXPECT_EQ(SNetMsg46::Parse(bFace)->font.faceName, std::u16string(31, u'W'));
}

TEST(NetRecords, SessionMessagesMatchTheWire)
{
    // The second version text goes without a 0 byte, which gives 1 + 6 + 5 = 12 bytes.
    EXPECT_EQ(BuildClientVersion(), Cat({ { 102 }, Text("20300"), Text("30400", false) }));
    EXPECT_EQ(BuildClientVersion().size(), 12u);

    SNetMsgHost host;
    host.meetingName = u"Caf\u00e9";
    host.password = u"pw";
    host.publish = 1;
    // Names travel with one byte per character, so the accented letter is the single byte E9 and
    // not a two-byte UTF-8 sequence.
    EXPECT_EQ(host.Build(), Cat({ { 96 }, Text("Caf\xe9"), Text("pw"), { 1, 0xFF, 0xFF, 0xFF, 0xFF, 0 } }));
    host.requestLatestVersion = false;
    auto hostBack = SNetMsgHost::Parse(host.Build());
    ASSERT_TRUE(hostBack);
    EXPECT_EQ(hostBack->meetingName, u"Caf\u00e9");
    EXPECT_FALSE(hostBack->requestLatestVersion);

    SNetMsgLocalOwner owner;
    // Each byte gets a value of its own, from 0xA0 to 0xBF, so a shifted or shortened copy cannot
    // pass for the right one.
    for (size_t i = 0; i < SNetMsgLocalOwner::kSecretSize; ++i)
        owner.secret[i] = static_cast<uint8_t>(0xA0 + i);
    const Bytes bOwner = owner.Build();
    ASSERT_EQ(bOwner.size(), 33u);
    EXPECT_EQ(bOwner[0], 190);
    EXPECT_EQ(bOwner[32], 0xA0 + 31);
    ASSERT_TRUE(SNetMsgLocalOwner::Parse(bOwner));
    EXPECT_EQ(SNetMsgLocalOwner::Parse(bOwner)->Build(), bOwner);
    EXPECT_FALSE(SNetMsgLocalOwner::Parse(std::span(bOwner).first(32))) << "a secret cut short";

    SNetMsgUserInfo info;
    info.userId = 0x0102;
    info.name = u"Ann";
    info.address = u"10.0.0.2";
    info.host = true;
    info.comments = u"hi";
    info.sentTime = 1700000000;
    Bytes bInfo = info.Build();
    EXPECT_EQ(bInfo,
        Cat({ { 2, 1, 2, 'C', 'W' }, Text("Ann"), { 0 }, Text("10.0.0.2"), { '+' }, Text("hi"), Text("1700000000") }));
    auto infoBack = SNetMsgUserInfo::Parse(bInfo);
    ASSERT_TRUE(infoBack);
    EXPECT_TRUE(infoBack->host);
    EXPECT_EQ(infoBack->sentTime, 1700000000);
    EXPECT_EQ(infoBack->Build(), bInfo);
    // The marker and the annotation letter are the record's to read.
    bInfo[3] = 'X';
    bInfo[4] = 'V';
    infoBack = SNetMsgUserInfo::Parse(bInfo);
    ASSERT_TRUE(infoBack);
    EXPECT_EQ(infoBack->marker, 'X');
    EXPECT_EQ(infoBack->kind, 'V');

    SNetMsg88 chat;
    chat.sender = 3;
    chat.flags = SNetMsg88::kPriority;
    chat.text = u"x{y}";
    Bytes b88 = chat.Build();
    // Twelve bytes surround the text, so these four characters make a message of 16.
    EXPECT_EQ(b88.size(), chat.text.size() + 12);
    // Braces are ordinary characters in a chat text and must come back unchanged.
    EXPECT_EQ(SNetMsg88::Parse(b88)->text, u"x{y}");
}

TEST(NetRecords, NumberTextsParseLikeTheirFormats)
{
    struct Case {
        Bytes message;
        size_t count;
        std::vector<long> numbers;
    };
    // The count is an upper bound: reading stops quietly at the first thing that is not a number,
    // so "1 x 2" gives just 1. A number too large for a long becomes the largest long, and the one
    // after it is still read.
    const Case cases[] = {
        { Cat({ { 103 }, Text("1 0 30400 7") }), 4, { 1, 0, 30400, 7 } },
        { Cat({ { 99 }, Text("0 -3") }), 2, { 0, -3 } },
        { Cat({ { 103 }, Text("1 x 2") }), 4, { 1 } },
        { Cat({ { 12 }, Text("800 600 2024 1 31 14 5 9", false) }), 8, { 800, 600, 2024, 1, 31, 14, 5, 9 } },
        { { 99 }, 2, {} },
        { Cat({ { 99 }, Text("99999999999999999999999 1") }), 2, { std::numeric_limits<long>::max(), 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseNumberText(c.message, c.count), c.numbers);
    const long reply[] = { 1, 0, 30400, 0 };
    EXPECT_EQ(BuildNumberText(103, reply), Cat({ { 103 }, Text("1 0 30400 0") }));
}

TEST(NetRecords, DownloadCountsAndShortBackgroundSettingsAreReadWithinTheirMessage)
{
    struct Case {
        Bytes message;
        uint32_t count;
    };
    // Leading digits count and the rest is ignored, so "7x9" is 7. A negative or missing number
    // gives 0, and one that is too large stops at kMaxCount.
    const Case counts[] = {
        { Cat({ { 43 }, Text("2500") }), 2500 },
        { Cat({ { 43 }, Text("12", false) }), 12 },
        { Cat({ { 43 }, Text("7x9") }), 7 },
        { Cat({ { 43 }, Text("-5") }), 0 },
        { { 43 }, 0 },
        { Cat({ { 43 }, Text("99999999999999999999") }), SNetMsgDownloadCount::kMaxCount },
    };
    for (const auto& c : counts)
        EXPECT_EQ(SNetMsgDownloadCount::Parse(c.message).count, c.count);
    EXPECT_EQ(SNetMsgDownloadCount { 1234 }.Build(), Cat({ { 43 }, Text("1234") }));

    // The short form has 10 bytes: the type, four FF bytes, the page id and the fit flag. With
    // only these there are no settings to hand out.
    const auto shortForm = SNetBackgroundSettingsReceived::Parse(Bytes { 67, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 7, 1 });
    ASSERT_TRUE(shortForm);
    EXPECT_EQ(shortForm->pageId, 7u);
    EXPECT_TRUE(shortForm->fit);
    EXPECT_FALSE(shortForm->settings);
    SNetMsg67 whole;
    whole.pageId = 9;
    whole.gridOn = 1;
    const auto wholeForm = SNetBackgroundSettingsReceived::Parse(whole.Build());
    ASSERT_TRUE(wholeForm && wholeForm->settings);
    EXPECT_EQ(wholeForm->pageId, 9u);
    EXPECT_EQ(wholeForm->settings->gridOn, 1);
    // Between the two forms, and cut short: nothing.
    for (size_t size : { size_t(9), size_t(11), size_t(34) }) {
        // A message is accepted at 10 bytes or at the full 35. A length of 11 must not pass as the
        // short form with a byte to spare, nor 34 as a whole one.
        Bytes cut = whole.Build();
        cut.resize(size);
        EXPECT_FALSE(SNetBackgroundSettingsReceived::Parse(cut)) << size;
    }
}

TEST(NetRecords, MeetingListReadsOnlyWholeRecords)
{
    SNetMsgMeetingList list;
    list.meetings = { { u"alpha", 1, 1 }, { u"beta", 0, 1 } };
    Bytes b = list.Build();
    // The number of meetings is decimal text, and each record is a name with its 0 byte and three
    // more bytes.
    EXPECT_EQ(b, Cat({ { 101 }, Text("2"), Text("alpha"), { 1, 1, 0 }, Text("beta"), { 0, 1, 0 } }));
    EXPECT_EQ(SNetMsgMeetingList::Parse(b)->meetings.size(), 2u);
    // The count claims more than is there, and the second record is cut.
    Bytes cut = Cat({ { 101 }, Text("9"), Text("alpha"), { 1, 1, 0 }, Text("be", false) });
    auto parsed = SNetMsgMeetingList::Parse(cut);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->meetings.size(), 1u);
    EXPECT_EQ(parsed->meetings[0].name, u"alpha");
    EXPECT_TRUE(SNetMsgMeetingList::Parse(Cat({ { 101 }, Text("0") }))->meetings.empty());
}

TEST(NetRecords, StrokeChunksFollowTheBlockSize)
{
    std::vector<SNetMsg58::SPoint> points(1000);
    // Halves of both signs go in, so the points take the rounding path and none is a whole number
    // already.
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = { i + 0.5, -(i + 0.5) };
    // A full chunk at this block size takes 12 bytes before the points and 222 * 4 for them, 900
    // in all.
    EXPECT_EQ(SNetMsg58::MaxPoints(1), 222u);
    size_t first = 0;
    std::vector<size_t> chunkSizes;
    // FromPoints gives nothing once no points are left, which ends the loop; first must therefore
    // move on by what the chunk took and not by what was offered.
    while (auto chunk = SNetMsg58::FromPoints(7, 1, points, first, points.size() - first, true, 1)) {
        chunkSizes.push_back(chunk->points.size());
        // The calls differ only in first and in the remaining number, so the mark for the last
        // chunk has to come from whether this chunk reaches the end of the offered points.
        EXPECT_EQ(chunk->lastChunk, first + chunk->points.size() == points.size());
        EXPECT_LE(chunk->Build().size(), 8192u);
        first += chunk->points.size();
    }
    // Four full chunks take 888 points and leave 112.
    EXPECT_EQ(chunkSizes, (std::vector<size_t> { 222, 222, 222, 222, 112 }));
    EXPECT_FALSE(SNetMsg58::FromPoints(7, 1, points, 1000, 0, true, 1));

    struct Rounding {
        double in;
        int16_t out;
    };
    // Halves round away from zero on both sides, and values outside 16 bits stop at the nearest
    // limit, since a plain cast of 1e9 to int16_t would not give a usable coordinate.
    for (auto [in, out] : { Rounding { 2.5, 3 }, { -2.5, -3 }, { 2.4999, 2 }, { 1e9, 32767 }, { -1e9, -32768 } })
        EXPECT_EQ(SNetMsg58::RoundCoordinate(in), out) << in;
}

// Packed dates are local time, so the expected seconds hold in one time zone only. The fixture
// switches the process to UTC and puts the old zone back afterwards, so that later tests in the
// same run are not affected.
class NetPackedDateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // The text is copied because setenv may invalidate the pointer that getenv returned.
        m_oldTz = tz ? tz : "";
        // An unset TZ and an empty one mean different things, so the string alone cannot tell
        // TearDown what to restore.
        m_hadTz = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // The C library takes the zone from TZ when tzset runs, so it has to follow each change of
        // the variable.
        tzset();
    }
    void TearDown() override
    {
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_oldTz;
    bool m_hadTz = false;
};

TEST_F(NetPackedDateTest, PacksAndReadsLocalDates)
{
    // 1980-06-01: too early to pack.
    SNetPackedDate early = SNetPackedDate::FromTime(328665600);
    // A time that cannot be packed gives a date with all bits set, and that reads back as 0 and
    // not as some real moment.
    EXPECT_EQ(early.year, 0xFFFF);
    EXPECT_EQ(early.month, 255);
    EXPECT_EQ(PackedDateToTime(early, true), 0);
    EXPECT_FALSE(IsPackableTime(328665600));

    const std::time_t t = 1706709909; // 2024-01-31 14:05:09
    SNetPackedDate d = SNetPackedDate::FromTime(t);
    // The packed form holds minutes but no seconds, so 14:05:09 comes back as 14:05:00.
    EXPECT_EQ(PackedDateToTime(d, true), t - 9);

    struct Case {
        SNetPackedDate date;
        bool from;
        std::time_t expected;
    };
    // An hour and minute of 255 mean the whole day: 00:00 when it starts a range and 23:59 when it
    // ends one. Days that do not exist give 0 instead of rolling over, as mktime would turn 29
    // February 2023 into 1 March. The year 2031 is a valid date but lies outside the accepted
    // years.
    const Case cases[] = {
        { { 2024, 2, 29, 255, 255 }, true, 1709164800 },
        { { 2024, 2, 29, 255, 255 }, false, 1709164800 + 23 * 3600 + 59 * 60 },
        { { 2023, 2, 29, 0, 0 }, true, 0 },
        { { 2024, 4, 31, 0, 0 }, true, 0 },
        { { 2031, 1, 1, 0, 0 }, true, 0 },
        { { 2024, 1, 1, 24, 0 }, true, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackedDateToTime(c.date, c.from), c.expected) << c.date.year << "-" << int(c.date.month);

    SNetDateRange range;
    range.SetFrom(t);
    // The leading 0 in the expected bytes is the type given to the writer. Both dates come first
    // and both times after them, with the unset end filled with FF.
    CNetWriter w(0);
    range.Fields(w);
    Bytes b = w.Take();
    EXPECT_EQ(b, (Bytes { 0, 0x07, 0xE8, 1, 31, 0xFF, 0xFF, 255, 255, 14, 5, 255, 255 }));
}

TEST(NetRecords, ReceivedTextsReadWithOrWithoutTheirLayer)
{
    SNetMsg46 sent;
    sent.values = { 0x00020003, 1, 10, 20, 10, 20, 210, 120 };
    sent.font.faceName = u"Arial";
    sent.flags = 0x112233;
    sent.text = u"caf\u00e9";
    sent.layerId = 7;
    const Bytes whole = sent.Build();
    // Unlike SNetMsg46::Parse, which refuses a 46 whose layer is cut, this accepts it and leaves
    // the layer empty.
    const auto received = SNetTextReceived::Parse(whole);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->layerId, 7u);
    EXPECT_EQ(received->record.values, sent.values);
    EXPECT_EQ(received->record.font.faceName, u"Arial");
    EXPECT_EQ(received->record.text, sent.text);

    // Cut into the layer, or to the text's zero: no layer, the text as far as it goes.
    for (size_t cut : { size_t(1), size_t(5), size_t(6) }) {
        // The message ends with the text, its 0 byte and four layer bytes. Cutting 1 leaves a
        // partial layer, cutting 5 removes the layer and the 0 byte, and cutting 6 also takes the
        // last letter.
        const auto partial = SNetTextReceived::Parse(Bytes(whole.begin(), whole.end() - static_cast<ptrdiff_t>(cut)));
        ASSERT_TRUE(partial) << cut;
        EXPECT_FALSE(partial->layerId) << cut;
        EXPECT_EQ(partial->record.text, cut == 6 ? u"caf" : sent.text) << cut;
    }
    // A 57 keeps its type; shorter than the fixed part is nothing.
    Bytes state = whole;
    state[0] = msg::kText2;
    EXPECT_EQ(SNetTextReceived::Parse(state)->record.type, msg::kText2);
    // One byte short of the fixed part leaves no complete record to return.
    EXPECT_FALSE(SNetTextReceived::Parse(Bytes(whole.begin(), whole.begin() + SNetMsg46::kMinSize - 1)));
}

TEST(NetRecords, ReceivedPictureChunksCarryTheirDataAndTheLayerAfterIt)
{
    SNetMsg60 header;
    header.part.objectId = 0x00030001;
    header.part.pageId = 1;
    header.totalSize = 3;
    header.chunkCount = 1;
    // This length tells where the data ends and the layer starts; without it the last four bytes
    // could not be told from picture data.
    header.chunkLength = 3;
    const Bytes whole = Cat({ header.Build(), { 'a', 'b', 'c' }, { 0, 0, 0x0A, 0x0B } });
    const auto received = SNetPictureChunkReceived::Parse(whole);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->header.part.objectId, 0x00030001u);
    // The rest keeps everything after the header, the layer bytes included, so a user of the data
    // has to stop at chunkLength.
    EXPECT_EQ(received->rest, (Bytes { 'a', 'b', 'c', 0, 0, 0x0A, 0x0B }));
    EXPECT_EQ(received->layerId, 0x0A0Bu);

    // Three bytes are too few for a layer, yet the chunk and its data are still accepted.
    const auto noLayer = SNetPictureChunkReceived::Parse(Bytes(whole.begin(), whole.end() - 1));
    ASSERT_TRUE(noLayer);
    EXPECT_FALSE(noLayer->layerId);
    EXPECT_FALSE(SNetPictureChunkReceived::Parse(Bytes(whole.begin(), whole.begin() + SNetMsg60::kMinSize - 1)));
}

TEST(NetRecords, APageChangeNamesItsPageWhereItsTypePutsIt)
{
    struct Case {
        Bytes message;
        std::optional<uint32_t> page;
        std::optional<uint32_t> picture;
    };
    // The other numbers in each message differ from the page id, so reading at the wrong place
    // shows. The order shows too: 0 1 0 0 is 0x100 little-endian but would be 0x10000 big-endian.
    // The last deletion has its whole page id but a cut count, and must still give nothing.
    const Case cases[] = {
        { { msg::kObjectProps, 0, 0, 0, 1, 0, 0, 0, 7, 0 }, 7, std::nullopt }, // big-endian at 5
        // A deletion names its page first and then how many objects go (one here).
        { { msg::kObjectsDeleted, 0, 0, 0, 7, 0, 0, 0, 1, 0 }, 7, std::nullopt }, // big-endian at 1
        { { msg::kObjectEdit63, 0, 0, 0, 9, 0, 0, 0, 1, 0 }, 9, std::nullopt }, // big-endian at 1
        { { msg::kObjectEdit60, 9, 0, 5, 0, 7, 0, 0, 0, 0 }, 7, 0x00050009u }, // little-endian
        { { msg::kObjectEdit61, 9, 0, 5, 0, 0, 1, 0, 0 }, 0x100, 0x00050009u },
        { { msg::kObjectsDeleted, 0, 0, 0, 1, 0, 0, 0 }, std::nullopt, std::nullopt }, // cut short
    };
    for (const Case& c : cases) {
        const auto address = SNetPageAddress::Parse(c.message);
        // Whether there is an address is settled first, because the value is used below and a case
        // that expects none has no page to compare.
        ASSERT_EQ(address.has_value(), c.page.has_value()) << int(c.message[0]);
        if (!address)
            continue;
        EXPECT_EQ(address->pageId, *c.page) << int(c.message[0]);
        EXPECT_EQ(address->pictureObjectId, c.picture) << int(c.message[0]);
    }
}
