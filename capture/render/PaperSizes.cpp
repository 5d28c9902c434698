/*
 * Turns paper choices, typed sizes and image fractions into the page and picture sizes of exported
 * output. Sizes come in as millimetres, board units or pixels, and those meant for a PDF page
 * leave as whole points, 72 to the inch. The functions keep no state and can be called in any
 * order. Bad input gives false, a default or an unfitted result. The fitting functions share one
 * method: compare the two aspect ratios, keep the side that limits, compute the other and centre
 * the result.
 */
#include "capture/render/PaperSizes.h"

#include "platform/base/RoundToInt.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// The position in this table is the row number that Paper takes, so reordering it changes what a
// stored or selected row means. The custom row has sizes of 0, which the layout functions below
// treat as no paper.
constexpr SPaperSize kPapers[CPaperSizes::kPaperCount] = {
    { 3005, u"Letter", 215.9, 279.4, false },
    { 3012, u"Legal", 215.9, 355.6, false },
    { 3013, u"Tabloid", 279.4, 431.8, false },
    { 3007, u"A3", 297.0, 420.0, false },
    { 3006, u"A4", 210.0, 297.0, false },
    { 3008, u"A5", 148.0, 210.0, false },
    { 3009, u"B4", 250.0, 353.0, false },
    { 3010, u"B5", 176.0, 250.0, false },
    { 3011, u"C5", 162.0, 229.0, false },
    { 3014, u"11x17", 279.4, 431.8, false },
    { 3015, u"Custom", 0, 0, true },
};

// Halves away from zero.
int PaperRoundHalfAway(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// " %lf %c" matching exactly one conversion: a number and nothing but blanks after it.
bool ReadOneNumber(const std::u16string& text, double& value)
{
    // A character outside ASCII becomes several bytes here, and after a number these count as
    // extra text, so the field is refused.
    const std::string narrow = QString::fromStdU16String(text).toStdString();
    // The second conversion exists only to catch trailing text: "210 " converts one item and
    // passes, "210 mm" converts two and fails, and blank text converts none.
    char extra = 0;
    return std::sscanf(narrow.c_str(), " %lf %c", &value, &extra) == 1;
}

} // namespace

// A row outside the table gives row 0, so the result always refers to an entry of the static table
// and stays valid.
const SPaperSize& CPaperSizes::Paper(int row) { return kPapers[row < 0 || row >= kPaperCount ? 0 : row]; }

// On failure millimetres keeps its old value. With inch set, 8.5 gives 215.9 mm, while 0.3 gives
// 7.62 mm and is refused as below the minimum.
bool CPaperSizes::ParseCustomSize(const std::u16string& text, bool inch, double& millimetres)
{
    double value = 0;
    if (!ReadOneNumber(text, value))
        return false;
    const double mm = inch ? value * 25.4 : value;
    // Written as a negated range test so that NaN, which sscanf can read and which fails every
    // comparison, is refused too.
    if (!(mm >= kMinCustomMm && mm <= kMaxCustomMm))
        return false;
    millimetres = mm;
    return true;
}

// One decimal loses precision, so a size does not survive a round trip through the field: 210 mm
// shows as 8.3 inches, which ParseCustomSize reads back as 210.82 mm.
std::u16string CPaperSizes::FormatSize(double millimetres, bool inch)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1lf", inch ? millimetres / 25.4 : millimetres);
    return QString::fromLatin1(text).toStdU16String();
}

bool CPaperSizes::IsValidPageRange(bool useRange, int first, int last, int pageCount)
{
    return !useRange || (first >= 1 && last >= first && last <= pageCount);
}

// A4 (210 x 297 mm) gives a = 595 and b = 842 points. A board of 1684 x 842 units has the ratio 2,
// wider than 842 / 595, so it takes the full width, is 421 high and starts at (595 - 421) / 2 = 87
// from the top.
SPdfPageLayout CPaperSizes::VectorPageLayout(double paperFirstMm, double paperSecondMm, int width, int height)
{
    SPdfPageLayout layout;
    const bool paper = paperFirstMm > 0 && paperSecondMm > 0;
    const double toPoints = 72.0 / 25.4;
    const int a
        = paper ? PaperRoundHalfAway(paperFirstMm * toPoints) : PaperRoundHalfAway(height * kBoardUnitMm * toPoints);
    const int b
        = paper ? PaperRoundHalfAway(paperSecondMm * toPoints) : PaperRoundHalfAway(width * kBoardUnitMm * toPoints);
    // Landscape: B wide, A high.
    layout.widthPoints = b;
    layout.heightPoints = a;
    // Without a usable board size or page height the ratios below would divide by zero, so the
    // viewport covers the whole page at origin 0.
    if (width <= 0 || height <= 0 || a <= 0) {
        layout.viewportExt = CSize(b, a);
        return layout;
    }
    // The page is narrower in proportion than the board, so the width limits and the spare space
    // is split above and below; otherwise the height limits and it is split left and right.
    if (static_cast<double>(b) / a < static_cast<double>(width) / height) {
        const int fitted = RoundedMulDiv(b, height, width);
        layout.viewportExt = CSize(b, fitted);
        layout.viewportOrg = CPoint(0, (a - fitted) / 2);
    } else {
        const int fitted = RoundedMulDiv(a, width, height);
        layout.viewportExt = CSize(fitted, a);
        layout.viewportOrg = CPoint((b - fitted) / 2, 0);
    }
    return layout;
}

