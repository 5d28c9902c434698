/*
 * Talks to the photo service: requests are put together from the settings' address and key, sent
 * through HttpGet, and their XML replies are read with a streaming parser. Search passes its reply
 * to ParsePhotoSearchReply, which builds the photo addresses that the download methods later take.
 * Those downloads open a session of their own with a larger byte limit and skip HttpGet. The
 * choice of licences is one flag for the whole process, shared by every client object.
 */
#include "capture/gallery/FlickrClient.h"
#include "platform/base/QtString.h"

#include "platform/net/InternetSession.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <atomic>

namespace {

// Atomic because searches run in the background while the flag can be set from another thread.
std::atomic<bool> g_allLicences { false };

constexpr int kMaxPhotosPerReply = 5000;
constexpr int64_t kMaxReplyBytes = 8 * 1024 * 1024;
constexpr int64_t kMaxPhotoBytes = 64 * 1024 * 1024;
constexpr int kMaxTitleLength = 1024;
constexpr int kMaxPhotoSide = 16384;

// Leading decimal digits; 0 when there are none.
int LeadingNumber(QStringView text)
{
    // Clamped at INT32_MAX after each digit, so the 64-bit product cannot overflow however long
    // the number is. "12abc" gives 12, and "1,234" gives 1.
    int64_t value = 0;
    for (QChar c : text) {
        // isDigit also accepts digits of other scripts, for which subtracting '0' would give a
        // wrong value.
        if (!c.isDigit() || c.unicode() > 127)
            break;
        value = std::min<int64_t>(value * 10 + (c.unicode() - '0'), INT32_MAX);
    }
    return static_cast<int>(value);
}

bool IsPlainName(const QString& text)
{
    // At least one character is required, so a missing attribute, which reads as empty, fails too.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,64}$"));
    return plain.match(text).hasMatch();
}

} // namespace

// Encoding works on the UTF-8 bytes: "a&b c" becomes "a%26b%20c".
QString UrlEscapeUtf8(const QString& text) { return QString::fromLatin1(text.toUtf8().toPercentEncoding("@*")); }

// The result is meant for ApplyPhotoSizeSuffix: a side of 100 gives 1 and so "_t.jpg", while 300
// gives 6, which leaves the address as it is.
int PhotoSizeIndexForThumbnail(int side)
{
    if (side <= 75)
        return 0;
    if (side <= 100)
        return 1;
    if (side <= 240)
        return 2;
    return 6;
}

void ApplyPhotoSizeSuffix(QString& url, int sizeIndex)
{
    static const char* const kSuffix[] = { "_s.jpg", "_t.jpg", "_m.jpg", "_-.jpg", "_b.jpg", "_o.jpg" };
    if (sizeIndex >= 0 && sizeIndex < 6)
        url.replace(QStringLiteral(".jpg"), QString::fromLatin1(kSuffix[sizeIndex]));
}

void SplitPhotoUrl(const QString& url, QString& photoId, QString& fileName)
{
    // "x/12/34_ab.jpg" gives the file name "34_ab.jpg" and the id "34". Without a slash the whole
    // text is the file name; without an underscore the id is empty.
    const qsizetype slash = url.lastIndexOf(u'/');
    fileName = slash < 0 ? url : url.mid(slash + 1);
    const qsizetype underscore = fileName.indexOf(u'_');
    photoId = underscore < 0 ? QString() : fileName.left(underscore);
}

QString SafeDownloadName(const QString& fileName)
{
    QString name = fileName;
    // Separators are replaced before leading dots are stripped: "../a" becomes ".._a" and then
    // "_a". A name of dots alone ends up empty and takes the fallback name.
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("photo.jpg");
    return name.left(200);
}

QString GetFileExtension(const QString& path)
{
    // Taking the file name first keeps a dot in a folder name from counting: "a.b/c" has no
    // extension. A name whose only dot is its first character has none either, and "a.tar.gz"
    // gives ".gz".
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? QString() : name.mid(dot).left(255);
}

