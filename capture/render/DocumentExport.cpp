/*
 * Writes a range of an open document's pages to another file: the document's own format, PDF as
 * vectors or as pictures, single pictures, a web page folder, an OpenDocument presentation or
 * metafiles. The constructor first completes page loading and open edits, then Export picks a
 * writer by type, and the writers walk the range through ForEachPage. Raster output is drawn by
 * RenderPage; the web page and the presentation pass those pictures to COrderedEncoder, which
 * compresses them on worker threads but returns the bytes in page order on the calling thread. A
 * failed or declined export comes back as false.
 */
#include "capture/render/DocumentExport.h"
#include "platform/base/QtString.h"

#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/PageDrawing.h"
#include "capture/model/PageRange.h"
#include "capture/render/GdiplusSupport.h"
#include "capture/render/PaperSizes.h"
#include "capture/render/TextLayoutPreparation.h"
#include "capture/render/WBDCPdf.h"
#include "capture/render/WBDCWin.h"
#include "capture/render/ZipWriter.h"
#include "outside/pdf/PdfLibrary.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/CodePage.h"
#include "platform/base/Exceptions.h"
#include "platform/base/RoundToInt.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/EnhMetaFileDevice.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/system/JobSystem.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

namespace {

// The program's texts of these exports.
constexpr const char16_t* kUnsupportedContent = u"Please note: Some of the content in your document is not "
                                                u"supported by the Vector PDF file format.\n\nWould you like to "
                                                u"continue?";
constexpr const char16_t* kFileExists = u"The file %1 already exists. Would you like to overwrite it?";
constexpr const char16_t* kErrorOpening = u"Error opening file %1";
constexpr const char16_t* kPdfFailed = u"Error exporting the PDF file.";
constexpr const char16_t* kSomePagesFailed = u"A problem occurred while saving one or more pages.";
constexpr const char16_t* kDiskFull = u"Disk full while accessing %1.";
constexpr const char16_t* kImageFailed = u"Error exporting the image file (internal code = lead %1).";
constexpr const char16_t* kHtmlFolderFailed = u"Error creating new directory for the HTML files.\nPossible reason: "
                                              u"Low disk space.";
constexpr const char16_t* kHtmlFolderRefused = u"Error creating new directory for the HTML files.\n%1: %2.";
constexpr const char16_t* kHtmlTemplateMissing = u"Save as HTML failed. The HTML template folder is missing";
constexpr const char16_t* kHtmlPageLimit = u"Only the first 999 pages were exported to HTML. The rest could not "
                                           u"be exported.";
constexpr const char16_t* kPresentationFailed = u"Cannot create the presentation";
constexpr const char16_t* kPartialSave = u"Since all the pages of this meeting have not been previously saved, the "
                                         u"unselected pages will be lost!.\nWould you like to continue and save the "
                                         u"selected page range?";
constexpr const char16_t* kPartialSaveOverOwnFile = u"The file %1 is the open document. Saving only the selected "
                                                    u"pages into it removes the other pages from it.\nWould you "
                                                    u"like to continue?";
constexpr const char16_t* kMetafileCaption = u"%1, page %2";
constexpr const char16_t* kMetafilePageFailed
    = u"Error saving page %1 to file %2.\nCheck for the proper file name; if file exists check that it is not "
      u"read-only or used by another application.";
constexpr const char16_t* kContinueWithOtherPages = u"\n\nContinue to save other pages?";
// RenderPageToMetafile returns this code in place of ENOSPC. ExportMetafiles ends the whole run on
// it, whereas after other errors it asks whether to go on.
constexpr int kErrorDiskFull = 112;
constexpr unsigned kIdsProgramName = 37;

CString Arg(const char16_t* format, const QString& value)
{
    return FromQString(QString::fromStdU16String(format).arg(value));
}

void Show(const CString& text) { AfxMessageBox(text, MB_OK | MB_ICONWARNING); }
bool AskYes(const CString& text, bool) { return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES; }

// Pages of the range in order: from its first to its last bound, those it contains.
template <typename Visit> void ForEachPage(const CPageRange& range, int pageCount, Visit visit)
{
    // A range that cannot give its bounds visits no page at all.
    int first = 0, last = -1;
    if (!range.GetBounds(first, last))
        return;
    // The bounds are cut to the pages that exist: a range of 3 to 50 in a document of 10 pages
    // visits 3 to 10.
    first = std::max(first, 1);
    last = std::min(last, pageCount);
    // Counts the pages visited, not page numbers, because it is raised only for pages the range
    // contains: pages 2, 5 and 7 arrive as 1, 2 and 3. A visitor that returns false ends the walk,
    // and since the walk itself returns nothing, callers keep their own flag for success.
    int n = 0;
    for (int p = first; p <= last; ++p)
        if (range.Contains(p) && !visit(p, ++n))
            return;
}

// A page drawn into a 32-bit picture of pixels, white paper first; over the place given, else
// over the whole picture.
bool RenderPage(CPage& page, CSize pixels, bool drawAll, CBitmap& bitmap, const CRect* place = nullptr)
{
    if (pixels.cx <= 0 || pixels.cy <= 0 || !bitmap.CreateBitmap(pixels.cx, pixels.cy, 1, 32, nullptr))
        return false;
    const CRect area = place ? *place : CRect(0, 0, pixels.cx, pixels.cy);
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    memory.SelectObject(&bitmap);
    // Painted while the context still counts in pixels, and over the whole bitmap, so what lies
    // outside the given place is white paper.
    memory.FillSolidRect(0, 0, pixels.cx, pixels.cy, 0xFFFFFF);
    // The mode has to be set before the extents, since GDI ignores them in its default mode. Page
    // units are then stretched onto the pixels of the area, each axis with its own scale: a page
    // 2000 units wide on an area 1000 pixels wide puts two units on a pixel.
    memory.SetMapMode(MM_ANISOTROPIC);
    memory.SetWindowExt(page.GetWidth(true), page.GetHeight(true));
    memory.SetViewportOrg(area.left, area.top);
    memory.SetViewportExt(area.Width(), area.Height());
    CWBDCWin dc(&memory);
    page.Draw(dc, drawAll, true, false, CPage::kDrawFlagsView, -1, false, 0, 0, true);
    // The bitmap belongs to the caller, who reads it after this context is gone, so it is taken
    // out of the context first.
    memory.SelectObject(static_cast<CBitmap*>(nullptr));
    return true;
}

// A folder of an export made new, with the folders above it that were missing; what could not be
// made says so in the system's own words.
class CNewFolder {
public:
    // Finds the highest missing folder above the target, makes the missing ones and then the
    // target itself. For /a/b/c/out where only /a exists, the walk passes /a/b/c and /a/b and
    // stops at /a, which leaves m_topmost at /a/b.
    explicit CNewFolder(const QString& path)
        : m_path(path)
    {
        namespace fs = std::filesystem;
        const fs::path target(path.toStdU16String());
        std::error_code error;
        for (fs::path above = target.parent_path(); !above.empty() && above != above.root_path();
             above = above.parent_path()) {
            if (fs::exists(above, error))
                break;
            m_topmost = above;
        }
        // create_directories also returns false when there was nothing to make. It is called only
        // when a parent was found missing, so false is taken as a failure here.
        if (!m_topmost.empty() && !fs::create_directories(target.parent_path(), error)) {
            Refuse(m_topmost, error);
            return;
        }
        // An existing folder is another's: it is left alone.
        if (!fs::create_directory(target, error)) {
            Refuse(target, error ? error : std::make_error_code(std::errc::file_exists));
            return;
        }
        // With all parents present the target is itself the highest folder this export made, and
        // Remove starts from there.
        if (m_topmost.empty())
            m_topmost = target;
        m_made = true;
    }
    bool IsMade() const { return m_made; }
    // A folder inside it; false (with the reason) when it cannot be made.
    bool MakeInside(const QString& name)
    {
        const std::filesystem::path inside = std::filesystem::path(m_path.toStdU16String()) / name.toStdU16String();
        std::error_code error;
        if (std::filesystem::create_directory(inside, error))
            return true;
        Refuse(inside, error ? error : std::make_error_code(std::errc::file_exists));
        return false;
    }
    CString Reason() const { return m_reason; }
    // Takes back every folder this export made, the missing ones above it too.
    void Remove() const
    {
        if (!m_made)
            RemoveEmptyAbove();
        else
            QDir(QString::fromStdU16String(m_topmost.u16string())).removeRecursively();
    }

private:
    void Refuse(const std::filesystem::path& folder, std::error_code error)
    {
        // Both values go into a single arg call, so a percent sign in the folder's name is not
        // mistaken for the second placeholder.
        m_reason = FromQString(
            QString::fromStdU16String(kHtmlFolderRefused)
                .arg(QString::fromStdU16String(folder.u16string()), QString::fromStdString(error.message())));
    }
    // Folders made above a target that then could not be made hold nothing of anyone's.
    void RemoveEmptyAbove() const
    {
        if (m_topmost.empty())
            return;
        std::error_code error;
        // Climbs from the target's parent to m_topmost. Each parent's path is shorter than the
        // last, so comparing lengths is enough to stop: with m_topmost at /a/b the walk tries
        // /a/b/c, then /a/b, and ends before /a.
        for (std::filesystem::path above = std::filesystem::path(m_path.toStdU16String()).parent_path();
             above.u16string().size() >= m_topmost.u16string().size(); above = above.parent_path())
            std::filesystem::remove(above, error); // a folder that was not made, or holds something, stays
    }

