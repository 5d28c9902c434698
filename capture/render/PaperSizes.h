#pragma once
// Paper sizes, page sizes and picture sizes of exported output: the paper table of the Save As and
// Send dialogs, the PDF page a board page becomes, the picture size of page-image exports and the
// aspect fit of page backgrounds.

#include "platform/base/Rect.h"
#include "platform/base/Size.h"

#include <string>

struct SPaperSize {
    unsigned nameId; // string table id of its name
    const char16_t* name;
    double widthMm;
    double heightMm;
    bool custom;
};

struct SPdfPageLayout {
    int widthPoints = 0; // B
    int heightPoints = 0; // A
    CSize viewportExt;
    CPoint viewportOrg;
};

class CPaperSizes {
public:
    static constexpr double kBoardUnitMm = 0.4910409577262839;
    static constexpr double kMinCustomMm = 10.0;
    static constexpr double kMaxCustomMm = 5080.0;
    static constexpr int kPaperCount = 11;

    static const SPaperSize& Paper(int row);
    // A custom size typed in a field (" %lf %c": exactly one number) in millimetres when it lies
    // within 10..5080 mm; inch multiplies by 25.4. False otherwise.
    static bool ParseCustomSize(const std::u16string& text, bool inch, double& millimetres);
    // The field text of a size in the unit ("%.1lf").
    static std::u16string FormatSize(double millimetres, bool inch);
    // First page must be >= 1, last >= first and <= page count (when a range is used).
    static bool IsValidPageRange(bool useRange, int first, int last, int pageCount);

    // The vector PDF page of a board page of width x height units: with a paper (both values
    // above 0) the paper turned landscape, else the board's own size; the board fitted centred.
    static SPdfPageLayout VectorPageLayout(double paperFirstMm, double paperSecondMm, int width, int height);
    // The size in points of a picture PDF's page: with a paper (both values above 0) the paper
    // turned landscape, else the board page's own size.
    static CSize PicturePageSize(double paperFirstMm, double paperSecondMm, int pageWidth, int pageHeight);
    // The sheet (in pixels) of the paper's proportions that a page picture of that many pixels is
    // placed on, white around it, and where the picture lies on it.
    static CRect PictureOnPaper(CSize picture, CSize paper, CSize& sheet);

    // The fraction of the page size a page picture takes unless the settings say otherwise: the
    // page's own size, which is the board's, as sharp as the screen it was drawn on.
    static constexpr double kDefaultImageFraction = 1.0;
    // Picture size of a page-image export from the two fractions of the page size.
    static CSize ExportImageSize(CSize pageSize, double widthFraction, double heightFraction, bool keepAspect);
    // A setting's fraction: " %lf %c" reading exactly one number; anything else or 0 gives the
    // default fraction.
    static double ParseFraction(const std::u16string& text);

    // Shrinks the rectangle to the largest centred one of that aspect ratio.
    static void FitRectToAspect(CRect& rect, int aspectWidth, int aspectHeight);
};