QString PhotoImageScheme(const QString& restUrl)
{
    return restUrl.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ? QStringLiteral("http")
                                                                              : QStringLiteral("https");
}

bool ParsePhotoSearchReply(const QByteArray& reply, const QString& imageHost, std::vector<SImgFileInfo>& items,
    int& pageCount, int& total, const QString& scheme)
{
    // Emptied before parsing, so a failed reply leaves no items of an earlier search behind.
    items.clear();
    // The reader decodes the bytes as the reply's own XML declaration says.
    QXmlStreamReader xml(reply);
    // Results collect here and reach the caller only once the whole reply has parsed.
    std::vector<SImgFileInfo> found;
    bool sawPhotos = false;
    // Starting from the caller's values keeps the total when a well-formed reply has no "photos"
    // element; such a reply still counts as a success, with no items.
    int newPages = pageCount, newTotal = total;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == u"photos" && !sawPhotos) {
            sawPhotos = true;
            newPages = LeadingNumber(attributes.value(QLatin1StringView("pages")));
            newTotal = LeadingNumber(attributes.value(QLatin1StringView("total")));
        } else if (xml.name() == u"photo" && static_cast<int>(found.size()) < kMaxPhotosPerReply) {
            const QString id = attributes.value(QLatin1StringView("id")).toString();
            const QString secret = attributes.value(QLatin1StringView("secret")).toString();
            const QString server = attributes.value(QLatin1StringView("server")).toString();
            const QString farm = attributes.value(QLatin1StringView("farm")).toString();
            // Only plain names and numbers go into the address: a reply cannot choose the host.
            if (!IsPlainName(id) || !IsPlainName(secret) || !IsPlainName(server) || !IsPlainName(farm))
                continue;
            // With farm 5, server 12, id 34 and secret ab, the host gets the 5 and the path is
            // "/12/34_ab.jpg". There is no size suffix yet; ApplyPhotoSizeSuffix adds it for each
            // download.
            const QString image = scheme + QStringLiteral("://") + QString(imageHost).replace("%s", farm) + u'/'
                + server + u'/' + id + u'_' + secret + QStringLiteral(".jpg");
            found.push_back({ FromQString(image),
                FromQString(attributes.value(QLatin1StringView("title")).left(kMaxTitleLength).toString()),
                FromQString(id), {} });
        }
    }
    // A reply that does not parse leaves the counts as they were.
    if (xml.hasError())
        return false;
    // A search without hits may report 0 pages; the caller still gets at least one page, while the
    // total stays 0.
    pageCount = std::max(newPages, 1);
    total = newTotal;
    items = std::move(found);
    return true;
}

CFlickrClient::CFlickrClient(
    SPhotoServiceSettings settings, QString agent, std::function<void(const QString&)> reportError)
    : m_settings(std::move(settings))
    , m_agent(std::move(agent))
    , m_reportError(std::move(reportError))
{
}

void CFlickrClient::SetAllLicences(bool all) { g_allLicences = all; }
bool CFlickrClient::AllLicences() { return g_allLicences; }

// The body is bounded by kMaxReplyBytes. Failures are reported here, so Search and GetPhotoPageUrl
// just return without a message of their own.
bool CFlickrClient::HttpGet(const QString& url, QByteArray& body, const kavro::CHelperCancel* cancel) const
{
    // Without the service's web address there is nothing to ask; the request, with the key in
    // it, is no message for the person.
    const QString& service = m_settings.restUrl;
    if (!service.startsWith(u"https://", Qt::CaseInsensitive) && !service.startsWith(u"http://", Qt::CaseInsensitive)) {
        if (m_reportError)
            m_reportError(QStringLiteral("The photo search is not set up on this computer: the setting "
                                         "\"PhotoServiceRestUrl\" gives no web address of the photo service."));
        return false;
    }
    kavro::net::CInternetSession session(m_agent);
    session.SetMaxBytes(kMaxReplyBytes);
    if (cancel)
        session.SetCancelHandle(cancel->WaitHandle());
    QString error;
    if (session.Get(url, body, error))
        return true;
    // A search the person stopped is no failure to tell of.
    if (m_reportError && !(cancel && cancel->IsCancelled()))
        m_reportError(error);
    return false;
}

