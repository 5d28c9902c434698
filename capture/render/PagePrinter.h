#pragma once
// CPagePrinter: prints pages with a header and a footer of up to three cells each (page number,
// page count, title, date and time), an optional border around the page contents, and the page
// scaled to fit between them. The layout is the setting "PageSetupParams": the character 0 or 1
// for the border, then the header cells left, centre, right and the footer cells, each a..l.

#include "platform/base/Rect.h"
#include "platform/base/String.h"

#include <QDateTime>

#include <array>

class CDC;
class CPage;
class CPageRange;
class CWBDC;
class CWBDoc;

struct SHeaderFooterLayout {
    bool border = false;
    std::array<int, 6> kinds {}; // header left, centre, right, footer left, centre, right
};

class CPagePrinter {
public:
    static constexpr const char* kDefaultSetting = "0eiacaa";

    // The layout a setting gives for printing: a setting of another length is the default; a cell
    // character outside a..l takes the default's character at that place.
    static SHeaderFooterLayout ParseSetting(const CString& setting);
    // The format a cell kind prints ("|" separates runs that alternate normal and bold).
    static CString CellFormat(int kind);
    // %1..%6: page number, page count, title, short date, time without seconds, long date.
    static std::array<CString, 6> HeaderFooterValues(
        int pageNumber, int pageCount, const CString& title, const QDateTime& now);

    // Draws the header and footer of a printer page and sets the mapping and clip so that the
    // page's objects drawn afterwards land in the content area. Nothing on vector output.
    static void PrintWithHeaderFooter(CWBDC& dc, CDC& printer, const CPage& page, const SHeaderFooterLayout& layout,
        const std::array<CString, 6>& values);

    // Prints the pages of the range, one printer page each, into a printer context whose document
    // the caller has started. False when a page could not be started or ended.
    static bool PrintPages(
        CWBDoc& document, CDC& printer, const CPageRange& range, const CString& setting, const QDateTime& now);
    // The first page of first..last (1-based) that prints in picture bands (translucent ink, a
    // layer of its own, a background picture), which costs time and printer memory; 0 when none.
    static int FindCostlyPage(CWBDoc& document, int firstPage, int lastPage);
};
