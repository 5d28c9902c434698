/*
 * Gathers independent helpers for drawing, pictures, file names and combo boxes; they share no
 * state, and the overloads and the point distance only rearrange their input for a sibling.
 */
#include "capture/view/DrawingFunctions.h"

#include "capture/render/DCRotation.h"
#include "platform/gdi/DC.h"
#include "platform/gdiplus/Bitmap.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/StringTable.h"

#include <QImage>
#include <QString>

#include <cstdlib>
#include <string>

// After the shift, logical 0, 0 falls where x, y was, so the caller draws around the origin and
// the figure turns about that point. A null dc is ignored.
void SetDCRotationAt(CDC* dc, int x, int y, int angle, bool mirror)
{
    if (!dc)
        return;
    dc->OffsetWindowOrg(-x, -y);
    SetDCRotation(dc, angle, mirror);
}

int MaxAxisDistance(int a, int b, int c, int d) { return std::max(std::abs(a - b), std::abs(c - d)); }

// Regroups the points by axis: 10, 10 and 13, 5 differ by 3 and 5, which gives 5.
int PointMaxAxisDistance(int x1, int y1, int x2, int y2) { return MaxAxisDistance(x1, x2, y1, y2); }

Gdiplus::Bitmap* LoadPngResource(UINT id, const char16_t* type)
{
    if (!type)
        return nullptr;
    const QString path = QStringLiteral(":/kavro/%1/%2.png").arg(QString::fromUtf16(type)).arg(id);
    // A missing file and one that does not decode both give a null image.
    QImage image(path);
    if (image.isNull())
        return nullptr;
    // Decoded into memory of its own: the bitmap never depends on the resource's bytes.
    return new Gdiplus::Bitmap(image.convertToFormat(QImage::Format_ARGB32), Gdiplus::PixelFormat32bppARGB);
}

CString GetFileNameFromPath(const CString& path)
{
    const std::u16string_view text = path.view();
    const size_t slash = text.find_last_of(u"/\\");
    const std::u16string_view file = slash == std::u16string_view::npos ? text : text.substr(slash + 1);
    // Looks for the dot only after the last slash, so a dot in a folder name does not count.
    // "photo.old.png" splits into "photo.old" and ".png"; the dot counts towards the extension's
    // 255.
    const size_t dot = file.find_last_of(u'.');
    std::u16string_view name = dot == std::u16string_view::npos ? file : file.substr(0, dot);
    std::u16string_view extension = dot == std::u16string_view::npos ? std::u16string_view() : file.substr(dot);
    constexpr size_t kLongest = 255;
    name = name.substr(0, kLongest);
    extension = extension.substr(0, kLongest);
    return CString(std::u16string(name) + std::u16string(extension));
}

void FillComboBoxFromTokens(CComboBox& box, const CString& text, const CString& separators)
{
    box.SetRedraw(FALSE);
    box.ResetContent();
    const std::u16string_view all = text.view();
    const std::u16string_view between = separators.view();
    size_t start = 0;
    while (start < all.size()) {
        // Each character of the separators splits on its own, and empty tokens are skipped:
        // "10;;12" with ";" adds "10" and "12". Without separators the whole text is one item.
        const size_t end = all.find_first_of(between, start);
        const size_t stop = end == std::u16string_view::npos ? all.size() : end;
        if (stop > start)
            box.AddString(CString(all.substr(start, stop - start)));
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
    }
    // Both ways out of the loop lead here, so redrawing is switched on again for an empty text
    // too.
    box.SetRedraw(TRUE);
}

void FillComboBoxFromTokens(CComboBox& box, UINT textId, const CString& separators)
{
    CString text;
    CStringTable::Instance().Load(textId, text);
    FillComboBoxFromTokens(box, text, separators);
}
