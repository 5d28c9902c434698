#pragma once
// Captures the rich-edit control's layout of its text, character by
// character, into a RenderedStr: lines as the control broke them, runs of one
// format, positions as the control placed them. Format heights are multiplied
// by sizeFactor / positionDivisor and positions divided by positionDivisor
// (truncated), so a control working at device resolution gives page units.

#include "platform/richtext/RichEditFormats.h"

#include <memory>
#include <string_view>

class CRichEditCtrl;
class RenderedStr;
namespace Gdiplus {
class Font;
class Graphics;
}

void LayoutRichText(CRichEditCtrl* edit, RenderedStr* target, double sizeFactor, double positionDivisor);
// The same for text holding right-to-left characters; LayoutRichText calls it.
void LayoutRichTextRightToLeft(CRichEditCtrl* edit, RenderedStr* target, double sizeFactor, double positionDivisor);

// A font for a run's format at the resolution and page scale, and its ascent in
// the font's units.
std::unique_ptr<Gdiplus::Font> CreateRunFont(
    Gdiplus::Graphics& graphics, const CHARFORMATW& format, float dpiY, float pageScale, float* ascent);

// Hebrew, Arabic and the other scripts written right to left.
bool IsRightToLeftChar(char16_t ch);
bool ContainsRightToLeftText(std::u16string_view text);
