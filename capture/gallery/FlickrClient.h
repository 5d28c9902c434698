#pragma once
// CFlickrClient: the client of the online photo service behind the gallery's photo source. It
// builds the service's REST requests, fetches the XML replies, and turns them into gallery
// items; it also downloads photos and thumbnails. Everything in a reply is untrusted: counts
// and texts are bounded, and the parts a photo's image address is built from must be plain
// names and numbers, so a reply cannot point the program at another host.

#include "capture/gallery/GalleryDoc.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <vector>

// Where the service is, and the program's key for it (settings of the installation).
struct SPhotoServiceSettings {
    QString restUrl; // up to and including the "?" that opens the query
    QString apiKey;
    QString imageHost; // with one "%s" where the farm number goes
};

class CFlickrClient : public IPhotoSearch {
public:
    // reportError shows a failure to the person; it may be called on any thread (searches and
    // thumbnails run in the background).
    CFlickrClient(SPhotoServiceSettings settings, QString agent, std::function<void(const QString&)> reportError = {});

    bool Search(const CString& text, int searchType, int page, int pageSize, std::vector<SImgFileInfo>& items,
        int& pageCount, int& total, const kavro::CHelperCancel* cancel = nullptr) override;
    CString GetPhotoPageUrl(const CString& photoId, const kavro::CHelperCancel* cancel = nullptr) override;

    // One rendition of a photo, decoded; false (no message) when the bytes are no picture.
    bool DownloadPhotoImage(const SImgFileInfo& item, QImage& image, int sizeIndex) const;
    // The photo copied into a file, written whole or not at all. Blocks as Search does.
    bool DownloadUrlToFile(const QString& url, const QString& path, const kavro::CHelperCancel* cancel = nullptr) const;

    // While set, searches ask for photos under every licence, not only the attribution one.
    static void SetAllLicences(bool all);
    static bool AllLicences();

private:
    bool HttpGet(const QString& url, QByteArray& body, const kavro::CHelperCancel* cancel = nullptr) const;

    SPhotoServiceSettings m_settings;
    QString m_agent;
    std::function<void(const QString&)> m_reportError;
};

// The photos of a search reply and its page count and total; false, counts unchanged, when
// the reply does not parse. The photos' addresses take the scheme given.
bool ParsePhotoSearchReply(const QByteArray& reply, const QString& imageHost, std::vector<SImgFileInfo>& items,
    int& pageCount, int& total, const QString& scheme = QStringLiteral("https"));
// The scheme of photo addresses: the image servers are asked over https, unless the service
// itself is reached over plain http (a service on this computer or the local network).
QString PhotoImageScheme(const QString& restUrl);
// Percent-encoding of a search text as UTF-8: letters, digits and "-_.@*" stay.
QString UrlEscapeUtf8(const QString& text);
// The size index of a square thumbnail side in pixels.
int PhotoSizeIndexForThumbnail(int side);
// Replaces every ".jpg" by the rendition's suffix ("_s.jpg" ... "_o.jpg"); index 6 keeps it.
void ApplyPhotoSizeSuffix(QString& url, int sizeIndex);
// The text behind the last "/", and the part of it before its first "_".
void SplitPhotoUrl(const QString& url, QString& photoId, QString& fileName);
// A photo's file name made safe to create in the download folder: no folders, no hidden files.
QString SafeDownloadName(const QString& fileName);
// The extension with its dot ("" when none), at most 255 characters.
QString GetFileExtension(const QString& path);
