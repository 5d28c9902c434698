/*
 * Prints the chosen pages of a document, each scaled to fit between a header row and a footer row
 * of three cells, and can find the first page in a range for which a drawing test holds.
 * PrintPages parses the setting once and then, for each page, saves the printer state, prints the
 * header and footer, draws the page and restores the state. PrintWithHeaderFooter leaves the
 * printer's mapping and clip set for the page content, so the page must be drawn after it and
 * before the restore.
 */
#include "capture/render/PagePrinter.h"
#include "platform/base/QtString.h"

#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/PageDrawing.h"
#include "capture/model/PageRange.h"
#include "capture/render/TextLayoutPreparation.h"
#include "capture/render/WBDCWin.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Font.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/gdi/Rgn.h"

#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// The index is the cell kind, stored in settings as a letter from a to l, so the order must not
// change. A bar switches between normal and bold text. %1 is the page number, %2 the page count,
// %3 the title, %4 the short date, %5 the time and %6 the long date.
constexpr const char16_t* kCellFormats[12] = {
    u"",
    u"Page |%1",
    u"Page |%1 |of |%2",
    u"|%3",
    u"Meeting: |%3",
    u"|%4",
    u"|%6",
    u"|%5",
    u"|%4 %5",
    u"|%5 %4",
    u"|%6 %5",
    u"|%5 %6",
};

// Drops the seconds together with the separator before them: "h:mm:ss AP" becomes "h:mm AP".
QString TimeFormatWithoutSeconds(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
    return format;
}

// 2.5 gives 3 and -2.5 gives -3.
int RoundHalfAway(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Runs at even positions are normal and those at odd positions bold. Kind 2 on page 3 of 12 gives
// "Page ", "3 ", "of ", "12". A format that starts with a bar yields an empty first run, so its
// text starts bold. A kind out of range counts as 0, the empty format.
QStringList Runs(int kind, const std::array<CString, 6>& values)
{
    QString text = QString::fromUtf16(kCellFormats[kind < 0 || kind > 11 ? 0 : kind]);
    // %1..%6 replaced in one pass, so a value holding "%2" stays as it is.
    QString formatted;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'6') {
            formatted += ToQString(values[text[i + 1].unicode() - u'1']);
            ++i;
        } else {
            formatted += text[i];
        }
    }
    return formatted.split(u'|');
}

// Borrowed pointers: the fonts are locals of PrintWithHeaderFooter and must outlive each use here.
struct SCellFonts {
    CFont* normal;
    CFont* bold;
};

// Adds up the run widths and takes the tallest height, drawing nothing. A cell whose runs are all
// empty, such as kind 3 without a title, measures 0 by 0 and so adds no height to its row.
CSize MeasureCell(CDC& dc, const SCellFonts& fonts, int kind, const std::array<CString, 6>& values)
{
    if (kind == 0)
        return CSize(0, 0);
    CSize size(0, 0);
    const QStringList runs = Runs(kind, values);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (runs[i].isEmpty())
            continue;
        CFont* old = dc.SelectObject(i % 2 == 0 ? fonts.normal : fonts.bold);
        RECT box { 0, 0, 10000, 500 };
        dc.DrawText(runs[i], &box, DT_CALCRECT | DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE);
        // The old font goes back after each run, so the printer never holds on to a font that is
        // about to be destroyed.
        dc.SelectObject(old);
        size.cx += box.right - box.left;
        size.cy = std::max<int>(size.cy, box.bottom - box.top);
    }
    return size;
}

// Places the runs side by side. The first that does not fit is shortened with an ellipsis and ends
// the cell: in a cell 100 wide, runs of 60 and 50 leave the second only 40, and later ones are
// dropped.
void DrawCell(CDC& dc, const SCellFonts& fonts, int kind, const std::array<CString, 6>& values, const CRect& rect)
{
    if (kind == 0)
        return;
    int left = rect.left;
    const QStringList runs = Runs(kind, values);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (runs[i].isEmpty())
            continue;
        CFont* old = dc.SelectObject(i % 2 == 0 ? fonts.normal : fonts.bold);
        RECT measure { 0, 0, 10000, 500 };
        // Measured with the same font and flags as in MeasureCell, so a cell that kept its
        // measured width fits exactly.
        dc.DrawText(runs[i], &measure, DT_CALCRECT | DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE);
        const int width = measure.right - measure.left;
        RECT target { left, rect.top, rect.right, rect.bottom };
        const bool fits = left + width <= rect.right;
        dc.DrawText(runs[i], &target,
            DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE | (fits ? 0u : static_cast<UINT>(DT_END_ELLIPSIS)));
        dc.SelectObject(old);
        if (!fits)
            return;
        left += width;
    }
}