    QString m_path;
    std::filesystem::path m_topmost;
    bool m_made = false;
    CString m_reason;
};

// Copies a folder with everything below it into a destination, replacing files of the same name.
// It stops at the first failure and leaves what it has copied so far, which the caller has to
// clear away.
bool CopyFolderContents(const QString& destination, const QString& source)
{
    QDir from(source);
    if (!from.exists())
        return false;
    // Hidden entries are copied too. The dot entries are left out, as following them would make
    // the recursion run in circles or climb out of the source.
    for (const QFileInfo& entry : from.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(destination).filePath(entry.fileName());
        if (entry.isDir()) {
            // mkpath also succeeds for a folder that is already there, so a template with its own
            // pages or images folder merges into the ones the export made before.
            if (!QDir().mkpath(target) || !CopyFolderContents(target, entry.filePath()))
                return false;
        } else {
            // QFile::copy refuses to overwrite, so a file already in the target's place has to go
            // first.
            QFile::remove(target);
            if (!QFile::copy(entry.filePath(), target))
                return false;
        }
    }
    return true;
}

// Commit comes last, so a write that throws never reaches it. Exceptions end here and callers see
// a plain false.
bool WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    CAtomicFile file;
    if (!file.Open(FromQString(path), CFile::modeCreate | CFile::modeWrite))
        return false;
    try {
        file.Write(bytes.constData(), static_cast<UINT>(bytes.size()));
        file.Commit();
    } catch (const CException&) {
        return false;
    }
    return true;
}

QByteArray EncodePicture(const QImage& picture, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so the 32-bit picture is reduced to three colour bytes a pixel
    // before it is saved. Other formats are saved from the picture as it is.
    if (qstrcmp(format, "JPEG") == 0)
        picture.convertToFormat(QImage::Format_RGB888).save(&buffer, format, quality);
    else
        picture.save(&buffer, format, quality);
    return bytes;
}

