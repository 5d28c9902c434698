#pragma once
// Small drawing and text helpers shared across the capture program: rotation of a device
// context about a point, the larger-axis distance of handle hit tests, the loader of the
// program's PNG pictures, the file name of a path and filling a combo box from a list.

#include "platform/base/String.h"
#include "platform/base/WinTypes.h"

class CComboBox;
class CDC;

namespace Gdiplus {
class Bitmap;
}

// The resource type of plain bitmaps; any other type names a PNG picture of that type.
inline constexpr const char16_t* kBitmapResourceType = u"BITMAP";

// Moves the window origin by (-x, -y), then turns later drawing by angle hundredths of a degree.
void SetDCRotationAt(CDC* dc, int x, int y, int angle, bool mirror);
// The larger of |a - b| and |c - d|.
int MaxAxisDistance(int a, int b, int c, int d);
int PointMaxAxisDistance(int x1, int y1, int x2, int y2);
// The picture with that id and type from the program's resources (":/kavro/<type>/<id>.png"),
// decoded into memory of its own; null when it is missing or does not decode. The caller owns it.
Gdiplus::Bitmap* LoadPngResource(UINT id, const char16_t* type);
// The file name with its extension, without the folder ('/' or '\' separated); name and
// extension are kept to 255 characters each.
CString GetFileNameFromPath(const CString& path);
// Empties the list and adds each token of the text between separators, in order. textId
// takes the text from the string table.
void FillComboBoxFromTokens(CComboBox& box, const CString& text, const CString& separators);
void FillComboBoxFromTokens(CComboBox& box, UINT textId, const CString& separators);
