/*
 * Runs the photo client against a local HTTP service that answers with canned replies, and checks
 * its helper functions directly. A search request goes to the service, the XML reply becomes a
 * list of items, and an item's address then leads to the picture in the size asked for. Failures
 * that concern the connection or the setup arrive through the client's error callback, which the
 * tests collect and count. The licence choice is static state shared by all clients, so a test
 * that changes it must put it back.
 */
#include "capture/gallery/FlickrClient.h"
#include "LocalPhotoService.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Encodes a real PNG in memory, so that the client's decoder has genuine work to do. The tests
// recognise a picture by its size, which is why only that can be chosen.
QByteArray PngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a reply with the given number of usable photos, numbered from 1000, plus one more whose
// farm is not a plain number and which the parser must drop. The header says 7 pages and 321
// photos whatever the argument, so the counts a test reads can only come from the header and not
// from counting entries.
QByteArray SearchReply(int photos)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n"
                     "<photos page=\"1\" pages=\"7\" perpage=\"50\" total=\"321\">\n";
    for (int i = 0; i < photos; ++i)
        xml += "<photo id=\"" + QByteArray::number(1000 + i)
            + "\" owner=\"x\" secret=\"ab12\" server=\"65\" farm=\"1\" "
              "title=\"Vulk\xc3\xa1n "
            + QByteArray::number(i) + "\" />\n";
    xml += "<photo id=\"9\" secret=\"s\" server=\"1\" farm=\"evil.example/\" title=\"sneaky\" />\n";
    xml += "</photos>\n</rsp>\n";
    return xml;
}

// A service and a client already pointed at it. The request handler reads searchReply through the
// captured this at the time of each request, so a test can assign another reply between two
// searches.
struct SServiceFixture {
    SServiceFixture()
        : service([this](const QString& target) -> std::pair<int, QByteArray> {
            if (target.contains("method=flickr.photos.search"))
                return { 200, searchReply };
            if (target.contains("method=flickr.photos.getinfo"))
                return { 200,
                    "<rsp><photo><urls><url type=\"photopage\">https://photos.test/p/1000</url></urls>"
                    "</photo></rsp>" };
            if (target.startsWith("/img/65/1000_ab12_s.jpg"))
                return { 200, PngBytes(75, 75) };
            if (target.startsWith("/img/65/1000_ab12.jpg"))
                return { 200, PngBytes(640, 480) };
            // Status 200 with a body that is no picture separates a decoding failure from a failed
            // request, which the 404 below stands for.
            if (target.startsWith("/img/65/broken"))
                return { 200, "not a picture" };
            return { 404, "no" };
        })
        , client({ service.Base() + "/services/rest/?", "0123456789abcdef0123456789abcdef", service.Host() + "/img" },
              "Tavrin", [this](const QString& text) { errors << text; })
    {
    }
    // Members are initialised in the order declared here. The service comes after the reply it
    // serves and before the client, whose settings are built from the service's address, so this
    // order must stay.
    QByteArray searchReply = SearchReply(3);
    CLocalPhotoService service;
    CFlickrClient client;
    QStringList errors;
};

} // namespace