// Encodes page pictures on the job system while this thread draws the pages after them; each
// picture's bytes are handed to its taker on this thread, in the order the pictures came. A
// taker that fails stops the rest: their bytes are never handed over.
class COrderedEncoder {
public:
    using Taker = std::function<bool(const QByteArray&)>;

    // Pictures that were never handed over are dropped: a job that can no longer be cancelled is
    // waited for, so none is still running once the encoder is gone. This is the path taken when
    // an export stops halfway.
    ~COrderedEncoder()
    {
        for (SPicture& picture : m_pictures)
            if (!picture.job.Cancel())
                picture.job.Wait();
    }
    // False once a taker failed.
    bool Add(const QImage& picture, const char* format, int quality, Taker taker)
    {
        if (!m_ok)
            return false;
        // The job fills these bytes on another thread while the queue holds them for the taker, so
        // both share ownership. They may be read only after the job has been waited for.
        auto bytes = std::make_shared<QByteArray>();
        auto job = kavro::CJobSystem::Shared().Submit(
            kavro::EJobKind::kExport, [picture, format, quality, bytes](const kavro::CJobControl& control) {
                if (!control.IsCancelled())
                    *bytes = EncodePicture(picture, format, quality);
            });
        // Queued in the order of the calls, which fixes the order of handing over whichever job
        // finishes first. The loop below allows two pictures per thread: with 4 threads the ninth
        // one makes this thread wait for the first and pass it on.
        m_pictures.push_back(SPicture { std::move(bytes), std::move(job), std::move(taker) });
        // A few pictures wait at most, so a long export holds only a few pages' pixels.
        while (m_ok && m_pictures.size() > static_cast<size_t>(2 * kavro::CJobSystem::Shared().GetThreadCount()))
            HandOverFirst();
        return m_ok;
    }
    // Hands over the rest; false when a taker failed.
    bool Finish()
    {
        // Has to be called before the results are used, because the last pictures are still in the
        // queue when the page loop ends.
        while (m_ok && !m_pictures.empty())
            HandOverFirst();
        return m_ok;
    }

private:
    struct SPicture {
        std::shared_ptr<QByteArray> bytes;
        kavro::CJobSystem::CHandle job;
        Taker taker;
    };
    // Waits for the oldest job and gives its bytes to its taker. The picture leaves the queue
    // before the taker runs, so the destructor does not meet it again. A taker's false lands in
    // m_ok, which stops both loops and makes later calls to Add return at once.
    void HandOverFirst()
    {
        SPicture picture = std::move(m_pictures.front());
        m_pictures.pop_front();
        picture.job.Wait();
        m_ok = picture.taker(*picture.bytes);
    }

    std::deque<SPicture> m_pictures;
    bool m_ok = true;
};

} // namespace

CDocumentExport::CDocumentExport(CWBDoc& document)
    : m_document(document)
    , m_htmlTemplate(FromQString(QCoreApplication::applicationDirPath() + QStringLiteral("/HTML template")))
{
    // Every export reads whole pages of the range, as the person sees them.
    m_document.FinishReadingPages();
    m_document.CommitOpenEdits();
}

// A fraction of zero or less falls back to the default, each direction for itself, so the image
// size is never computed from such a value.
void CDocumentExport::SetImageSizeSettings(double widthFraction, double heightFraction, bool keepAspect)
{
    m_widthFraction = widthFraction > 0 ? widthFraction : CPaperSizes::kDefaultImageFraction;
    m_heightFraction = heightFraction > 0 ? heightFraction : CPaperSizes::kDefaultImageFraction;
    m_keepAspect = keepAspect;
}

CSize CDocumentExport::GetExportImageSize(int pageId) const
{
    return CPaperSizes::ExportImageSize(
        m_document.GetPageSize(pageId), m_widthFraction, m_heightFraction, m_keepAspect);
}

// Turns a position in the type list into a type number. Mode 2 gives the web page whatever the
// position. Otherwise the numbers leave out 4: positions 1 and 2 give 2 and 3, positions 3 and 4
// give 5 and 6.
int CDocumentExport::MapSaveAsTypeIndex(int position, int mode)
{
    if (mode == 2)
        return kTypeWebPage;
    return position <= 2 ? position + 1 : position + 2;
}

