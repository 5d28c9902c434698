/*
 * Builds PDF documents with libharu for callers that hold only handles, which a locked map turns
 * into contexts. A context takes one of two ways: a composite document, whose pages open at the
 * first drawing call and end at PDFFlushPage, or an output document, where each added JPEG becomes
 * a page. The first error stays in the context, and later drawing calls return it without drawing.
 * The content of ended pages goes to CContentDeflater and comes back into the page dictionaries in
 * page order, at the latest when WriteFile streams the document to its target.
 */
#include "outside/pdf/PdfLibrary.h"

#include "outside/pdf/ContentDeflater.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/CodePage.h"
#include "platform/base/Exceptions.h"

#include <hpdf.h>
#include <hpdf_objects.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// None means there is nothing to write, before a document is opened and again after
// PDFCloseOutputDocument. Composite admits the drawing calls, Output admits
// PDFAddImageAsPageNoCompress.
enum class DocumentKind { None, Composite, Output };

struct SFont {
    HPDF_Font font = nullptr;
    bool unicode = false; // TrueType with UTF-8 encoding; else WinAnsi
};

// The state of one document. The library holds a raw pointer to it for OnLibraryError, so it must
// keep its address; the map therefore owns it through a unique_ptr.
struct SContext {
    HPDF_Doc doc = nullptr;
    DocumentKind kind = DocumentKind::None;
    std::string path;
    // Null between pages; Drawing adds the next page when a call needs one.
    HPDF_Page page = nullptr;
    // Composite pages count when flushed, output pages when their picture is drawn. A document
    // with none is not written.
    int pageCount = 0;
    int error = 0;
    std::string message;
    std::vector<SFont> fonts; // handle = index + 1
    std::vector<HPDF_Image> images; // handle = index + 1
    // Keyed by the stroke and fill levels, 0 to 255, so that equal opacities share one state
    // object in the document.
    std::map<std::pair<int, int>, HPDF_ExtGState> alphaStates;
    const SFont* currentFont = nullptr;
    float fontSize = 0;
    float leading = 0;
    float textX = 0;
    float textY = 0;
    // Lines moved down from textY since the last PDFSetTextPosition.
    int lineCount = 0;
    bool fillPending = false; // PDFFill kept the path for the next PDFStroke
    // Content streams are deflated by jobs as pages end, and put in place in page order.
    bool compressContent = true;
    std::unique_ptr<CContentDeflater> deflater;
    std::deque<HPDF_Dict> pending; // the content dictionaries of the pages the deflater holds
};

// Guards the map and the handle counter, not the contexts in it: calls on one handle must not
// overlap.
std::mutex g_contextsLock;
std::map<PDFHandle, std::unique_ptr<SContext>> g_contexts;
PDFHandle g_nextHandle = 1;

// The library's error callback, also used by Result for plain status codes. Only the first error
// is kept, since later ones tend to follow from it.
void OnLibraryError(HPDF_STATUS code, HPDF_STATUS detail, void* data)
{
    auto* context = static_cast<SContext*>(data);
    if (context->error == 0) {
        context->error = static_cast<int>(code);
        char text[64];
        std::snprintf(text, sizeof text, "library error 0x%04X (detail %u)", static_cast<unsigned>(code),
            static_cast<unsigned>(detail));
        context->message = text;
    }
}

// Records an error found here under the same rule as OnLibraryError: a general message such as
// "cannot write" does not replace an earlier, more exact one.
void Fail(SContext* context, int code, const std::string& message)
{
    if (context->error == 0) {
        context->error = code;
        context->message = message;
    }
}

// The pointer is used after the lock is gone, so it is good only until CloseContext takes the
// context out of the map.
SContext* Find(PDFHandle handle)
{
    std::lock_guard lock(g_contextsLock);
    auto it = g_contexts.find(handle);
    return it == g_contexts.end() ? nullptr : it->second.get();
}

// The context, ready to draw on its current page (made when needed); null after an error.
SContext* Drawing(PDFHandle handle, int& status)
{
    SContext* context = Find(handle);
    if (!context) {
        status = kPdfErrorNoContext;
        return nullptr;
    }
    if (context->error) {
        status = context->error;
        return nullptr;
    }
    if (context->kind != DocumentKind::Composite) {
        Fail(context, kPdfErrorWrongState, "no composite document is open");
        status = context->error;
        return nullptr;
    }
    // A page is added only when a call needs it, so flushing the last page leaves no empty one
    // behind it. PDFFlushPage comes through here too, so a flush with nothing drawn gives a blank
    // page.
    if (!context->page) {
        context->page = HPDF_AddPage(context->doc);
        if (!context->page) {
            // The callback has normally recorded the reason; the fallback keeps a null context
            // from going out with a status of kPdfOk.
            status = context->error ? context->error : kPdfErrorWrongState;
            return nullptr;
        }
    }
    status = kPdfOk;
    return context;
}