TEST(FlickrClient, SearchTextsAreSentAsUtf8AndSizesMapToRenditions)
{
    // The last character is two bytes in UTF-8 and each is escaped by itself as %D0%96, while * @
    // - _ and the dot pass unchanged.
    EXPECT_EQ(UrlEscapeUtf8(QString::fromUtf8("a b&c*@-_.\xd0\x96")), QStringLiteral("a%20b%26c*@-_.%D0%96"));
    struct SSize {
        int side, index;
        const char* url;
    };
    // 100 still fits index 1 and 101 moves on to index 2. The suffix goes in front of the
    // extension, and index 6 leaves the address as it is.
    for (const SSize& s : { SSize { 75, 0, "h/1_x_s.jpg" }, SSize { 100, 1, "h/1_x_t.jpg" },
             SSize { 101, 2, "h/1_x_m.jpg" }, SSize { 241, 6, "h/1_x.jpg" } }) {
        EXPECT_EQ(PhotoSizeIndexForThumbnail(s.side), s.index);
        QString url = "h/1_x.jpg";
        ApplyPhotoSizeSuffix(url, s.index);
        EXPECT_EQ(url, QString::fromLatin1(s.url));
    }
    QString id, name;
    SplitPhotoUrl("http://h/65/1000_ab12.jpg", id, name);
    EXPECT_EQ(id, "1000");
    EXPECT_EQ(name, "1000_ab12.jpg");
    SplitPhotoUrl("http://h/65/plain.jpg", id, name);
    // id still held "1000" from the call before, so a name without an underscore must clear it.
    EXPECT_TRUE(id.isEmpty());
    // Both kinds of slash become underscores and the leading dots go: "../..\.hidden" turns into
    // "_.._.hidden", a single name that cannot lead into another folder.
    EXPECT_EQ(SafeDownloadName("../..\\.hidden"), "_.._.hidden");
    // Only a dot after the last slash counts, so the one in "b.c" is ignored, and the letter case
    // is kept.
    EXPECT_EQ(GetFileExtension("/a/b.c/photo.JPG"), ".JPG");
    EXPECT_EQ(GetFileExtension("/a/b.c/photo"), "");
}

TEST(FlickrClient, ASearchPageBecomesItemsBuiltOnlyFromPlainNames)
{
    SServiceFixture f;
    std::vector<SImgFileInfo> items;
    // Start values that differ from the reply, so 7 and 321 below show that both were overwritten.
    int pages = 1, total = 500;
    EXPECT_TRUE(f.client.Search(u"volcano island", 1, 0, 50, items, pages, total));
    ASSERT_EQ(f.service.Requests().size(), 1);
    const QString request = f.service.Requests().front();
    EXPECT_TRUE(request.startsWith("/services/rest/?api_key=0123456789abcdef0123456789abcdef&auth_token="));
    // The second argument chooses between tags (1) and text (0). Pages count from 0 in the program
    // and from 1 in the request, so page 0 is sent as 1 and, further down, page 2 as 3.
    EXPECT_TRUE(request.contains("&tags=volcano%20island&sort=relevance&per_page=50&page=1&license=4"))
        << qPrintable(request);
    EXPECT_EQ(pages, 7);
    EXPECT_EQ(total, 321);
    ASSERT_EQ(items.size(), 3u); // the photo whose farm would change the host is left out
    EXPECT_EQ(
        items[0].strFile, CString::FromUtf8(("http://" + f.service.Host() + "/img/65/1000_ab12.jpg").toStdString()));
    EXPECT_EQ(items[0].strTitle, CString(u"Vulk\u00e1n 0"));
    EXPECT_EQ(items[0].strPhotoId, CString(u"1000"));

    CFlickrClient::SetAllLicences(true);
    f.client.Search(u"x", 0, 2, 50, items, pages, total);
    // Left on, the static switch would change the licence value in the requests of later tests.
    CFlickrClient::SetAllLicences(false);
    EXPECT_TRUE(f.service.Requests().back().contains("&text=x&sort=relevance&per_page=50&page=3&license=0"));

    // The reply breaks off inside the first photo, after a header that could already be read. The
    // counts must still not be taken from it, while the items of the previous search must be gone.
    f.searchReply = "<rsp><photos pages=\"2\" total=\"9\"><photo id=";
    pages = 7;
    EXPECT_FALSE(f.client.Search(u"x", 0, 0, 50, items, pages, total));
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(pages, 7); // a reply that does not parse changes no counts
}