// Cuts the title at its first dot and turns characters that file names cannot hold into ~, so
// "Plan a/b.v2.x" becomes "Plan a~b". A dot in the very first place does not cut, as nothing would
// be left.
CString CDocumentExport::CleanTitle(const CString& title)
{
    QString name = ToQString(title);
    const qsizetype dot = name.indexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    for (QChar& c : name)
        if (QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'~';
    return FromQString(name);
}

bool CDocumentExport::Export(
    int type, const CString& path, const CPageRange& range, double paperFirstMm, double paperSecondMm, bool drawAll)
{
    const QFileInfo info(ToQString(path));
    const QString folder = info.absolutePath() + u'/';
    const QString fileName = info.fileName();
    // The last dot divides here, unlike in CleanTitle: "notes.v2.pdf" gives the base "notes.v2"
    // and the extension ".pdf". Writers that make several files put a number between the two
    // parts.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot);
    int first = 0, last = 0;
    range.GetBounds(first, last);
    const bool single = first == last;

    bool ok = false;
    try {
        switch (type) {
        case kTypeDocument: {
            const bool partial = range.GetCount() < m_document.GetPageCount();
            // Both paths are compared in absolute form. A document that was never saved has an
            // empty path and so never counts as its own target.
            const bool ownFile = !ToQString(m_document.GetPathName()).isEmpty()
                && QFileInfo(ToQString(m_document.GetPathName())).absoluteFilePath() == info.absoluteFilePath();
            // Saving part of the pages over the document's own file drops the others from it.
            if (partial && ownFile && !AskYes(Arg(kPartialSaveOverOwnFile, info.absoluteFilePath()), true))
                return false;
            // Writing part of a changed document to another file asks as well, because the pages
            // left out have changes that this save does not keep. A refusal ends the export
            // without a further message.
            if (partial && !ownFile && m_document.IsModified() && !AskYes(CString(kPartialSave), true))
                return false;
            ok = m_document.SavePagesToFile(path, &range, false, !partial);
            break;
        }
        case kTypeVectorPdf:
            ok = ExportVectorPdf(path, range, paperFirstMm, paperSecondMm, drawAll, false);
            break;
        case kTypeWebPage:
            // The web page is a folder, so its path is the chosen name without the extension:
            // out/talk.htm gives the folder out/talk.
            ok = ExportWebPage(CleanTitle(m_document.GetTitle()), FromQString(folder + base), range, drawAll);
            break;
        case kTypePresentation:
        case kTypePresentationShow:
            ok = ExportPresentation(path, range, drawAll);
            break;
        case kTypeMetafile:
            ok = ExportMetafiles(m_document.GetTitle(), FromQString(folder), FromQString(base), FromQString(extension),
                range, paperFirstMm, paperSecondMm, drawAll);
            break;
        case kTypePicturePdf:
        case kTypeBmp:
        case kTypeGif:
        case kTypeJpeg:
        case kTypeTiff:
        case kTypePng: {
            // Both tables are indexed by the numeric value of the type, for instance slot 6 with
            // GIF and 8 bits. Zeros fill the slots of types that do not come this way. Whoever
            // renumbers or adds a type has to change both tables together.
            static const int kEncoder[] = { 0, 0, kImageKindJpeg, 0, 0, kImageKindBmp, kImageKindGif, kImageKindJpeg,
                kImageKindTiff, 0, 0, 0, kImageKindPng };
            static const int kBits[] = { 0, 0, 24, 0, 0, 24, 8, 24, 8, 0, 0, 0, 24 };
            ok = ExportPageImages(FromQString(folder), FromQString(base), FromQString(extension), range, kBits[type],
                kEncoder[type], type == kTypePicturePdf, paperFirstMm, paperSecondMm, single);
            if (!ok)
                Show(CString(kSomePagesFailed));
            return ok;
        }
        default:
            return false;
        }
    } catch (const CWBDCPdfException& error) {
        // The library's own message and code go to the log, while the person sees the exception's
        // text and then the general one.
        qWarning("PDF export of %s failed: %s (%d)", qPrintable(ToQString(path)), error.GetLibraryMessage().c_str(),
            error.GetLibraryCode());
        CString text;
        error.GetErrorMessage(text);
        Show(text);
        Show(CString(kSomePagesFailed));
        return false;
    } catch (const CException&) {
        Show(CString(u"Failed to save document."));
        Show(CString(kSomePagesFailed));
        return false;
    }
    return ok;
}

bool CDocumentExport::ExportVectorPdf(const CString& path, const CPageRange& range, double paperFirstMm,
    double paperSecondMm, bool drawAll, bool overwriteSilently)
{
    const int pageCount = m_document.GetPageCount();
    bool declined = false;
    ForEachPage(range, pageCount, [&](int p, int) {
        // Returning true moves on to the next page. The first page with such objects puts the
        // question and ends the walk, so the answer holds for the whole range.
        if (!CPageDrawing(*m_document.GetPageByNumber(p)).HasComplexObjects())
            return true;
        declined = !AskYes(CString(kUnsupportedContent), false);
        return false; // asked once
    });
    if (declined)
        return false;
    const QFileInfo target(ToQString(path));
    // overwriteSilently skips this question only; the check for a writable folder and file below
    // still applies.
    if (target.exists() && !overwriteSilently && !AskYes(Arg(kFileExists, target.filePath()), true))
        return false;
    // The library writes beside the target and renames; both need a writable folder.
    if (!QFileInfo(target.absolutePath()).isWritable() || (target.exists() && !target.isWritable())) {
        Show(Arg(kErrorOpening, target.filePath()));
        return false;
    }

    CWBDCPdf pdf(path);
    if (!pdf.HasContext()) {
        Show(CString(kPdfFailed));
        return false;
    }
    ForEachPage(range, pageCount, [&](int p, int) {
        CPage& page = *m_document.GetPageByNumber(p);
        PrepareTextLayouts(page);
        const int width = page.GetWidth(true), height = page.GetHeight(true);
        const SPdfPageLayout layout = CPaperSizes::VectorPageLayout(paperFirstMm, paperSecondMm, width, height);
        // The layout is set anew for each page, since pages may differ in size. The window is the
        // page in its own units, and the viewport is the part of the paper it is fitted into.
        pdf.SetPageSize(false, layout.widthPoints, layout.heightPoints);
        pdf.SetWindowOrg(0, 0);
        pdf.SetWindowExt(width, height);
        pdf.SetViewportExt(layout.viewportExt.cx, layout.viewportExt.cy);
        pdf.SetViewportOrg(layout.viewportOrg.x, layout.viewportOrg.y);
        // Saved before clipping and restored after drawing, so that one page's clip does not carry
        // over to the next. The clip keeps objects that reach past the page's edge from showing on
        // the paper around it.
        pdf.SaveDC();
        pdf.IntersectClipRect(layout.viewportOrg.x, layout.viewportOrg.y, layout.viewportOrg.x + layout.viewportExt.cx,
            layout.viewportOrg.y + layout.viewportExt.cy);
        CPageDrawing(page).DrawCore(pdf, drawAll, true, false, CPage::kDrawFlagsView, -1, false, 0, 0, true);
        pdf.RestoreDC();
        pdf.FlushPage();
        return true;
    });
    // Reached once the pages are drawn. A CWBDCPdfException thrown on the way skips it and ends in
    // the handler of Export.
    pdf.CloseDocument();
    return true;
}

// Draws one page, numbered from 1, and writes it with the given encoder. A place puts the page on
// part of the picture and leaves the rest white; without one it fills the picture.
bool CDocumentExport::SavePageImage(
    int pageNumber, const CString& path, CSize pixels, int encoderType, bool showFailure, const CRect* place)
{
    if (pageNumber < 1 || pageNumber > m_document.GetPageCount())
        return false;
    CBitmap bitmap;
    if (!RenderPage(*m_document.GetPageByNumber(pageNumber), pixels, true, bitmap, place))
        return false;
    const Gdiplus::Status status = SaveHBitmapToFile(ToQString(path), &bitmap, encoderType);
    if (status == Gdiplus::Ok)
        return true;
    // A failed write may leave part of a file behind, so whatever lies at the path is removed
    // before the failure is told.
    QFile::remove(ToQString(path));
    if (showFailure)
        Show(status == 3 ? Arg(kDiskFull, ToQString(path))
                         : Arg(kImageFailed, QString::number(static_cast<int>(status))));
    return false;
}

// Gives the largest picture of the page that fits the given size and keeps the page's shape. A
// page number or size out of range gives a null image.
QImage CDocumentExport::RenderPagePicture(int pageNumber, CSize within) const
{
    if (pageNumber < 1 || pageNumber > m_document.GetPageCount() || within.cx <= 0 || within.cy <= 0)
        return QImage();
    CPage& page = *m_document.GetPageByNumber(pageNumber);
    const int width = std::max(page.GetWidth(true), 1);
    const int height = std::max(page.GetHeight(true), 1);
    CSize pixels = within;
    // Compares the two shapes by cross multiplication, in 64 bits so that the products cannot
    // overflow. For a page of 200 by 100 within 400 by 400, 400 * 100 is not above 400 * 200, so
    // the width stays and the height becomes 400 * 100 / 200 = 200. The side that shrinks is kept
    // at one pixel or more.
    if (static_cast<int64_t>(within.cx) * height > static_cast<int64_t>(within.cy) * width)
        pixels.cx = std::max(1, static_cast<int>(static_cast<int64_t>(within.cy) * width / height));
    else
        pixels.cy = std::max(1, static_cast<int>(static_cast<int64_t>(within.cx) * height / width));
    CBitmap bitmap;
    if (!RenderPage(page, pixels, true, bitmap))
        return QImage();
    // The bitmap ends with this method, so the picture returned gets pixels of its own.
    return bitmap.Image().copy();
}

bool CDocumentExport::ExportPageImages(const CString& folder, const CString& baseName, const CString& extension,
    const CPageRange& range, int bitCount, int encoderType, bool asPdf, double paperFirstMm, double paperSecondMm,
    bool single)
{
    int first = 0, last = 0;
    range.GetBounds(first, last);
    const bool onePage = single && first == last;
    const int pageCount = m_document.GetPageCount();
    if (!asPdf) {
        bool ok = true;
        ForEachPage(range, pageCount, [&](int p, int n) {
            // A single page keeps the chosen name as it is. Several pages are numbered by their
            // place in the export: pages 5 and 7 saved as shot.png become shot001.png and
            // shot002.png.
            const QString file = onePage
                ? ToQString(folder) + ToQString(baseName) + ToQString(extension)
                : ToQString(folder) + ToQString(baseName) + QString::asprintf("%03d", n) + ToQString(extension);
            ok = SavePageImage(
                p, FromQString(file), GetExportImageSize(m_document.GetPageByNumber(p)->GetPageId()), encoderType);
            // The first page that fails ends the run. Pictures written before it stay in the
            // folder.
            return ok;
        });
        return ok;
    }

    // Picture PDF: each page a JPEG (made in a private folder) placed as one PDF page.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    const QString output = ToQString(folder) + ToQString(baseName) + ToQString(extension);
    const PDFHandle context = PDFInitializeContext(0, 0, 1);
    // The output is opened only when there is a context, and a handle of 0 from either call means
    // the export has failed.
    const PDFHandle document = context ? PDFOpenOutputDocument(context, output.toStdString(), 16) : 0;
    bool ok = document != 0;
    ForEachPage(range, pageCount, [&](int p, int n) {
        CPage& page = *m_document.GetPageByNumber(p);
        // The picture lies on a sheet of the paper's shape, so the PDF page is the paper chosen.
        const CSize size
            = CPaperSizes::PicturePageSize(paperFirstMm, paperSecondMm, page.GetWidth(true), page.GetHeight(true));
        CSize pixels;
        // Fills in pixels, the size of the whole sheet, and returns the part of it that the page
        // covers. SavePageImage below needs both, so this has to come first.
        const CRect place = CPaperSizes::PictureOnPaper(GetExportImageSize(page.GetPageId()), size, pixels);
        const QString jpeg
            = scratch.filePath(onePage ? QStringLiteral("temp.jpg") : QString::asprintf("temp%03d.jpg", n));
        if (!SavePageImage(p, FromQString(jpeg), pixels, kImageKindJpeg, true, &place)) {
            ok = false;
            return false;
        }
        const int rect[4] = { 0, 0, size.cx, size.cy };
        // The JPEG goes in as it was encoded, at the sheet's full pixel size, while rect gives the
        // size of the PDF page. The depth is passed per colour channel: 24 bits divided by 3 is 8.
        if (PDFAddImageAsPageNoCompress(
                context, document, jpeg.toStdString(), pixels.cy, pixels.cx, bitCount / 3, 0, rect, 0, 1, 0)
            != kPdfOk) {
            Show(CString(kPdfFailed));
            ok = false;
        }
        // Each picture is deleted as soon as it has been placed, so the scratch folder holds no
        // more than one at a time.
        QFile::remove(jpeg);
        return ok;
    });
    // The output is closed only when every page went in. The context is destroyed either way,
    // after the closing, which still needs it.
    if (ok && PDFCloseOutputDocument(context, document) != kPdfOk) {
        Show(CString(kPdfFailed));
        ok = false;
    }
    if (context)
        PDFDestroyContext(context, 0);
    return ok;
}

bool CDocumentExport::ExportWebPage(
    const CString& title, const CString& outputFolder, const CPageRange& range, bool drawAll)
{
    const QString root = ToQString(outputFolder);
    CNewFolder folder(root);
    auto removeOutput = [&] { folder.Remove(); };
    // The order of the conditions counts: the inner folders are tried only once the outer one has
    // been made, and the first refusal is the reason shown.
    if (!folder.IsMade() || !folder.MakeInside(QStringLiteral("pages"))
        || !folder.MakeInside(QStringLiteral("images"))) {
        Show(folder.Reason());
        removeOutput();
        return false;
    }
    if (!CopyFolderContents(root, ToQString(m_htmlTemplate))) {
        Show(CString(kHtmlTemplateMissing));
        removeOutput();
        return false;
    }

    const int64_t created_at = m_document.GetCreationTime();
    // A creation time of 0 stands for an unknown one and is shown as dashes.
    const QString date = created_at == 0
        ? QStringLiteral("--:--")
        : QDateTime::fromSecsSinceEpoch(created_at).toLocalTime().toString(QStringLiteral("MM/dd/yy"));
    // Builds a JavaScript file of plain assignments. The title is placed inside a quoted string,
    // and Export passes it through CleanTitle, which has already turned double quotes and
    // backslashes into ~.
    std::u16string script = u"var MeetingTitle = \"Kavro Meeting: " + std::u16string(title.GetString()) + u"\" \n";
    script += u"var MeetingDate = \"" + date.toStdU16String() + u"\" \n";
    script += u"var thumbimages=new Array() \n";
    script += u"var pageimages=new Array() \n";

    bool ok = true;
    bool limited = false;
    COrderedEncoder encoder;
    ForEachPage(range, m_document.GetPageCount(), [&](int p, int n) {
        // File numbers have three digits, so the walk stops at the 1000th page. This is not a
        // failure: the first 999 are kept and the person is told at the end.
        if (n > 999) {
            limited = true;
            return false;
        }
        CPage& page = *m_document.GetPageByNumber(p);
        const int width = page.GetWidth(true), height = page.GetHeight(true);
        const QString number = QString::asprintf("%03d", n);
        CBitmap picture, thumb;
        // Each step runs only if the one before succeeded. The thumbnail is 88 pixels wide with
        // its height in proportion: a page of 2000 by 1500 gives 88 by 66. The takers hold their
        // paths by value, because they may run while a later page is being drawn or not until
        // Finish.
        ok = RenderPage(page, GetExportImageSize(page.GetPageId()), drawAll, picture)
            && RenderPage(page, CSize(88, std::max(1, RoundedMulDiv(88, height, width))), drawAll, thumb)
            && encoder.Add(picture.Image(), "JPEG", 90,
                [path = root + QStringLiteral("/pages/page") + number + QStringLiteral(".jpg")](
                    const QByteArray& bytes) { return WriteWholeFile(path, bytes); })
            && encoder.Add(thumb.Image(), "JPEG", 90,
                [path = root + QStringLiteral("/pages/thumb") + number + QStringLiteral(".jpg")](
                    const QByteArray& bytes) { return WriteWholeFile(path, bytes); });
        if (!ok)
            return false;
        // Indexed by the position in the export, so a range that starts later leaves no holes.
        const std::u16string index = QString::number(n - 1).toStdU16String();
        // Arrays count from 0 and file names from 1, so the first page exported is pageimages[0]
        // with page001.jpg.
        script += u"pageimages[" + index + u"]=\"pages/page" + number.toStdU16String() + u".jpg\"\n";
        script += u"thumbimages[" + index + u"]=\"pages/thumb" + number.toStdU16String() + u".jpg\"\n";
        return true;
    });
    // Waits for the pictures still in work. A failed write among them turns up only here, so this
    // has to come before the script that lists them.
    ok = ok && encoder.Finish();
    if (ok) {
        std::string ansi = kavro::Utf16ToAnsi(script);
        std::string text;
        // Gives each line end the carriage return that text files on Windows have.
        for (char c : ansi) {
            if (c == '\n')
                text += '\r';
            text += c;
        }
        ok = WriteWholeFile(root + QStringLiteral("/imagelist.js"), QByteArray::fromStdString(text));
    }
    // The jobs only encode into memory and the files are written on this thread, so the folder can
    // be removed while a job is still at work.
    if (!ok) {
        Show(CString(kHtmlFolderFailed));
        removeOutput();
        return false;
    }
    if (limited)
        Show(CString(kHtmlPageLimit));
    return true;
}

bool CDocumentExport::ExportPresentation(const CString& path, const CPageRange& range, bool drawAll)
{
    const QFileInfo target(ToQString(path));
    if (target.exists() && !AskYes(Arg(kFileExists, target.filePath()), true))
        return false;
    // The slide has the shape 4:3, and each page is fitted inside it without being distorted.
    const int slideWidth = 792, slideHeight = 594; // points
    QString pages;
    QString pictures;
    CZipWriter zip;
    // OpenDocument wants the mimetype entry first in the archive and uncompressed, so it is added
    // before anything else and with false as its last argument, where the XML parts pass true.
    bool ok = zip.AddFile(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.presentation", false);
    // Declared after the archive so that it is destroyed before it: its takers hold a reference to
    // zip.
    COrderedEncoder encoder;
    ForEachPage(range, m_document.GetPageCount(), [&](int p, int n) {
        CPage& page = *m_document.GetPageByNumber(p);
        const int w = page.GetWidth(true), h = page.GetHeight(true);
        int frameWidth = slideWidth, frameHeight = slideHeight;
        // A page narrower than the slide is limited by the height, a wider one by the width. A
        // square page gets a frame of 594 by 594, with (792 - 594) / 2 = 99 points free on each
        // side; a page of 1600 by 800 gets 792 by 396, with 99 points above and below.
        if (static_cast<double>(w) / h < static_cast<double>(slideWidth) / slideHeight)
            frameWidth = RoundedMulDiv(slideHeight, w, h);
        else
            frameHeight = RoundedMulDiv(slideWidth, h, w);
        // Pictures at twice the slide's point size: sharp on screen and in print.
        CBitmap picture;
        if (!RenderPage(page, CSize(frameWidth * 2, frameHeight * 2), drawAll, picture)) {
            ok = false;
            return false;
        }
        const QString name = QString::asprintf("Pictures/page%03d.png", n);
        // The pictures enter the archive through the taker on this thread and in page order, so
        // the archive is never touched by a worker. A quality of -1 is Qt's default.
        ok = ok && encoder.Add(picture.Image(), "PNG", -1, [&zip, name](const QByteArray& png) {
            return zip.AddFile(name, png, false);
        });
        // The manifest has to list every file of the package, so each picture gets its entry under
        // the same name it has in the archive.
        pictures
            += QStringLiteral("<manifest:file-entry manifest:full-path=\"%1\" manifest:media-type=\"image/png\"/>\n")
                   .arg(name);
        pages += QStringLiteral("<draw:page draw:name=\"page%1\" draw:master-page-name=\"Default\">"
                                "<draw:frame svg:x=\"%2pt\" svg:y=\"%3pt\" svg:width=\"%4pt\" svg:height=\"%5pt\">"
                                "<draw:image xlink:href=\"%6\" xlink:type=\"simple\" xlink:show=\"embed\" "
                                "xlink:actuate=\"onLoad\"/></draw:frame></draw:page>\n")
                     .arg(n)
                     .arg((slideWidth - frameWidth) / 2)
                     .arg((slideHeight - frameHeight) / 2)
                     .arg(frameWidth)
                     .arg(frameHeight)
                     .arg(name);
        return ok;
    });
    // The last pictures have to be in the archive before the XML parts are added and it is closed.
    ok = ok && encoder.Finish();
    const QString namespaces
        = QStringLiteral("xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                         "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                         "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                         "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
                         "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
                         "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
                         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.2\"");
    const QString content = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content %1>"
                                           "<office:body><office:presentation>\n%2</office:presentation></office:body>"
                                           "</office:document-content>\n")
                                .arg(namespaces, pages);
    // Defines the master page "Default" that every slide names, and through PM1 its size of 792 by
    // 594 points without margins. A change of either name has to be made on both sides.
    const QString styles = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles %1><office:automatic-styles>"
        "<style:page-layout style:name=\"PM1\"><style:page-layout-properties fo:page-width=\"%2pt\" "
        "fo:page-height=\"%3pt\" fo:margin-top=\"0pt\" fo:margin-bottom=\"0pt\" fo:margin-left=\"0pt\" "
        "fo:margin-right=\"0pt\" style:print-orientation=\"landscape\"/></style:page-layout>"
        "</office:automatic-styles><office:master-styles><style:master-page style:name=\"Default\" "
        "style:page-layout-name=\"PM1\"/></office:master-styles></office:document-styles>\n")
                               .arg(namespaces)
                               .arg(slideWidth)
                               .arg(slideHeight);
    const QString manifest = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
        "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">\n"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.presentation\"/>\n"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
        "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n%1"
        "</manifest:manifest>\n")
                                 .arg(pictures);
    // The target is written only after every part has gone in, so up to this point a failure
    // leaves an existing presentation as it was.
    ok = ok && zip.AddFile(QStringLiteral("content.xml"), content.toUtf8(), true)
        && zip.AddFile(QStringLiteral("styles.xml"), styles.toUtf8(), true)
        && zip.AddFile(QStringLiteral("META-INF/manifest.xml"), manifest.toUtf8(), true)
        && WriteWholeFile(target.filePath(), zip.Finish());
    if (!ok)
        Show(CString(kPresentationFailed));
    return ok;
}

