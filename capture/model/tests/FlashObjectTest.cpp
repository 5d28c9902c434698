// Flash page objects: the movie bytes, or else a placeholder's picture, survive the record in
// their order, earlier records with both still read, an object with neither
// is left out when read, hostile sizes are refused before allocating, and a player's pictures
// and events go through the object.

#include "capture/model/DocumentVersion.h"
#include "capture/model/WBArray.h"
#include "capture/model/WBFlashObject.h"
#include "capture/model/WBObjectCallbackInterface.h"
#include "capture/model/WBObjectEvent.h"
#include "capture/model/tests/ModelTestSupport.h"
#include "capture/model/tests/ObjectMakers.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace model_test;

namespace {

// Builds the object under test from two independent choices: a picture of 8 by 6 pixels held in
// the store, and movie bytes. Empty bytes give an object with a null movie, which is what the
// tests below treat as a placeholder; with no picture either, the object has nothing to show.
std::unique_ptr<CWBFlashObject> Movie(bool withPicture, Bytes bytes)
{
    CWBImageData store;
    if (withPicture) {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(qRgb(1, 2, 3));
        const Bytes png = Encode(image, "PNG");
        // The picture goes in as encoded PNG bytes, so a placeholder written to a record carries a
        // PNG signature that a test can search for and damage.
        EXPECT_TRUE(store.LoadFromBytes(png.data(), png.size()));
    }
    // No bytes means no movie data object at all, not a movie of size zero. GetMovie() returning
    // null is how the tests tell a placeholder from a movie.
    auto movie = bytes.empty()
        ? nullptr
        : std::make_unique<CFlashMovieData>(CString(u"intro.swf"), CFlashMovieData::kFlash, std::move(bytes));
    // The rectangle is fixed here because the player test computes from it: widened by 2 on each
    // side, its left edge 10 becomes 8 and its bottom edge 130 becomes 132.
    return std::make_unique<CWBFlashObject>(0x00020001, nullptr, store, RECT { 10, 10, 170, 130 }, std::move(movie));
}

} // namespace

// Writes, reads and writes again, once with a picture in the store and once without, and checks
// that the picture has no influence on what comes back.
TEST(CWBFlashObjectRecord, MovieBytesRoundTripAndTheMovieShowsItselfAgain)
{
    // 5000 bytes do not fit in a one-byte size, so the upper bytes of the size field matter as
    // well.
    Bytes swf(5000);
    // Steps of 7 modulo 256 visit each byte value once before the pattern repeats, so a lost,
    // shifted or translated byte shows up in the comparison.
    for (size_t i = 0; i < swf.size(); ++i)
        swf[i] = static_cast<uint8_t>(i * 7);
    for (bool withPicture : { true, false }) {
        auto movie = Movie(withPicture, swf);
        const Bytes written = Store([&](CArchive& ar) { movie->Serialize(ar); });
        CWBFlashObject back;
        Load(written, [&](CArchive& ar) { back.Serialize(ar); });
        ASSERT_NE(back.GetMovie(), nullptr);
        EXPECT_EQ(back.GetMovie()->GetBytes(), swf);
        EXPECT_EQ(back.GetMovie()->GetName(), CString(u"intro.swf"));
        EXPECT_EQ(back.GetMovie()->GetKind(), CFlashMovieData::kFlash);
        // The player's pictures are not stored beside the movie: it shows them again.
        EXPECT_EQ(back.GetPicture().GetPixelSize(), CSize(0, 0)) << withPicture;
        // The object read back has no picture, while in the first pass the one written had one.
        // Equal bytes therefore show that the picture left no trace in the record, not even in a
        // flag.
        const Bytes again = Store([&](CArchive& ar) { back.Serialize(ar); });
        EXPECT_EQ(again, written) << withPicture;
        // Clone returns a base pointer that the caller owns, hence the unique_ptr and the cast.
        // The copy must carry the movie bytes along.
        std::unique_ptr<CWBObject> copy(back.Clone(9));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(static_cast<CWBFlashObject*>(copy.get())->GetMovie()->GetBytes(), swf);
    }
}