CSize CPaperSizes::PicturePageSize(double paperFirstMm, double paperSecondMm, int pageWidth, int pageHeight)
{
    const double toPoints = 72.0 / 25.4;
    // The paper turned landscape, as the vector PDF lays it out: the whole sheet, whatever the
    // picture's proportions, which the picture on it keeps.
    if (paperFirstMm > 0 && paperSecondMm > 0)
        return CSize(PaperRoundHalfAway(paperSecondMm * toPoints), PaperRoundHalfAway(paperFirstMm * toPoints));
    return CSize(PaperRoundHalfAway(pageWidth * kBoardUnitMm * toPoints),
        PaperRoundHalfAway(pageHeight * kBoardUnitMm * toPoints));
}

// A picture of 1000 x 500 on paper of 800 x 600 is too wide for its shape, so the sheet becomes
// 1000 x 750 and the picture lies at top 125. The products are compared in 64 bits because pixel
// counts times points can overflow an int, and the max calls keep rounding from making the sheet
// smaller than the picture.
CRect CPaperSizes::PictureOnPaper(CSize picture, CSize paper, CSize& sheet)
{
    // Set before the check, so that an empty picture or paper still yields a sheet, equal to the
    // picture.
    sheet = picture;
    if (picture.cx <= 0 || picture.cy <= 0 || paper.cx <= 0 || paper.cy <= 0)
        return CRect(0, 0, picture.cx, picture.cy);
    // The sheet keeps the picture's pixels one way and grows the other to the paper's shape.
    if (static_cast<int64_t>(picture.cx) * paper.cy > static_cast<int64_t>(picture.cy) * paper.cx)
        sheet.cy = std::max<int>(picture.cy, RoundedMulDiv(picture.cx, paper.cy, paper.cx));
    else
        sheet.cx = std::max<int>(picture.cx, RoundedMulDiv(picture.cy, paper.cx, paper.cy));
    const int left = (sheet.cx - picture.cx) / 2;
    const int top = (sheet.cy - picture.cy) / 2;
    return CRect(left, top, left + picture.cx, top + picture.cy);
}

// Each side is held to 50..5000 pixels. With keepAspect the larger fraction serves both sides, and
// a side that hits a limit makes the other be recomputed from the page size, not from already
// rounded values.
CSize CPaperSizes::ExportImageSize(CSize page, double widthFraction, double heightFraction, bool keepAspect)
{
    if (keepAspect)
        widthFraction = heightFraction = std::max(widthFraction, heightFraction);
    int w = PaperRoundHalfAway(page.cx * widthFraction);
    int h = PaperRoundHalfAway(page.cy * heightFraction);
    // The aspect steps below divide by the page sides, so an empty page is only clamped.
    if (page.cx <= 0 || page.cy <= 0)
        return CSize(std::clamp(w, 50, 5000), std::clamp(h, 50, 5000));
    if (w < 50) {
        w = 50;
        if (keepAspect)
            h = PaperRoundHalfAway(static_cast<double>(page.cy) * 50 / page.cx);
    }
    if (h < 50) {
        h = 50;
        if (keepAspect)
            w = PaperRoundHalfAway(static_cast<double>(page.cx) * 50 / page.cy);
    }
    // The upper limits come last and win over the minimum: with keepAspect a 4000 x 20 page at
    // fraction 1 grows to 10000 x 50 and is then cut to 5000 x 25.
    if (w > 5000) {
        w = 5000;
        if (keepAspect)
            h = PaperRoundHalfAway(static_cast<double>(page.cy) * 5000 / page.cx);
    }
    if (h > 5000) {
        h = 5000;
        if (keepAspect)
            w = PaperRoundHalfAway(static_cast<double>(page.cx) * 5000 / page.cy);
    }
    return CSize(w, h);
}

double CPaperSizes::ParseFraction(const std::u16string& text)
{
    double value = 0;
    // sscanf also accepts "inf" and "nan", hence the finite test. "50%" has trailing text and
    // gives the default as well.
    if (!ReadOneNumber(text, value) || value == 0 || !std::isfinite(value))
        return kDefaultImageFraction;
    return value;
}

// A 400 x 200 rectangle fitted to 1:1 becomes 200 x 200 with its left edge moved by 100. An empty
// rectangle or aspect leaves it unchanged.
void CPaperSizes::FitRectToAspect(CRect& rect, int aspectWidth, int aspectHeight)
{
    const int width = rect.Width(), height = rect.Height();
    if (aspectWidth <= 0 || aspectHeight <= 0 || width <= 0 || height <= 0)
        return;
    if (static_cast<double>(aspectWidth) / aspectHeight < static_cast<double>(width) / height) {
        const int newWidth = RoundedMulDiv(height, aspectWidth, aspectHeight);
        rect.left += (width - newWidth) / 2;
        rect.right = rect.left + newWidth;
    } else {
        const int newHeight = RoundedMulDiv(width, aspectHeight, aspectWidth);
        rect.top += (height - newHeight) / 2;
        rect.bottom = rect.top + newHeight;
    }
}