void Line(CWBDC& dc, int x1, int y1, int x2, int y2)
{
    const POINT ends[2] = { { x1, y1 }, { x2, y2 } };
    dc.DrawPolygon(2, ends, 0x000000, 1, false, 0);
}

} // namespace

// Seven characters: a border flag, then one letter for each header cell and each footer cell, left
// to right. Another length replaces the whole setting by the default, while a letter outside a to
// l takes the default of its own cell only.
SHeaderFooterLayout CPagePrinter::ParseSetting(const CString& setting)
{
    QString text = ToQString(setting);
    if (text.size() != 7)
        text = QString::fromLatin1(kDefaultSetting);
    SHeaderFooterLayout layout;
    // Any character other than 0 turns the border on.
    layout.border = text[0] != u'0';
    for (int i = 0; i < 6; ++i) {
        QChar c = text[i + 1];
        if (c < u'a' || c > u'l')
            c = QChar::fromLatin1(kDefaultSetting[i + 1]);
        layout.kinds[static_cast<size_t>(i)] = c.unicode() - u'a';
    }
    return layout;
}

CString CPagePrinter::CellFormat(int kind) { return CString(kCellFormats[kind < 0 || kind > 11 ? 0 : kind]); }

// The order must match %1 to %6 in the cell formats. A page number below 1 gives an empty text.
// Dates and time follow the system locale and are cut at 200 characters.
std::array<CString, 6> CPagePrinter::HeaderFooterValues(
    int pageNumber, int pageCount, const CString& title, const QDateTime& now)
{
    const QLocale locale = QLocale::system();
    auto limited = [](QString s) { return FromQString(s.left(200)); };
    return { pageNumber > 0 ? FromQString(QString::number(pageNumber)) : CString(),
        FromQString(QString::number(pageCount)), title, limited(locale.toString(now.date(), QLocale::ShortFormat)),
        limited(locale.toString(now.time(), TimeFormatWithoutSeconds(locale))),
        limited(locale.toString(now.date(), QLocale::LongFormat)) };
}