// Returns the context's error and not just this call's status, so a caller may ignore the result
// of one step and return that of the next without losing a failure.
int Result(SContext* context, HPDF_STATUS status)
{
    if (status != HPDF_OK)
        OnLibraryError(status, 0, context);
    return context->error;
}

// The filter of a content stream whose bytes are already deflated; written inside its dictionary.
HPDF_STATUS WriteFlateFilter(HPDF_Dict, HPDF_Stream stream)
{
    // The library names a filter only for streams it deflates itself. These are stored as plain
    // streams, so without this entry a reader would take the zlib bytes for drawing operators.
    return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

// Puts the deflated content of ended pages in place, oldest first, until at most keep pages
// wait; false after an error.
bool PlaceDeflatedPages(SContext* context, size_t keep)
{
    std::vector<uint8_t> bytes;
    // pending and the deflater's queue hold the same pages in the same order, so both fronts are
    // taken together. An output document has nothing pending and no deflater, and passes straight
    // through.
    while (context->pending.size() > keep) {
        HPDF_Dict contents = context->pending.front();
        context->pending.pop_front();
        if (!context->deflater->TakeOldest(bytes)) {
            Fail(context, kPdfErrorWrite, "cannot compress a page");
            return false;
        }
        // The stream was emptied when the page ended, so the deflated bytes become its whole
        // content.
        if (HPDF_Stream_Write(contents->stream, bytes.data(), static_cast<HPDF_UINT>(bytes.size())) != HPDF_OK) {
            OnLibraryError(HPDF_FAILD_TO_ALLOC_MEM, 0, context);
            return false;
        }
        contents->write_fn = WriteFlateFilter;
    }
    return !context->error;
}

// Hands an ended page's content to the deflater: the page is left in the state the library
// leaves it in before writing, so nothing is added to its stream later.
void DeflatePageContent(SContext* context, HPDF_Page page)
{
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    // Open paths, text objects and saved graphics states are ended while the stream still takes
    // operators. Left to the library, their closing operators would be added as the document is
    // saved, behind the deflated bytes.
    if (attr->gmode == HPDF_GMODE_PATH_OBJECT)
        HPDF_Page_EndPath(page);
    if (attr->gmode == HPDF_GMODE_TEXT_OBJECT)
        HPDF_Page_EndText(page);
    while (attr->gstate && attr->gstate->prev)
        HPDF_Page_GRestore(page);
    if (context->error)
        return;
    std::vector<uint8_t> content(attr->stream->size);
    HPDF_Stream_Seek(attr->stream, 0, HPDF_SEEK_SET);
    // Goes in as the room in the buffer and comes back as the count read; a short read counts as a
    // failure. An empty page skips the read.
    HPDF_UINT size = static_cast<HPDF_UINT>(content.size());
    if (size > 0 && (HPDF_Stream_Read(attr->stream, content.data(), &size) != HPDF_OK || size != content.size())) {
        Fail(context, kPdfErrorWrite, "cannot read a page's content");
        return;
    }
    // Frees the plain content now, so that it is not held twice, and sets the stream's length to
    // zero for PlaceDeflatedPages to fill.
    HPDF_MemStream_FreeData(attr->stream);
    if (!context->deflater)
        context->deflater = std::make_unique<CContentDeflater>();
    context->deflater->Submit(std::move(content));
    // Must follow each Submit at once: the two queues are matched by position alone.
    context->pending.push_back(attr->contents);
    // Takes in the pages that are already done, one at a time, without waiting for a job.
    while (context->deflater->IsOldestDone()) {
        if (!PlaceDeflatedPages(context, context->pending.size() - 1))
            return;
    }
    // Only beyond the limit does drawing wait for the oldest page. With 4 threads the limit is 10,
    // so an eleventh waiting page makes this call wait for one.
    PlaceDeflatedPages(context, CContentDeflater::MostWaiting());
}

// Streams the finished document through an atomic file, so the target is either the old file or
// the whole new one.
int WriteFile(SContext* context)
{
    // The pages go in place before the save, because saving writes out the content dictionaries as
    // they stand. When either step has already recorded an error, Fail leaves it alone.
    if (!PlaceDeflatedPages(context, 0) || HPDF_SaveToStream(context->doc) != HPDF_OK || context->error) {
        Fail(context, kPdfErrorWrite, "cannot write " + context->path);
        return context->error;
    }
    try {
        CAtomicFile file;
        CFileException openError;
        if (!file.Open(CString::FromUtf8(context->path), CFile::modeCreate | CFile::modeWrite, &openError)) {
            Fail(context, kPdfErrorWrite, "cannot write " + context->path);
            return context->error;
        }
        // Reading starts at the beginning of the saved document.
        HPDF_ResetStream(context->doc);
        std::vector<HPDF_BYTE> chunk(64 * 1024);
        for (;;) {
            HPDF_UINT32 size = static_cast<HPDF_UINT32>(chunk.size());
            const HPDF_STATUS status = HPDF_ReadFromStream(context->doc, chunk.data(), &size);
            // The bytes are stored before the status is looked at, because the last read can bring
            // both data and the end-of-stream status.
            if (size > 0)
                file.Write(chunk.data(), size);
            if (status == HPDF_STREAM_EOF)
                break;
            if (status != HPDF_OK) {
                // Given up before the commit, so that half a document does not replace the target.
                file.Abort();
                Fail(context, kPdfErrorWrite, "cannot write " + context->path);
                return context->error;
            }
        }
        file.Commit();
    } catch (const CFileException&) {
        // Turns a file exception into the context's error, so callers of the PDF functions get a
        // code.
        Fail(context, kPdfErrorWrite, "cannot store " + context->path);
        return context->error;
    }
    return kPdfOk;
}

// Only notes the kind and the path; the target is not touched before WriteFile. The document
// handle is the context's own, which is why the output calls compare the two. A context that has a
// document open gives 0.
PDFHandle OpenDocument(PDFHandle handle, const std::string& path, DocumentKind kind)
{
    SContext* context = Find(handle);
    if (!context || context->kind != DocumentKind::None || path.empty())
        return 0;
    context->kind = kind;
    context->path = path;
    return handle;
}

// Takes the context out of the map, writes the document unless it is discarded, broken or already
// written, and frees it. The result is the first error, also when discarding.
int CloseContext(PDFHandle handle, bool discard)
{
    std::unique_ptr<SContext> context;
    {
        std::lock_guard lock(g_contextsLock);
        auto it = g_contexts.find(handle);
        if (it == g_contexts.end())
            return kPdfErrorNoContext;
        // Taken out under the lock but written outside it, so a long save does not hold up other
        // documents, and the handle is unknown from here on.
        context = std::move(it->second);
        g_contexts.erase(it);
    }
    int status = context->error;
    if (!discard && status == kPdfOk && context->kind != DocumentKind::None) {
        // Only flushed pages count: a composite document that was drawn on but never flushed ends
        // here with an error and no file.
        if (context->pageCount == 0)
            status = kPdfErrorWrongState;
        else
            status = WriteFile(context.get());
    }
    // Jobs finish their pages before the document they write into goes.
    context->deflater.reset();
    HPDF_Free(context->doc);
    return status;
}

// The bytes a font's encoding expects: UTF-8 as it stands for TrueType fonts, the ANSI code page
// for the standard ones. Drawing and measuring both use it, so that widths match what is shown.
std::string TextBytes(const SFont& font, const std::string& utf8)
{
    return font.unicode ? utf8 : kavro::Utf16ToAnsi(kavro::Utf8ToUtf16(utf8));
}

} // namespace