namespace {

// The desktop the metafile is made for: its pixels and millimetres (96 dots per inch when no
// screen tells).
void DesktopMetrics(QSize& pixels, QSize& millimetres)
{
    // The fallback holds together at 96 dots per inch: 1280 * 25.4 / 96 is 338.7, rounded to 339,
    // and 1024 * 25.4 / 96 is 270.9, rounded to 271.
    pixels = QSize(1280, 1024);
    millimetres = QSize(339, 271);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Qt gives the size in logical pixels, and the ratio turns it into those of the device. At
        // a ratio of 2 a logical width of 1920 is 3840 pixels.
        const QSize size = screen->size() * screen->devicePixelRatio();
        const QSizeF physical = screen->physicalSize();
        // A screen may report no physical size. Such values are passed over, because the
        // millimetres are divided by later.
        if (!size.isEmpty() && physical.width() >= 1 && physical.height() >= 1) {
            pixels = size;
            millimetres = QSize(
                static_cast<int>(std::lround(physical.width())), static_cast<int>(std::lround(physical.height())));
        }
    }
}

} // namespace

// Returns 0 on success, kErrorDiskFull when there is no room, another system error code if there
// is one, and -1 for every other failure. The metafile is built in memory first and the file is
// opened only once it is complete.
int CDocumentExport::RenderPageToMetafile(
    const CString& title, const CString& path, int pageNumber, double paperFirstMm, double paperSecondMm, bool drawAll)
{
    CPage* page = m_document.GetPageByNumber(pageNumber);
    if (!page)
        return -1;
    QSize devicePixels, deviceMillimetres;
    DesktopMetrics(devicePixels, deviceMillimetres);

    const int pageWidth = page->GetWidth(true), pageHeight = page->GetHeight(true);
    int frameWidth = 0, frameHeight = 0;
    // Frame sizes are in hundredths of a millimetre, so 210 mm gives 21000. With a paper size the
    // frame is fitted to the page's shape within it; without one the page's own size is used.
    if (paperFirstMm > 0 && paperSecondMm > 0) {
        frameWidth = static_cast<int>(paperFirstMm * 100 + 0.9);
        frameHeight = static_cast<int>(paperSecondMm * 100 + 0.9);
        CPageDrawing::ScaleToFit(frameWidth, frameHeight, pageWidth, pageHeight);
    } else {
        // Board units are 0.4910409577262839 mm.
        frameWidth = static_cast<int>(pageWidth / 2036.49 * 100000 + 0.9);
        frameHeight = static_cast<int>(pageHeight / 2036.49 * 100000 + 0.9);
    }
    if (frameWidth <= 0 || frameHeight <= 0)
        return -1;
    // Turns the frame into device pixels: on the fallback screen a width of 21000 becomes 21000 *
    // 1280 / (339 * 100), rounded to 793.
    const CSize viewport(RoundedMulDiv(frameWidth, devicePixels.width(), deviceMillimetres.width() * 100),
        RoundedMulDiv(frameHeight, devicePixels.height(), deviceMillimetres.height() * 100));

    CString programName = CStringTable::Instance().Get(kIdsProgramName);
    if (programName.IsEmpty())
        programName = FromQString(QCoreApplication::applicationName());
    const QString caption = QString::fromStdU16String(kMetafileCaption).arg(ToQString(title)).arg(pageNumber);
    CEnhMetaFileDevice device(
        devicePixels, deviceMillimetres, QRect(0, 0, frameWidth, frameHeight), ToQString(programName), caption);
    {
        // The context lives in a block of its own, so that it is gone and its drawing complete
        // before the device is asked for the bytes.
        CDC metafile;
        const int dotsPerInch
            = static_cast<int>(std::lround(devicePixels.width() * 25.4 / std::max(1, deviceMillimetres.width())));
        if (!metafile.CreateDeviceDC(&device, dotsPerInch, DT_METAFILE) || metafile.StartDoc(caption) <= 0
            || metafile.StartPage() <= 0)
            return -1;
        metafile.SetMapMode(MM_ANISOTROPIC);
        metafile.SetWindowExt(pageWidth, pageHeight);
        metafile.SetViewportExt(viewport.cx, viewport.cy);
        // The paper is drawn after the mapping is set, so here its size is given in page units and
        // not in pixels.
        metafile.FillSolidRect(0, 0, pageWidth, pageHeight, 0xFFFFFF);
        CWBDCWin dc(&metafile);
        page->Draw(dc, drawAll, false, true, CPage::kDrawFlagsView, -1, false, 0, 0, true);
        metafile.EndPage();
        metafile.EndDoc();
    }
    const std::vector<uint8_t> bytes = device.Finish();
    try {
        CAtomicFile file;
        CFileException openError;
        // A failure without a system code becomes -1, because a plain 0 would be read as success.
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite, &openError))
            return openError.m_lOsError == ENOSPC ? kErrorDiskFull : (openError.m_lOsError ? openError.m_lOsError : -1);
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        file.Commit();
    } catch (const CFileException& error) {
        return error.m_lOsError == ENOSPC ? kErrorDiskFull : (error.m_lOsError ? error.m_lOsError : -1);
    }
    return 0;
}