TEST(CWBFlashObjectRecord, ACopyWithinTheProgramKeepsTheMoviesLastPicture)
{
    // A duplicated page or one on the page list's clipboard shows what the page showed, before
    // the copy's player has given a picture.
    auto movie = Movie(true, Bytes(40, 3));
    // The flag is global and changes what Serialize writes, so it is raised for this one Store and
    // lowered before anything else runs. Left on, it would make the last check here fail and put
    // pictures into the records of later tests.
    DocumentStoreWithinProgram = true;
    const Bytes written = Store([&](CArchive& ar) { movie->Serialize(ar); });
    DocumentStoreWithinProgram = false;
    CWBFlashObject copy;
    // The flag is already off when the record is read: the reader finds the picture from the
    // record itself.
    Load(written, [&](CArchive& ar) { copy.Serialize(ar); });
    ASSERT_NE(copy.GetMovie(), nullptr);
    EXPECT_EQ(copy.GetMovie()->GetBytes(), Bytes(40, 3));
    EXPECT_EQ(copy.GetPicture().GetPixelSize(), CSize(8, 6));
    // The copy holds the same movie and picture as the source, so the difference in bytes comes
    // from the flag alone.
    EXPECT_NE(Store([&](CArchive& ar) { copy.Serialize(ar); }), written) << "a file keeps the movie alone";
}

// Pins the byte layout. The expected run is put together from the parts that vary by case and
// located in the written record, then the distance from its end to the tag tells whether a picture
// follows.
TEST(CWBFlashObjectRecord, TheRecordHoldsTheMovieOrElseThePlaceholdersPictureInTheirOrder)
{
    // After the object record, the time, the hyperlink and the marker 1: the placeholder and
    // picture flags, the movie data record (name, kind, size, bytes), a picture record only
    // for a placeholder with a picture, and the end tag.
    const Bytes tag { 6, 'F', 'l', 'a', 's', 'h', 'E' };
    // Name length 9 and the name, the kind, the size 3 as four bytes with the lowest first, then
    // the three movie bytes.
    const Bytes movieRecord { 9, 'i', 'n', 't', 'r', 'o', '.', 's', 'w', 'f', CFlashMovieData::kFlash, 3, 0, 0, 0, 1, 2,
        3 };
    // Without a movie the same fields are still present but zero: an empty name, kind 0 and a
    // four-byte size of 0, six bytes in total.
    const Bytes emptyMovieRecord { 0, 0, 0, 0, 0, 0 };
    struct Case {
        bool picture;
        Bytes movie;
        Bytes flagsAndMovie;
        bool pictureFollows;
    };
    // The first two cases expect the same bytes although only one object has a picture: a movie
    // suppresses both flags. The last two differ in the second flag alone, which says whether a
    // picture record follows.
    const Case cases[] = {
        { true, { 1, 2, 3 }, Bytes { 0, 0 }, false },
        { false, { 1, 2, 3 }, Bytes { 0, 0 }, false },
        { true, {}, Bytes { 1, 1 }, true },
        { false, {}, Bytes { 1, 0 }, false },
    };
    for (const Case& c : cases) {
        auto movie = Movie(c.picture, c.movie);
        const Bytes written = Store([&](CArchive& ar) { movie->Serialize(ar); });
        // The time 0, an empty hyperlink and the marker 1, then the flags and the movie record.
        Bytes expected { 0, 0, 0, 0, 0, 1 };
        expected.insert(expected.end(), c.flagsAndMovie.begin(), c.flagsAndMovie.end());
        const Bytes& record = c.movie.empty() ? emptyMovieRecord : movieRecord;
        expected.insert(expected.end(), record.begin(), record.end());
        // The last match is taken, because the expected run starts with zeros and a similar run
        // could occur in the object record in front of it.
        const auto at = std::find_end(written.begin(), written.end(), expected.begin(), expected.end());
        ASSERT_NE(at, written.end()) << c.picture << c.movie.size();
        const auto afterMovie = at + static_cast<std::ptrdiff_t>(expected.size());
        // Points at the length byte of the end tag, which is where the record's own content stops.
        const auto end = written.end() - static_cast<std::ptrdiff_t>(tag.size());
        EXPECT_TRUE(std::equal(tag.begin(), tag.end(), end)) << "the record ends with its tag";
        // For a picture only a lower bound is checked, as the encoded size is not pinned here. In
        // the other cases the two positions must coincide, so even one stray byte fails.
        if (c.pictureFollows)
            EXPECT_GT(end - afterMovie, 8) << "the placeholder's picture lies between the movie and the tag";
        else
            EXPECT_EQ(afterMovie, end) << "nothing lies between the movie record and the tag";
    }
}