TEST(FlickrClient, PhotosDownloadIntoMemoryAndFilesWholeOrNotAtAll)
{
    SServiceFixture f;
    std::vector<SImgFileInfo> items;
    int pages = 0, total = 0;
    ASSERT_TRUE(f.client.Search(u"volcano", 0, 0, 50, items, pages, total));
    QImage thumbnail;
    // Index 0 asks for the "_s" rendition, which the service answers with the 75 by 75 picture.
    ASSERT_TRUE(f.client.DownloadPhotoImage(items[0], thumbnail, 0));
    EXPECT_EQ(thumbnail.size(), QSize(75, 75));
    EXPECT_EQ(f.client.GetPhotoPageUrl(items[0].strPhotoId), CString(u"https://photos.test/p/1000"));

    SImgFileInfo broken;
    broken.strFile = CString::FromUtf8(("http://" + f.service.Host() + "/img/65/broken.jpg").toStdString());
    EXPECT_FALSE(f.client.DownloadPhotoImage(broken, thumbnail, 6));
    EXPECT_TRUE(f.errors.isEmpty()); // undecodable bytes are no connection problem

    QTemporaryDir folder;
    const QString target = folder.filePath("1000_ab12.jpg");
    EXPECT_TRUE(f.client.DownloadUrlToFile(f.service.Base() + "/img/65/1000_ab12.jpg", target));
    EXPECT_GT(QFile(target).size(), 0);
    const QString missing = folder.filePath("missing.jpg");
    EXPECT_FALSE(f.client.DownloadUrlToFile(f.service.Base() + "/img/65/none.jpg", missing));
    EXPECT_FALSE(QFile::exists(missing));
    // The 404 is the only error by now; the picture that could not be decoded added none.
    EXPECT_EQ(f.errors.size(), 1);
}

TEST(FlickrClient, PhotosAreAskedForOverHttpsUnlessTheServiceItselfIsPlainHttp)
{
    const struct {
        const char* restUrl;
        const char* image;
    } cases[] = {
        { "https://api.photos.example//services//rest//?", "https://farm1.photos.example/65/1000_ab12.jpg" },
        { "HTTPS://api.photos.example/?", "https://farm1.photos.example/65/1000_ab12.jpg" },
        { "http://127.0.0.1:8080/services/rest/?", "http://farm1.photos.example/65/1000_ab12.jpg" },
    };
    for (const auto& c : cases) {
        std::vector<SImgFileInfo> items;
        int pages = 0, total = 0;
        // The reply is parsed directly, without a request, so the addresses here need not exist.
        // The farm number replaces %s in the host, and the scheme follows that of the service
        // address, compared without regard to case.
        ASSERT_TRUE(ParsePhotoSearchReply(
            SearchReply(1), "farm%s.photos.example", items, pages, total, PhotoImageScheme(c.restUrl)));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].strFile, CString::FromUtf8(c.image)) << c.restUrl;
    }
}

TEST(FlickrClient, AServiceThatIsNotSetUpIsToldAsSuchWithoutItsKey)
{
    // An installation without the service's address: the person was shown the request's query,
    // key field and all, as "not a web address".
    for (const char* restUrl : { "", "services/rest/?", "ftp://photos.example/?" }) {
        QStringList errors;
        CFlickrClient client({ restUrl, "0123456789abcdef", "farm%s.photos.example" }, "Tavrin",
            [&](const QString& text) { errors << text; });
        std::vector<SImgFileInfo> items;
        int pages = 0, total = 0;
        EXPECT_FALSE(client.Search(CString(u"cat"), 0, 0, 50, items, pages, total));
        EXPECT_TRUE(client.GetPhotoPageUrl(CString(u"1000")).IsEmpty());
        // One message for each of the two calls: the search and the photo page lookup each report
        // the missing setup for themselves.
        ASSERT_EQ(errors.size(), 2) << restUrl;
        EXPECT_TRUE(errors[0].contains("PhotoServiceRestUrl")) << errors[0].toStdString();
        EXPECT_FALSE(errors[0].contains("api_key")) << errors[0].toStdString();
        EXPECT_FALSE(errors[0].contains("0123456789abcdef")) << errors[0].toStdString();
    }
}
