#pragma once
// CDocumentExport: writes a document's pages in the Save As types other than the document file:
// vector and picture PDF, page pictures (BMP, GIF, JPEG, TIFF, PNG), a web page folder and a
// presentation. Each exporter reports its own failures to the user and returns whether the
// whole export was written; a failed export leaves no half-written output file behind.
// Temporary pictures are made in a private temporary folder, never in the output folder.
// User-interface thread only: pages are drawn here, and the web page and presentation exports
// encode each page's pictures on the job system while the next pages are drawn.

#include "capture/render/PaperSizes.h"
#include "platform/base/Rect.h"
#include "platform/base/Size.h"
#include "platform/base/String.h"

#include <QImage>

class CPageRange;
class CWBDoc;

class CDocumentExport {
public:
    // The Save As types the dispatcher switches on.
    enum Type : int {
        kTypeDocument = 1,
        kTypePicturePdf = 2,
        kTypeVectorPdf = 3,
        kTypeWebPage = 4,
        kTypeBmp = 5,
        kTypeGif = 6,
        kTypeJpeg = 7,
        kTypeTiff = 8,
        kTypeMetafile = 9,
        kTypePresentation = 10,
        kTypePresentationShow = 11,
        kTypePng = 12, // the collaboration snapshot's picture kind
    };

    explicit CDocumentExport(CWBDoc& document);

    // The fractions of the page size that page pictures take (settings "SaveAsImageWidth",
    // "SaveAsImageHeight", "SaveAsImageKeepAspectRatio"); the page's own size by default.
    void SetImageSizeSettings(double widthFraction, double heightFraction, bool keepAspect);
    CSize GetExportImageSize(int pageId) const;
    // Where the web page export finds the viewer pages it copies ("HTML template" beside the
    // program unless set).
    void SetHtmlTemplateFolder(const CString& folder) { m_htmlTemplate = folder; }

    // The Save As filter position (0-based) of a dialog mode as a type.
    static int MapSaveAsTypeIndex(int position, int mode);
    // The document title up to its first '.', file-name characters a file system refuses as '~'.
    static CString CleanTitle(const CString& title);

    // Writes the chosen pages in the type; the Save As dispatcher's export step. The document
    // file itself (type 1) is written by the document. False when the export failed; the failure
    // has been shown.
    bool Export(int type, const CString& path, const CPageRange& range, double paperFirstMm, double paperSecondMm,
        bool drawAll);

    // Raises CWBDCPdfException when the library fails (the file is not written).
    bool ExportVectorPdf(const CString& path, const CPageRange& range, double paperFirstMm, double paperSecondMm,
        bool drawAll, bool overwriteSilently);
    bool ExportPageImages(const CString& folder, const CString& baseName, const CString& extension,
        const CPageRange& range, int bitCount, int encoderType, bool asPdf, double paperFirstMm, double paperSecondMm,
        bool single);
    // The page fills the picture, or the place given on it (white around it).
    bool SavePageImage(int pageNumber, const CString& path, CSize pixels, int encoderType, bool showFailure = true,
        const CRect* place = nullptr);
    // The page drawn on white paper into a picture that fits within the pixels in the page's
    // proportions; null when there is no such page or no picture can be made.
    QImage RenderPagePicture(int pageNumber, CSize within) const;
    // Folder F with the viewer pages, pages/pageNNN.jpg, pages/thumbNNN.jpg, images/ and
    // imagelist.js, whose lists are indexed by the position in the export.
    bool ExportWebPage(const CString& title, const CString& folder, const CPageRange& range, bool drawAll);
    // One enhanced metafile per page of the range, "<folder><base><NNN><extension>" counting from
    // 001; asks whether to go on after a page that failed. False when a page was not written.
    bool ExportMetafiles(const CString& title, const CString& folder, const CString& baseName, const CString& extension,
        const CPageRange& range, double paperFirstMm, double paperSecondMm, bool drawAll);
    // 0 when written, an operating-system error code (112 for a full disk), or -1.
    int RenderPageToMetafile(const CString& title, const CString& path, int pageNumber, double paperFirstMm,
        double paperSecondMm, bool drawAll);
    // An OpenDocument presentation: one slide per page with the page's picture centred on it.
    bool ExportPresentation(const CString& path, const CPageRange& range, bool drawAll);

private:
    CWBDoc& m_document;
    double m_widthFraction = CPaperSizes::kDefaultImageFraction;
    double m_heightFraction = CPaperSizes::kDefaultImageFraction;
    bool m_keepAspect = true;
    CString m_htmlTemplate;
};