// Makes the earlier layout by surgery on a current record: a placeholder's flags and picture stay
// in place, and the empty movie record between them is swapped for a full one.
TEST(CWBFlashObjectRecord, EarlierSavesWithTheMoviesPictureAfterItsBytesStillRead)
{
    // Saves of this program before put the picture after the movie bytes and flagged it as a
    // placeholder's; such a record reads whole, and the object after it reads too.
    const Bytes swf(64, 5);
    Bytes movieRecord { 9, 'i', 'n', 't', 'r', 'o', '.', 's', 'w', 'f', CFlashMovieData::kFlash, 64, 0, 0, 0 };
    movieRecord.insert(movieRecord.end(), swf.begin(), swf.end());
    CWBArray objects;
    // The second placeholder is there to show that the reader stops exactly at the end of the
    // altered first record; a reader off by some bytes would lose it.
    objects.Add(Movie(true, {}).release());
    objects.Add(Movie(true, {}).release());
    Bytes written = Store([&](CArchive& ar) { objects.Serialize(ar); });
    // Both flags set, then the six zero bytes of an empty movie record. Searching from the front
    // finds the first of the two objects.
    const Bytes flagged { 1, 1, 0, 0, 0, 0, 0, 0 };
    const auto at = std::search(written.begin(), written.end(), flagged.begin(), flagged.end());
    ASSERT_NE(at, written.end());
    // Skips the two flags, which stay as they are. The position is kept as an offset because erase
    // and insert invalidate iterators into the vector.
    const auto movieAt = at + 2 - written.begin();
    written.erase(written.begin() + movieAt, written.begin() + movieAt + 6);
    // Six bytes are replaced by 79: 15 for name, kind and size, and 64 of movie. The picture
    // record moves back by 73 bytes unchanged.
    written.insert(written.begin() + movieAt, movieRecord.begin(), movieRecord.end());
    CWBArray back;
    Load(
        written, [&](CArchive& ar) { back.Serialize(ar); }, kCurrentDocumentVersion);
    ASSERT_EQ(back.GetSize(), 2);
    const auto* first = static_cast<CWBFlashObject*>(back.GetAt(0));
    ASSERT_NE(first->GetMovie(), nullptr);
    EXPECT_EQ(first->GetMovie()->GetBytes(), swf);
    // Here the movie and its picture are both present after reading, unlike a movie from a current
    // file, whose picture size is 0 by 0.
    EXPECT_EQ(first->GetPicture().GetPixelSize(), CSize(8, 6));
    EXPECT_EQ(static_cast<CWBFlashObject*>(back.GetAt(1))->GetPicture().GetPixelSize(), CSize(8, 6));
}