// Works in two coordinate systems: first units of 1/600 inch for header, footer and their rules,
// then the page's own units mapped onto the space left over. The printer is left in the second,
// ready for the page to be drawn.
void CPagePrinter::PrintWithHeaderFooter(
    CWBDC& dc, CDC& printer, const CPage& page, const SHeaderFooterLayout& layout, const std::array<CString, 6>& values)
{
    if (dc.IsVectorOutput())
        return;
    const int dpi = printer.GetDeviceCaps(LOGPIXELSY);
    const int horzRes = printer.GetDeviceCaps(HORZRES);
    const int vertRes = printer.GetDeviceCaps(VERTRES);
    if (dpi <= 0 || horzRes <= 0 || vertRes <= 0)
        return;
    // Device pixels per 1/600 inch: 1 at 600 dpi and 0.5 at 300 dpi.
    const double m = dpi / 600.0;
    const double t = dpi / 25.4;
    const int left = RoundHalfAway(t * 9);
    const int right = RoundHalfAway(t * 7);
    const int gap = static_cast<int>(t * 1.5);
    const int spacing = static_cast<int>(t * 2.5);

    // The mode comes before the extents, because GDI ignores window and viewport extents in its
    // fixed mapping modes.
    printer.SetMapMode(MM_ANISOTROPIC);
    printer.SetViewportExt(horzRes, vertRes);
    const int pageWidth = static_cast<int>(horzRes / m);
    const int pageHeight = static_cast<int>(vertRes / m);
    printer.SetWindowExt(pageWidth, pageHeight);
    printer.SetWindowOrg(0, 0);
    printer.SetViewportOrg(0, 0);

    // The user-interface font, in these units.
    const QFont uiFont = QGuiApplication::font();
    LOGFONTW logFont;
    // A negative height asks for the character height without the internal leading. At 600 units
    // per inch, 9 points give -75. Qt reports a point size of -1 for a font set in pixels, hence
    // the lower limit of 1.
    logFont.lfHeight = -(std::max(1, uiFont.pointSize()) * 600 / 72);
    const std::u16string face = uiFont.family().toStdU16String();
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), logFont.lfFaceName);
    logFont.lfWeight = 400;
    CFont normal;
    normal.CreateFontIndirect(&logFont);
    logFont.lfWeight = 700;
    CFont bold;
    bold.CreateFontIndirect(&logFont);
    const SCellFonts fonts { &normal, &bold };
    printer.SetBkMode(TRANSPARENT);
    printer.SetTextColor(0x000000);

    const int available = pageWidth - right - left;
    // A height that stays 0 marks an empty row, which then gets no rule.
    int rowHeight[2] = { 0, 0 };
    for (int row = 0; row < 2; ++row) {
        CSize cells[3];
        for (int i = 0; i < 3; ++i) {
            cells[i] = MeasureCell(printer, fonts, layout.kinds[static_cast<size_t>(row * 3 + i)], values);
            rowHeight[row] = std::max<int>(rowHeight[row], cells[i].cy);
        }
        const int total = cells[0].cx + cells[1].cx + cells[2].cx;
        // Cells that need over nine tenths of the width are resized. With 1000 available, sides of
        // at most 200 set the centre cell to 700, while a side of 400 caps each cell at 300.
        // DrawCell then shortens text that no longer fits.
        if (total > available * 9 / 10) {
            const int sides = std::max(cells[0].cx, cells[2].cx);
            if (sides < available * 35 / 100) {
                cells[1].cx = available * 9 / 10 - sides;
            } else {
                for (CSize& cell : cells)
                    cell.cx = std::min<int>(cell.cx, available * 3 / 10);
            }
        }
        // The left margin also serves as the top margin, and the right one as the bottom margin.
        const int top = row == 0 ? left : pageHeight - right - rowHeight[row];
        const int bottom = top + rowHeight[row];
        DrawCell(printer, fonts, layout.kinds[static_cast<size_t>(row * 3)], values,
            CRect(left, top, left + cells[0].cx, bottom));
        // Centred on the available width, whatever the side cells take.
        const int centreLeft = left + available / 2 - cells[1].cx / 2;
        DrawCell(printer, fonts, layout.kinds[static_cast<size_t>(row * 3 + 1)], values,
            CRect(centreLeft, top, centreLeft + cells[1].cx, bottom));
        DrawCell(printer, fonts, layout.kinds[static_cast<size_t>(row * 3 + 2)], values,
            CRect(left + available - cells[2].cx, top, left + available, bottom));
    }
    // The rules have to be drawn before the mapping changes below, while the units are still 1/600
    // inch.
    if (rowHeight[0] > 0)
        Line(dc, left, left + rowHeight[0] + gap, pageWidth - right, left + rowHeight[0] + gap);
    if (rowHeight[1] > 0)
        Line(dc, left, pageHeight - rowHeight[1] - right - gap, pageWidth - right,
            pageHeight - rowHeight[1] - right - gap);

    // The content area between header and footer, the page fitted into it.
    const int used = rowHeight[0] + rowHeight[1] + 2 * spacing + 2 * gap + left + right;
    // From here on sizes are device pixels, so the row heights and margins are multiplied by m.
    const int freeHeight = vertRes - static_cast<int>(used * m);
    const int freeWidth = static_cast<int>(available * m);
    // An empty page counts as 1 unit wide or high, which keeps the divisions below away from zero.
    const int width = page.GetWidth(true) > 0 ? page.GetWidth(true) : 1;
    const int height = page.GetHeight(true) > 0 ? page.GetHeight(true) : 1;
    int fittedWidth = freeWidth;
    // Tries the full width first and falls back to the full height. With 4000 by 6000 free, a 1000
    // by 2000 page would need 8000, so it becomes 3000 by 6000. The product is taken in 64 bits
    // because it can exceed an int.
    int fittedHeight = static_cast<int>(static_cast<long long>(freeWidth) * height / width);
    if (fittedHeight > freeHeight) {
        fittedHeight = freeHeight;
        fittedWidth = static_cast<int>(static_cast<long long>(freeHeight) * width / height);
    }
    const int originX = (freeWidth - fittedWidth) / 2 + static_cast<int>(left * m);
    const int originY = static_cast<int>((left + rowHeight[0] + spacing + gap) * m) + (freeHeight - fittedHeight) / 2;
    printer.SetViewportExt(fittedWidth, fittedHeight);
    printer.SetViewportOrg(originX, originY);
    printer.SetWindowExt(width, height);

    // Clip regions are in device pixels.
    auto clipDevice = [&](int x1, int y1, int x2, int y2) {
        CRgn region;
        region.CreateRectRgn(x1, y1, x2, y2);
        // Intersects with the clip already in force. GDI works on a copy of the region, so the
        // local one may go away.
        printer.SelectClipRgn(&region, RGN_AND);
    };
    // The border is drawn at the page's outermost units before the viewport shrinks by b on each
    // side, so the page content is scaled to lie inside it.
    if (layout.border) {
        const POINT outline[5] = { { 0, 0 }, { width - 1, 0 }, { width - 1, height - 1 }, { 0, height - 1 }, { 0, 0 } };
        for (int i = 0; i < 4; ++i)
            Line(dc, outline[i].x, outline[i].y, outline[i + 1].x, outline[i + 1].y);
        const int b = static_cast<int>(4 * m);
        printer.SetViewportOrg(originX + b, originY + b);
        printer.SetViewportExt(fittedWidth - 2 * b, fittedHeight - 2 * b);
        clipDevice(originX + b, originY + b, originX + fittedWidth - 2 * b + 1, originY + fittedHeight - 2 * b + 1);
    } else {
        clipDevice(originX, originY, originX + fittedWidth + 1, originY + fittedHeight + 1);
    }
}