PDFHandle PDFInitializeContext(int, int, int)
{
    auto context = std::make_unique<SContext>();
    context->doc = HPDF_New(OnLibraryError, context.get());
    if (!context->doc)
        return 0;
    // Text compression is left out on purpose: page content is deflated by CContentDeflater, and
    // the library would otherwise deflate it a second time.
    HPDF_SetCompressionMode(context->doc, HPDF_COMP_IMAGE | HPDF_COMP_METADATA);
    // Registers the "UTF-8" encoding that PDFDefineTrueTypeFont asks for by name.
    if (HPDF_UseUTFEncodings(context->doc) != HPDF_OK) {
        HPDF_Free(context->doc);
        return 0;
    }
    std::lock_guard lock(g_contextsLock);
    PDFHandle handle = g_nextHandle++;
    // 0 is the failure value of the functions that return handles, so the counter skips it when it
    // wraps.
    if (g_nextHandle == 0)
        g_nextHandle = 1;
    g_contexts[handle] = std::move(context);
    return handle;
}

// The message is empty while there is no error. Asking does not clear the error.
int PDFGetLastError(PDFHandle handle, std::string* message)
{
    SContext* context = Find(handle);
    if (!context)
        return kPdfErrorNoContext;
    if (message)
        *message = context->message;
    return context->error;
}

PDFHandle PDFOpenCompositeDocument(PDFHandle context, const std::string& path)
{
    return OpenDocument(context, path, DocumentKind::Composite);
}

int PDFSetContentCompression(PDFHandle handle, int compress)
{
    SContext* context = Find(handle);
    if (!context)
        return kPdfErrorNoContext;
    // Read when a page is flushed, so it holds for the page being drawn and those after it; pages
    // already ended stay as they are.
    context->compressContent = compress != 0;
    return kPdfOk;
}