TEST(CWBFlashObjectRecord, APlaceholdersPictureThatDoesNotDecodeIsWrittenBackAsItWas)
{
    auto movie = Movie(true, {});
    CWBFlashObject read;
    // The placeholder is read once before its bytes are damaged, so the record compared at the end
    // was itself written by an object that came from a record.
    Load(Store([&](CArchive& ar) { movie->Serialize(ar); }), [&](CArchive& ar) { read.Serialize(ar); });
    Bytes damaged = Store([&](CArchive& ar) { read.Serialize(ar); });
    const Bytes signature { 0x89, 'P', 'N', 'G' };
    const auto at = std::search(damaged.begin(), damaged.end(), signature.begin(), signature.end());
    ASSERT_NE(at, damaged.end());
    // Overwriting four bytes in place leaves every length in the record valid. Reading succeeds as
    // a record and fails only where the picture is decoded.
    std::fill_n(at, signature.size(), uint8_t { 'x' });
    CWBFlashObject back;
    Load(damaged, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_FALSE(back.GetPicture().HasPicture());
    // The undecodable bytes must be kept and written out unchanged, so that opening and saving a
    // document does not destroy a picture this program cannot show.
    EXPECT_EQ(Store([&](CArchive& ar) { back.Serialize(ar); }), damaged);
}

// One object of each sort: movie alone, picture alone and neither. The empty one is last, so the
// two survivors keep their places 0 and 1.
TEST(CWBFlashObjectRecord, OnlyObjectsWithNeitherMovieNorPictureAreLeftOut)
{
    CWBArray objects;
    objects.Add(Movie(false, { 1, 2, 3 }).release());
    objects.Add(Movie(true, {}).release());
    objects.Add(Movie(false, {}).release());
    const Bytes written = Store([&](CArchive& ar) { objects.Serialize(ar); });
    CWBArray back;
    Load(
        written, [&](CArchive& ar) { back.Serialize(ar); }, kCurrentDocumentVersion, false);
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_NE(static_cast<CWBFlashObject*>(back.GetAt(0))->GetMovie(), nullptr);
    EXPECT_TRUE(static_cast<CWBFlashObject*>(back.GetAt(1))->GetPicture().HasPicture());
}

TEST(CWBFlashObjectRecord, HostileSizesAreRefused)
{
    auto movie = Movie(false, Bytes(100, 9));
    Bytes written = Store([&](CArchive& ar) { movie->Serialize(ar); });
    // The movie size sits right after the name "intro.swf" and its kind.
    const Bytes name { 9, 'i', 'n', 't', 'r', 'o', '.', 's', 'w', 'f', 1 };
    const auto at = std::search(written.begin(), written.end(), name.begin(), name.end()) - written.begin() + 11;
    // The size is stored lowest byte first, so the fourth byte is the highest: 100 turns into
    // 0x7F000064, over two thousand million. It is still positive as a signed number, so a check
    // for negative sizes would not catch it.
    written[static_cast<size_t>(at) + 3] = 0x7F;
    CWBFlashObject a;
    // Caught by hand because the cause counts too: the reader must report the end of the record,
    // not some other archive failure.
    try {
        Load(written, [&](CArchive& ar) { a.Serialize(ar); });
        FAIL() << "a size beyond the record was read";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
}

TEST(CWBFlashObjectRecord, ADamagedEndTagKeepsTheMovieAndTheNextObject)
{
    CWBArray objects;
    objects.Add(Movie(false, Bytes(100, 9)).release());
    objects.Add(Movie(true, {}).release());
    const Bytes written = Store([&](CArchive& ar) { objects.Serialize(ar); });
    const Bytes tag { 6, 'F', 'l', 'a', 's', 'h', 'E' };
    const auto first = std::search(written.begin(), written.end(), tag.begin(), tag.end());
    ASSERT_NE(first, written.end());
    // The replacements have the same length as the tag, no length at all, and 22 characters. The
    // reader can reach the next object in each case only by following the length byte that is
    // stored, not the length it expects.
    for (const std::string damaged : { "FlashX", "", "not the end tag at all" }) {
        Bytes bytes(written.begin(), first);
        bytes.push_back(static_cast<uint8_t>(damaged.size()));
        bytes.insert(bytes.end(), damaged.begin(), damaged.end());
        // Resumes behind the seven bytes of the original tag, so what follows the first object is
        // unchanged.
        bytes.insert(bytes.end(), first + static_cast<std::ptrdiff_t>(tag.size()), written.end());
        CWBArray back;
        Load(
            bytes, [&](CArchive& ar) { back.Serialize(ar); }, kCurrentDocumentVersion);
        ASSERT_EQ(back.GetSize(), 2) << damaged;
        const auto* movie = static_cast<CWBFlashObject*>(back.GetAt(0))->GetMovie();
        ASSERT_NE(movie, nullptr) << damaged;
        EXPECT_EQ(movie->GetBytes(), Bytes(100, 9));
        EXPECT_TRUE(static_cast<CWBFlashObject*>(back.GetAt(1))->GetPicture().HasPicture()) << damaged;
    }
}

TEST(CFlashMovieData, KindFollowsTheExtensionAndTheNameDropsTheFolder)
{
    const std::string folder = ::testing::TempDir();
    // The upper-case extension checks that case is ignored, and the unknown one that kFlash is the
    // fallback.
    const struct {
        const char* file;
        uint8_t kind;
    } cases[] = { { "clip.FLV", CFlashMovieData::kVideo }, { "intro.swf", CFlashMovieData::kFlash },
        { "other.bin", CFlashMovieData::kFlash } };
    for (const auto& c : cases) {
        const std::string path = folder + "/" + c.file;
        // The temporary stream is closed at the end of this statement, so the nine bytes are in
        // the file before it is read. The content is the same for each name, which leaves the
        // extension as the thing that decides the kind.
        std::ofstream(path, std::ios::binary) << "FWS movie";
        auto movie = CFlashMovieData::CreateFromFile(CString::FromUtf8(path), 0);
        ASSERT_NE(movie, nullptr) << c.file;
        EXPECT_EQ(movie->GetKind(), c.kind) << c.file;
        EXPECT_EQ(movie->GetName(), CString::FromUtf8(c.file));
        EXPECT_EQ(movie->GetBytes().size(), 9u);
    }
    EXPECT_EQ(CFlashMovieData::CreateFromFile(CString::FromUtf8(folder + "/missing.swf"), 0), nullptr);
}

namespace {

// Stands in for a player. It accepts each event and records its code, so a false result from the
// object means that the object did not pass the event on.
struct SFakeSource : IBgrImageDynamicImage {
    std::vector<int32_t> events;
    bool playable = true;
    IBgrImageCallback* callback = nullptr;
    void SetCallback(IBgrImageCallback* c) override { callback = c; }
    bool HandleEvent(const SWBObjectEvent& event) override
    {
        events.push_back(event.code);
        return true;
    }
    bool CanPlay() const override { return playable; }
};

// Stands in for the page and records each redraw request; entry i of both vectors belongs to the
// same request.
struct SPageProbe : IWBObjectCallbackInterface {
    std::vector<RECT> areas;
    std::vector<bool> withPreviews;
    void InvalidateObjectRect(CWBObject*, const RECT& rect, bool previews) override
    {
        areas.push_back(rect);
        withPreviews.push_back(previews);
    }
};

} // namespace

TEST(CWBFlashObjectPlayer, PicturesAndPlaybackEventsGoThroughThePlayer)
{
    auto movie = Movie(false, Bytes(32, 7));
    SWBObjectEvent play;
    play.code = 304;
    EXPECT_FALSE(movie->OnObjectEvent(play)) << "no player: nothing is handled";

    auto owned = std::make_unique<SFakeSource>();
    // The object takes ownership of the source, so this plain pointer is valid only as long as the
    // movie keeps it.
    SFakeSource* source = owned.get();
    SPageProbe page;
    movie->SetDynamicImage(std::move(owned), &page);
    // SetDynamicImage registers the object itself as the receiver of frames; without that no
    // picture would reach it.
    EXPECT_EQ(movie.get(), source->callback);
    for (int32_t code : { 301, 304, 310, 311, 313, 316 }) {
        SWBObjectEvent event;
        event.code = code;
        EXPECT_TRUE(movie->OnObjectEvent(event)) << code;
    }
    SWBObjectEvent geometry;
    geometry.code = SWBObjectEvent::kGeometryChanged;
    // A geometry change is not a playback event: it is answered with false, and the list checked
    // next shows that the player was never told.
    EXPECT_FALSE(movie->OnObjectEvent(geometry));
    EXPECT_EQ((std::vector<int32_t> { 301, 304, 310, 311, 313, 316 }), source->events);

    QImage frame(16, 12, QImage::Format_RGB32);
    frame.fill(qRgb(200, 10, 20));
    // The frame takes the path of a real one: the player calls its callback, the object stores the
    // picture and asks the page to redraw its area.
    source->callback->OnFrameChanged(frame);
    ASSERT_TRUE(movie->GetPicture().HasPicture()) << "the frame is the object's picture";
    ASSERT_EQ(1u, page.areas.size());
    EXPECT_EQ(8, page.areas[0].left);
    EXPECT_EQ(132, page.areas[0].bottom) << "the movie's area widened by 2";
    // The page list takes the first picture in place of the placeholder, not every later one.
    source->callback->OnFrameChanged(frame);
    EXPECT_EQ((std::vector<bool> { true, false }), page.withPreviews);

    EXPECT_EQ(CString(u"intro.swf"), movie->GetCaption());
    // The object asks the player again when the caption is requested, so the change shows without
    // another event. Find returns -1 when the text is absent.
    source->playable = false;
    EXPECT_NE(-1, movie->GetCaption().Find(u"cannot play"));
}