// The caller must already have started the print document. False means an empty range or a failed
// StartPage or EndPage, and pages finished earlier stay printed. True can also mean that no page
// number in the range exists.
bool CPagePrinter::PrintPages(
    CWBDoc& document, CDC& printer, const CPageRange& range, const CString& setting, const QDateTime& now)
{
    document.FinishReadingPages();
    document.CommitOpenEdits();
    const SHeaderFooterLayout layout = ParseSetting(setting);
    int first = 0, last = -1;
    if (!range.GetBounds(first, last))
        return false;
    const int count = document.GetPageCount();
    // The bounds are cut to the existing pages: 2 to 9 in a document of 5 runs from 2 to 5.
    // Contains then skips gaps inside the range.
    for (int p = std::max(first, 1); p <= std::min(last, count); ++p) {
        if (!range.Contains(p))
            continue;
        if (printer.StartPage() <= 0)
            return false;
        CPage& page = *document.GetPageByNumber(p);
        PrepareTextLayouts(page);
        // Paired with RestoreDC below. Without it the mapping would carry over, and the clip,
        // which is only ever intersected, would shrink from page to page.
        printer.SaveDC();
        CWBDCWin dc(&printer);
        // Built anew for each page because the page number changes; the time passed in stays the
        // same throughout.
        PrintWithHeaderFooter(dc, printer, page, layout, HeaderFooterValues(p, count, document.GetTitle(), now));
        page.Draw(dc, true, true, false, CPage::kDrawFlagsView, -1, false, 0, 0, true);
        printer.RestoreDC(-1);
        if (printer.EndPage() <= 0)
            return false;
    }
    return true;
}

// Gives the number of the first page for which the test holds, or 0 when there is none, as page
// numbers start at 1. Reading is finished first so that the page count is complete.
int CPagePrinter::FindCostlyPage(CWBDoc& document, int firstPage, int lastPage)
{
    document.FinishReadingPages();
    const int count = document.GetPageCount();
    for (int number = std::max(firstPage, 1); number <= std::min(lastPage, count); ++number)
        if (const CPage* page = document.GetPageByNumber(number);
            page && CPageDrawing(*page).TestEnumeratedObjects(nullptr))
            return number;
    return 0;
}