// Ends the current page. Its size is given only now, after the drawing, and the next drawing call
// starts a new page.
int PDFFlushPage(PDFHandle handle, float width, float height)
{
    int status;
    SContext* context = Drawing(handle, status);
    if (!context)
        return status;
    // Written as a negated test so that NaN, which fails every comparison, is refused as well.
    if (!(width > 0 && height > 0 && width <= 14400 && height <= 14400)) {
        Fail(context, kPdfErrorBadArgument, "page size out of range");
        return context->error;
    }
    HPDF_Page_SetWidth(context->page, width);
    HPDF_Page_SetHeight(context->page, height);
    if (context->compressContent)
        DeflatePageContent(context, context->page);
    context->page = nullptr;
    ++context->pageCount;
    return context->error;
}

int PDFCloseAndDestroyContext(PDFHandle context, int discard) { return CloseContext(context, discard != 0); }

// The whole body of a function that makes one library call. It needs a parameter named handle, and
// call may use context, since it is evaluated only once Drawing has supplied a page. It declares
// locals and returns, so nothing can follow it.
#define KAVRO_PDF_DRAW(call)                                                                                           \
    int status;                                                                                                        \
    SContext* context = Drawing(handle, status);                                                                       \
    if (!context)                                                                                                      \
        return status;                                                                                                 \
    return Result(context, call)

int PDFNewpath(PDFHandle handle)
{
    int status;
    SContext* context = Drawing(handle, status);
    if (!context)
        return status;
    // A path under construction is dropped without painting.
    context->fillPending = false;
    if (HPDF_Page_GetGMode(context->page) == HPDF_GMODE_PATH_OBJECT)
        return Result(context, HPDF_Page_EndPath(context->page));
    return kPdfOk;
}

int PDFMoveto(PDFHandle handle, float x, float y) { KAVRO_PDF_DRAW(HPDF_Page_MoveTo(context->page, x, y)); }
int PDFLineto(PDFHandle handle, float x, float y) { KAVRO_PDF_DRAW(HPDF_Page_LineTo(context->page, x, y)); }
namespace {

// A coordinate to a hundredth of a point, without trailing zeros.
char* WriteCoordinate(char* out, float value)
{
    // NaN and infinity have no form in PDF and no defined result from llround, so they become 0.
    if (!std::isfinite(value))
        value = 0;
    long long hundredths = std::llround(static_cast<double>(value) * 100.0);
    // The sign is taken after rounding, so -0.004 becomes 0 hundredths and is written "0", not
    // "-0".
    if (hundredths < 0) {
        *out++ = '-';
        hundredths = -hundredths;
    }
    const long long whole = hundredths / 100;
    const int fraction = static_cast<int>(hundredths % 100);
    char digits[24];
    int n = 0;
    long long rest = whole;
    // Digits come out lowest first and are copied back to front. Running at least once gives 0 its
    // digit, so 0.5 is written "0.5".
    do {
        digits[n++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest > 0 && n < 20);
    while (n > 0)
        *out++ = digits[--n];
    // -3.07 is 307 hundredths after the sign: whole 3, fraction 07, written "-3.07". 12.5 has
    // fraction 50 and drops the last zero, and 12 drops the point too.
    if (fraction != 0) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            *out++ = static_cast<char>('0' + fraction % 10);
    }
    return out;
}

} // namespace