// Writes one file per page, numbered by its place in the export. Once a page has failed the result
// stays false, even when the person goes on and the others succeed.
bool CDocumentExport::ExportMetafiles(const CString& title, const CString& folder, const CString& baseName,
    const CString& extension, const CPageRange& range, double paperFirstMm, double paperSecondMm, bool drawAll)
{
    bool allWritten = true;
    ForEachPage(range, m_document.GetPageCount(), [&](int page, int n) {
        const CString path = folder + baseName + FromQString(QString::asprintf("%03d", n)) + extension;
        const int result = RenderPageToMetafile(title, path, page, paperFirstMm, paperSecondMm, drawAll);
        if (result == 0)
            return true;
        allWritten = false;
        if (result == kErrorDiskFull) {
            Show(Arg(kDiskFull, ToQString(path)));
            return false;
        }
        QString text = QString::fromStdU16String(kMetafilePageFailed).arg(page).arg(ToQString(path));
        int first = 0, last = 0;
        // The question makes sense only when pages are left. For a range of 2 to 5 in a document
        // of 4 pages the last one is min(5, 4) = 4, so a failure on page 4 is only shown.
        if (!range.GetBounds(first, last) || std::min(last, m_document.GetPageCount()) <= page) {
            Show(FromQString(text));
            return false;
        }
        return AskYes(FromQString(text + QString::fromStdU16String(kContinueWithOtherPages)), true);
    });
    return allWritten;
}