bool CFlickrClient::Search(const CString& text, int searchType, int page, int pageSize,
    std::vector<SImgFileInfo>& items, int& pageCount, int& total, const kavro::CHelperCancel* cancel)
{
    items.clear();
    // Pages count from 0 in the program and from 1 in the request, hence page + 1. Search type 1
    // looks in the tags, and every other value in the text.
    const QString url = QStringLiteral("%1api_key=%2&auth_token=&method=flickr.photos.search&%3=%4&sort=relevance"
                                       "&per_page=%5&page=%6&license=%7")
                            .arg(m_settings.restUrl, m_settings.apiKey, searchType == 1 ? "tags" : "text",
                                UrlEscapeUtf8(ToQString(text)))
                            .arg(pageSize)
                            .arg(page + 1)
                            .arg(AllLicences() ? 0 : 4);
    QByteArray reply;
    if (!HttpGet(url, reply, cancel))
        return false;

    return ParsePhotoSearchReply(
        reply, m_settings.imageHost, items, pageCount, total, PhotoImageScheme(m_settings.restUrl));
}

CString CFlickrClient::GetPhotoPageUrl(const CString& photoId, const kavro::CHelperCancel* cancel)
{
    const QString id = ToQString(photoId);
    // The id goes into the query unescaped, so anything but a plain name ends here without a
    // request.
    if (!IsPlainName(id))
        return {};
    const QString url = QStringLiteral("%1api_key=%2&auth_token=&method=flickr.photos.getinfo&photo_id=%3")
                            .arg(m_settings.restUrl, m_settings.apiKey, id);
    QByteArray reply;
    if (!HttpGet(url, reply, cancel))
        return {};
    QXmlStreamReader xml(reply);
    while (!xml.atEnd()) {
        // The first "url" element decides: if its text is no web address the result is empty, and
        // later elements are not tried.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"url") {
            const QString page = xml.readElementText().trimmed();
            // Only web pages are opened with the desktop's handler.
            if (page.startsWith(u"https://") || page.startsWith(u"http://"))
                return FromQString(page.left(2048));
            return {};
        }
    }
    return {};
}

bool CFlickrClient::DownloadPhotoImage(const SImgFileInfo& item, QImage& image, int sizeIndex) const
{
    // The suffix goes onto a copy, so the item keeps its plain address and can be fetched again in
    // another size.
    QString url = ToQString(item.strFile);
    ApplyPhotoSizeSuffix(url, sizeIndex);
    kavro::net::CInternetSession session(m_agent);
    session.SetMaxBytes(kMaxPhotoBytes);
    QByteArray bytes;
    QString error;
    if (!session.Get(url, bytes, error)) {
        if (m_reportError)
            m_reportError(
                QStringLiteral("Cannot retrieve the original image.  Please check your internet connection."));
        return false;
    }
    QImage decoded;
    if (!decoded.loadFromData(bytes) || decoded.width() <= 0 || decoded.height() <= 0 || decoded.width() > kMaxPhotoSide
        || decoded.height() > kMaxPhotoSide)
        return false;
    // Assigned only after every check has passed, so the caller's image is untouched on failure.
    image = std::move(decoded);
    return true;
}

// The address is used as given, so a caller wanting a certain size must have applied the suffix
// already. A cancelled download returns false without a message.
bool CFlickrClient::DownloadUrlToFile(const QString& url, const QString& path, const kavro::CHelperCancel* cancel) const
{
    kavro::net::CInternetSession session(m_agent);
    session.SetMaxBytes(kMaxPhotoBytes);
    if (cancel)
        session.SetCancelHandle(cancel->WaitHandle());
    QString error;
    if (session.GetToFile(url, path, error))
        return true;
    if (m_reportError && !(cancel && cancel->IsCancelled()))
        m_reportError(QStringLiteral("Cannot retrieve the original image.  Please check your internet connection."));
    return false;
}