// Adds a path through count points, held as count pairs of x and y. It writes the operators into
// the page's stream itself, so it must also check and update the library's page state, as the
// library's own path calls do. The points (0,0) and (10.5,20) give "0 0 m" and "10.5 20 l", each
// on its own line.
int PDFPolyline(PDFHandle handle, const float* xy, int count)
{
    int status;
    SContext* context = Drawing(handle, status);
    if (!context)
        return status;
    if (!xy || count < 1) {
        Fail(context, kPdfErrorBadArgument, "no points");
        return context->error;
    }
    auto* attr = static_cast<HPDF_PageAttr>(context->page->attr);
    // Path operators are allowed on the bare page and within a path. In the second case the points
    // start a further subpath of the same path, and one PDFStroke paints them all.
    if (attr->gmode != HPDF_GMODE_PAGE_DESCRIPTION && attr->gmode != HPDF_GMODE_PATH_OBJECT) {
        Fail(context, kPdfErrorWrongState, "polyline inside a text object");
        return context->error;
    }
    // Formatted here in one pass and written as one block: the library's per-point path
    // operators cost most of an export of long strokes.
    constexpr int kLineBytes = 64;
    char buffer[64 * 1024];
    char* out = buffer;
    for (int i = 0; i < count; ++i) {
        // Flushes while a whole line still fits. A coordinate takes at most 24 characters (sign,
        // 20 digits, point, two decimals), so a line takes at most 52 of the 64.
        if (out + kLineBytes > buffer + sizeof buffer) {
            if (Result(context,
                    HPDF_Stream_Write(
                        attr->stream, reinterpret_cast<HPDF_BYTE*>(buffer), static_cast<HPDF_UINT>(out - buffer))))
                return context->error;
            out = buffer;
        }
        out = WriteCoordinate(out, xy[2 * i]);
        *out++ = ' ';
        out = WriteCoordinate(out, xy[2 * i + 1]);
        *out++ = ' ';
        *out++ = i == 0 ? 'm' : 'l';
        *out++ = '\n';
    }
    if (Result(context,
            HPDF_Stream_Write(
                attr->stream, reinterpret_cast<HPDF_BYTE*>(buffer), static_cast<HPDF_UINT>(out - buffer))))
        return context->error;
    // Tells the library that a path is open. Without this PDFStroke, PDFFill and PDFClip would
    // find no path and paint nothing.
    attr->gmode = HPDF_GMODE_PATH_OBJECT;
    // The start of the subpath, where PDFClosepath returns to, and below it the current point,
    // from which a following line or curve goes on.
    attr->str_pos.x = xy[0];
    attr->str_pos.y = xy[1];
    attr->cur_pos.x = xy[2 * (count - 1)];
    attr->cur_pos.y = xy[2 * (count - 1) + 1];
    return kPdfOk;
}

int PDFCurveto(PDFHandle handle, float x1, float y1, float x2, float y2, float x3, float y3)
{
    KAVRO_PDF_DRAW(HPDF_Page_CurveTo(context->page, x1, y1, x2, y2, x3, y3));
}
int PDFRectangle(PDFHandle handle, float x, float y, float width, float height)
{
    KAVRO_PDF_DRAW(HPDF_Page_Rectangle(context->page, x, y, width, height));
}
int PDFClosepath(PDFHandle handle) { KAVRO_PDF_DRAW(HPDF_Page_ClosePath(context->page)); }

// Paints the path, together with the fill that PDFFill left pending.
int PDFStroke(PDFHandle handle)
{
    int status;
    SContext* context = Drawing(handle, status);
    if (!context)
        return status;
    if (HPDF_Page_GetGMode(context->page) != HPDF_GMODE_PATH_OBJECT)
        return kPdfOk; // nothing to paint
    // Cleared as it is read, so that the next path is not filled as well.
    const bool fill = std::exchange(context->fillPending, false);
    return Result(context, fill ? HPDF_Page_FillStroke(context->page) : HPDF_Page_Stroke(context->page));
}

// Fills the path at once, or with keepPath leaves it open for PDFStroke. PDF's fill operator ends
// the path, so filling here would leave the stroke nothing to draw. PDFNewpath before the stroke
// drops the fill too.
int PDFFill(PDFHandle handle, int keepPath)
{
    int status;
    SContext* context = Drawing(handle, status);
    if (!context)
        return status;
    if (HPDF_Page_GetGMode(context->page) != HPDF_GMODE_PATH_OBJECT)
        return kPdfOk;
    if (keepPath) {
        context->fillPending = true; // painted together with the following stroke
        return kPdfOk;
    }
    return Result(context, HPDF_Page_Fill(context->page));
}

// Narrows the clip to the current path, by the nonzero rule or the even-odd one. It lasts until
// the graphics state saved before it is restored.
int PDFClip(PDFHandle handle, int nonZero)
{
    int status;
    SContext* context = Drawing(handle, status);
    if (!context)
        return status;
    if (HPDF_Page_GetGMode(context->page) != HPDF_GMODE_PATH_OBJECT)
        return kPdfOk;
    Result(context, nonZero ? HPDF_Page_Clip(context->page) : HPDF_Page_Eoclip(context->page));
    // In PDF a clip takes effect with the operator that ends the path; this one ends it without
    // painting. An error from the clip call is kept in the context and returned here.
    return Result(context, HPDF_Page_EndPath(context->page));
}

int PDFSetLineWidth(PDFHandle handle, float width) { KAVRO_PDF_DRAW(HPDF_Page_SetLineWidth(context->page, width)); }
int PDFSetLineCap(PDFHandle handle, int cap)
{
    // Only 1 gives round ends; any other value gives butt ends. PDFSetLineJoin treats its value
    // the same way, with mitered corners.
    KAVRO_PDF_DRAW(HPDF_Page_SetLineCap(context->page, cap == 1 ? HPDF_ROUND_END : HPDF_BUTT_END));
}
int PDFSetLineJoin(PDFHandle handle, int join)
{
    KAVRO_PDF_DRAW(HPDF_Page_SetLineJoin(context->page, join == 1 ? HPDF_ROUND_JOIN : HPDF_MITER_JOIN));
}

// Sets both colours, as PDF keeps one for strokes and another for fills and text.
int PDFSetRGBColor(PDFHandle handle, float red, float green, float blue)
{
    int status;
    SContext* context = Drawing(handle, status);
    if (!context)
        return status;
    Result(context, HPDF_Page_SetRGBStroke(context->page, red, green, blue));
    return Result(context, HPDF_Page_SetRGBFill(context->page, red, green, blue));
}

int PDFSetRGBFillColor(PDFHandle handle, float red, float green, float blue)
{
    KAVRO_PDF_DRAW(HPDF_Page_SetRGBFill(context->page, red, green, blue));
}

int PDFSetRGBStrokeColor(PDFHandle handle, float red, float green, float blue)
{
    KAVRO_PDF_DRAW(HPDF_Page_SetRGBStroke(context->page, red, green, blue));
}

int PDFSetOpacity(PDFHandle handle, float strokeAlpha, float fillAlpha)
{
    int status;
    SContext* context = Drawing(handle, status);
    if (!context)
        return status;
    // Rounds to the nearest of 256 steps: 0.5 gives 128, and so does 0.501, so the two share one
    // state. Values outside 0 to 1 are clamped.
    auto level = [](float alpha) { return alpha <= 0 ? 0 : alpha >= 1 ? 255 : static_cast<int>(alpha * 255 + 0.5f); };
    const std::pair key { level(strokeAlpha), level(fillAlpha) };
    // A reference into the map: a missing key adds a null entry, and the new state is stored by
    // assigning to it.
    HPDF_ExtGState& state = context->alphaStates[key];
    if (!state) {
        state = HPDF_CreateExtGState(context->doc);
        if (!state)
            return context->error ? context->error : kPdfErrorWrongState;
        // The alpha comes from the rounded level and not from the argument, so the state fits
        // every call that shares the key.
        HPDF_ExtGState_SetAlphaStroke(state, key.first / 255.0f);
        HPDF_ExtGState_SetAlphaFill(state, key.second / 255.0f);
    }
    return Result(context, HPDF_Page_SetExtGState(context->page, state));
}

int PDFGsave(PDFHandle handle) { KAVRO_PDF_DRAW(HPDF_Page_GSave(context->page)); }
int PDFGrestore(PDFHandle handle)
{
    int status;
    SContext* context = Drawing(handle, status);
    if (!context)
        return status;
    // The depth is 1 when nothing is saved. A restore without its save is let through here, since
    // the library would report an error that ends all further drawing.
    if (HPDF_Page_GetGStateDepth(context->page) <= 1)
        return kPdfOk; // nothing saved on this page
    return Result(context, HPDF_Page_GRestore(context->page));
}
// Like the other transforms, it is applied inside those already in force: translate and then scale
// leaves the shift unscaled, while scale and then translate scales it.
int PDFTranslate(PDFHandle handle, float x, float y)
{
    KAVRO_PDF_DRAW(HPDF_Page_Concat(context->page, 1, 0, 0, 1, x, y));
}
int PDFRotate(PDFHandle handle, float degrees)
{
    const float radians = degrees * 3.14159265358979f / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // Turns counterclockwise, as PDF's y axis points up: at 90 degrees c is 0 and s is 1, and the
    // point (1,0) goes to (0,1).
    KAVRO_PDF_DRAW(HPDF_Page_Concat(context->page, c, s, -s, c, 0, 0));
}
int PDFScale(PDFHandle handle, float sx, float sy)
{
    KAVRO_PDF_DRAW(HPDF_Page_Concat(context->page, sx, 0, 0, sy, 0, 0));
}
int PDFConcat(PDFHandle handle, float a, float b, float c, float d, float e, float f)
{
    KAVRO_PDF_DRAW(HPDF_Page_Concat(context->page, a, b, c, d, e, f));
}

// Gives a handle to one of the standard PDF fonts, which need no font file. Names must match
// exactly; each successful call adds a handle, also for a name asked for before.
PDFHandle PDFFindFont(PDFHandle handle, const std::string& name)
{
    static const char* const kStandard[] = { "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
        "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold",
        "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats" };
    SContext* context = Find(handle);
    if (!context || context->error)
        return 0;
    bool known = false;
    for (const char* standard : kStandard)
        known = known || name == standard;
    // An unknown name is turned away before the library sees it, so the caller can try another
    // font without an error staying in the context.
    if (!known)
        return 0;
    // These two have their own character sets, so they keep their built-in encoding instead of
    // WinAnsi.
    const bool symbolic = name == "Symbol" || name == "ZapfDingbats";
    HPDF_Font font = HPDF_GetFont(context->doc, name.c_str(), symbolic ? nullptr : "WinAnsiEncoding");
    if (!font)
        return 0;
    context->fonts.push_back({ font, false });
    return static_cast<PDFHandle>(context->fonts.size());
}

PDFHandle PDFDefineTrueTypeFont(PDFHandle handle, const std::string& path)
{
    SContext* context = Find(handle);
    if (!context || context->error)
        return 0;
    // HPDF_TRUE embeds the font, so the document shows the same where the font is not installed.
    const char* name = HPDF_LoadTTFontFromFile(context->doc, path.c_str(), HPDF_TRUE);
    HPDF_Font font = name ? HPDF_GetFont(context->doc, name, "UTF-8") : nullptr;
    if (!font) {
        // A refused font file is no reason to lose the document: the caller falls back.
        context->error = 0;
        context->message.clear();
        // The library keeps an error state of its own, which must go as well. No earlier error is
        // lost: the context had none on entry, so what is cleared came from this font.
        HPDF_ResetError(context->doc);
        return 0;
    }
    context->fonts.push_back({ font, true });
    return static_cast<PDFHandle>(context->fonts.size());
}

// Only notes the font and size; ShowLine puts them on the page with each piece of text.
int PDFSetFont(PDFHandle handle, PDFHandle font, float size)
{
    int status;
    SContext* context = Drawing(handle, status);
    if (!context)
        return status;
    if (font == 0 || font > context->fonts.size() || !(size > 0)) {
        Fail(context, kPdfErrorBadArgument, "unknown font or size");
        return context->error;
    }
    context->currentFont = &context->fonts[font - 1];
    context->fontSize = size;
    return kPdfOk;
}

int PDFSetNumericTextParameter(PDFHandle handle, int parameter, float value)
{
    SContext* context = Find(handle);
    if (!context)
        return kPdfErrorNoContext;
    // Parameter 3 is the line spacing that ShowLine uses; other parameters are accepted without
    // effect.
    if (parameter == 3)
        context->leading = value;
    return context->error;
}

// Sets where the next text starts and begins counting lines anew. It writes nothing to the page,
// so it does not start one.
int PDFSetTextPosition(PDFHandle handle, float x, float y)
{
    SContext* context = Find(handle);
    if (!context)
        return kPdfErrorNoContext;
    context->textX = x;
    context->textY = y;
    context->lineCount = 0;
    return context->error;
}

namespace {
// Draws one piece of text at the noted position, for newLine one line further down. textX stays as
// it is, so a second PDFShow starts at the same point as the first.
int ShowLine(PDFHandle handle, const std::string& utf8, bool newLine)
{
    int status;
    SContext* context = Drawing(handle, status);
    if (!context)
        return status;
    if (!context->currentFont) {
        Fail(context, kPdfErrorWrongState, "no font set");
        return context->error;
    }
    if (newLine)
        ++context->lineCount;
    // y points up, so lines go down by subtracting: with textY 700 and a leading of 14, the third
    // new line is at 658.
    const float y = context->textY - context->leading * static_cast<float>(context->lineCount);
    const std::string bytes = TextBytes(*context->currentFont, utf8);
    // Checked after the line count went up, so an empty line still takes its space.
    if (bytes.empty())
        return kPdfOk;
    HPDF_Page page = context->page;
    // Each piece of text gets a text object of its own. That makes its position independent of the
    // text before it and leaves the page ready for path calls.
    Result(context, HPDF_Page_BeginText(page));
    Result(context, HPDF_Page_SetFontAndSize(page, context->currentFont->font, context->fontSize));
    Result(context, HPDF_Page_TextOut(page, context->textX, y, bytes.c_str()));
    return Result(context, HPDF_Page_EndText(page));
}
} // namespace

int PDFShow(PDFHandle context, const std::string& utf8) { return ShowLine(context, utf8, false); }
int PDFMoveTextToNewLine(PDFHandle context, const std::string& utf8) { return ShowLine(context, utf8, true); }

// The width of the text in the current font and size, before any page transform; 0 without a font
// or after an error.
float PDFTextWidth(PDFHandle handle, const std::string& utf8)
{
    SContext* context = Find(handle);
    if (!context || !context->currentFont || context->error)
        return 0;
    const std::string bytes = TextBytes(*context->currentFont, utf8);
    const HPDF_TextWidth width = HPDF_Font_TextWidth(context->currentFont->font,
        reinterpret_cast<const HPDF_BYTE*>(bytes.data()), static_cast<HPDF_UINT>(bytes.size()));
    // Font widths are in thousandths of the size: 2500 at size 12 gives 30.
    return static_cast<float>(width.width) * context->fontSize / 1000.0f;
}

// Loads a PNG or JPEG from memory and returns a handle for PDFPlaceImage, which may draw it any
// number of times. width and height receive the size in pixels and may be null.
PDFHandle PDFReadImageData(PDFHandle handle, const void* bytes, std::uint32_t size, int format, int* width, int* height)
{
    SContext* context = Find(handle);
    if (!context || context->error || !bytes || size == 0)
        return 0;
    const auto* data = static_cast<const HPDF_BYTE*>(bytes);
    HPDF_Image image = format == kPdfImagePng ? HPDF_LoadPngImageFromMem(context->doc, data, size)
        : format == kPdfImageJpeg             ? HPDF_LoadJpegImageFromMem(context->doc, data, size)
                                              : nullptr;
    // A format that is neither PNG nor JPEG ends up here too. Unlike a refused font, this error
    // stays and stops further drawing.
    if (!image) {
        Fail(context, kPdfErrorImage, "picture not readable");
        return 0;
    }
    // The see-through share of a picture (its soft mask) is deflated as the picture is: the
    // library leaves it plain, a byte for every pixel.
    if (format == kPdfImagePng)
        if (auto mask = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(image, "SMask", HPDF_OCLASS_DICT)))
            mask->filter = HPDF_STREAM_FILTER_FLATE_DECODE;
    if (width)
        *width = static_cast<int>(HPDF_Image_GetWidth(image));
    if (height)
        *height = static_cast<int>(HPDF_Image_GetHeight(image));
    context->images.push_back(image);
    return static_cast<PDFHandle>(context->images.size());
}

// Stretches the picture to the given size, with x and y at its lower left corner in the current
// coordinates.
int PDFPlaceImage(PDFHandle handle, PDFHandle image, float x, float y, float width, float height)
{
    int status;
    SContext* context = Drawing(handle, status);
    if (!context)
        return status;
    if (image == 0 || image > context->images.size()) {
        Fail(context, kPdfErrorBadArgument, "unknown picture");
        return context->error;
    }
    return Result(context, HPDF_Page_DrawImage(context->page, context->images[image - 1], x, y, width, height));
}

PDFHandle PDFOpenOutputDocument(PDFHandle context, const std::string& path, int)
{
    return OpenDocument(context, path, DocumentKind::Output);
}

// Adds a page of the size of pageRect, filled by the JPEG. The pixel sizes are only checked to be
// positive. A pageRect of 0, 0, 595, 842 gives a page of 595 by 842 points.
int PDFAddImageAsPageNoCompress(PDFHandle handle, PDFHandle document, const std::string& jpegPath, int pixelHeight,
    int pixelWidth, int, int, const int pageRect[4], int, int, int)
{
    SContext* context = Find(handle);
    if (!context || document != handle)
        return kPdfErrorNoContext;
    if (context->error)
        return context->error;
    if (context->kind != DocumentKind::Output || !pageRect || pixelWidth <= 0 || pixelHeight <= 0) {
        Fail(context, kPdfErrorBadArgument, "no output document or no picture size");
        return context->error;
    }
    const float width = static_cast<float>(pageRect[2] - pageRect[0]);
    const float height = static_cast<float>(pageRect[3] - pageRect[1]);
    if (!(width > 0 && height > 0 && width <= 14400 && height <= 14400)) {
        Fail(context, kPdfErrorBadArgument, "page size out of range");
        return context->error;
    }
    // Loaded before the page is added, so an unreadable file leaves no blank page behind.
    HPDF_Image image = HPDF_LoadJpegImageFromFile(context->doc, jpegPath.c_str());
    if (!image) {
        Fail(context, kPdfErrorImage, "cannot read " + jpegPath);
        return context->error;
    }
    HPDF_Page page = HPDF_AddPage(context->doc);
    if (!page)
        return context->error;
    HPDF_Page_SetWidth(page, width);
    HPDF_Page_SetHeight(page, height);
    Result(context, HPDF_Page_DrawImage(page, image, 0, 0, width, height));
    if (!context->error)
        ++context->pageCount;
    return context->error;
}

// Writes the output document and returns the result. The context lives on until PDFDestroyContext
// or PDFCloseAndDestroyContext frees it.
int PDFCloseOutputDocument(PDFHandle handle, PDFHandle document)
{
    SContext* context = Find(handle);
    if (!context || document != handle)
        return kPdfErrorNoContext;
    if (context->error)
        return context->error;
    if (context->pageCount == 0) {
        Fail(context, kPdfErrorWrongState, "no page");
        return context->error;
    }
    const int status = WriteFile(context);
    context->kind = DocumentKind::None; // written; closing the context writes nothing more
    return status;
}

// Frees the context without writing: an output document must have gone through
// PDFCloseOutputDocument first, or its pages are dropped.
int PDFDestroyContext(PDFHandle context, int) { return CloseContext(context, true); }
