#pragma once
// The PDF library the capture program writes its PDF files through: a small C-shaped interface of
// 32-bit handles, implemented over libharu. Every function reports failure through its return
// value (0 is success for status results, a 0 handle is a failure for handle results) and never
// lets an exception or a long jump cross it; PDFGetLastError tells what went wrong. After the first
// error a context refuses further drawing with the same code, so a caller may check only at the
// end of a page.
//
// A context writes one composite document (drawn pages) or one output document (pages made of
// JPEG files). The file appears only when the context is closed successfully: it is written to a
// temporary file beside the target, flushed and renamed over it, so a failed export leaves no half
// file and an existing file is kept until the new one is complete.
//
// Texts are UTF-8. A standard font shows the characters of the Western ANSI code page; a TrueType
// font is embedded with only the glyphs used and shows any character it has.

#include <cstdint>
#include <string>

using PDFHandle = std::uint32_t;

enum : int {
    kPdfOk = 0,
    kPdfErrorNoContext = -1, // the handle names no open context
    kPdfErrorWrongState = -2, // e.g. drawing into an output document
    kPdfErrorBadArgument = -3,
    kPdfErrorWrite = -4, // the file could not be written, flushed or renamed
    kPdfErrorImage = -5, // picture bytes could not be read
    kPdfErrorFont = -6, // font file refused
};

enum : int { kPdfImageJpeg = 1, kPdfImagePng = 2 };

// A new context, 0 when none can be made. The arguments are kept for the call sites' shape.
PDFHandle PDFInitializeContext(int reserved1, int reserved2, int instance);
// Code and text of the first error the context met (0 and empty when none).
int PDFGetLastError(PDFHandle context, std::string* message);

// --- composite document: pages drawn with the path, text and picture operations
PDFHandle PDFOpenCompositeDocument(PDFHandle context, const std::string& pathUtf8);
// Ends the page being drawn (an empty one when nothing was drawn) with this size in points.
int PDFFlushPage(PDFHandle context, float width, float height);
// Writes the file when no error occurred and the context wrote at least one page, then frees the
// context. With discard set (or after an error) nothing is written and an existing file stays.
int PDFCloseAndDestroyContext(PDFHandle context, int discard);
// Page content is deflated unless this is called with 0: each page's content is compressed on
// worker threads as soon as the page ends, while the next pages are drawn.
int PDFSetContentCompression(PDFHandle context, int compress);

int PDFNewpath(PDFHandle context);
int PDFMoveto(PDFHandle context, float x, float y);
int PDFLineto(PDFHandle context, float x, float y);
// A whole open polyline (moveto the first point, lineto each further one): count points as x, y
// pairs. Coordinates are written to a hundredth of a unit, without trailing zeros: whole numbers
// take no decimals.
int PDFPolyline(PDFHandle context, const float* xy, int count);
int PDFCurveto(PDFHandle context, float x1, float y1, float x2, float y2, float x3, float y3);
int PDFRectangle(PDFHandle context, float x, float y, float width, float height);
int PDFClosepath(PDFHandle context);
int PDFStroke(PDFHandle context);
// Fills the current path; keepPath set keeps it for a following PDFStroke.
int PDFFill(PDFHandle context, int keepPath);
// Intersects the clip with the current path and ends the path (nothing painted).
int PDFClip(PDFHandle context, int nonZero);
int PDFSetLineWidth(PDFHandle context, float width);
int PDFSetLineCap(PDFHandle context, int cap); // 0 butt, 1 round
int PDFSetLineJoin(PDFHandle context, int join); // 0 miter, 1 round
// Colours and line styles apply to paths begun afterwards: set them before PDFMoveto.
int PDFSetRGBColor(PDFHandle context, float red, float green, float blue);
int PDFSetRGBFillColor(PDFHandle context, float red, float green, float blue);
int PDFSetRGBStrokeColor(PDFHandle context, float red, float green, float blue);
// Constant alpha of strokes and fills (0..1) until the next PDFGrestore.
int PDFSetOpacity(PDFHandle context, float strokeAlpha, float fillAlpha);
int PDFGsave(PDFHandle context);
int PDFGrestore(PDFHandle context);
int PDFTranslate(PDFHandle context, float x, float y);
int PDFRotate(PDFHandle context, float degreesCounterClockwise);
int PDFScale(PDFHandle context, float sx, float sy);
// Multiplies the current transformation by [a b c d e f] (the PDF "cm" operator).
int PDFConcat(PDFHandle context, float a, float b, float c, float d, float e, float f);

// --- text
// One of the 14 standard fonts by its PDF name ("Helvetica-Bold"); 0 for another name.
PDFHandle PDFFindFont(PDFHandle context, const std::string& name);
// A TrueType font file (.ttf), embedded as a subset of the glyphs shown; 0 when refused.
PDFHandle PDFDefineTrueTypeFont(PDFHandle context, const std::string& filePathUtf8);
int PDFSetFont(PDFHandle context, PDFHandle font, float size);
// Parameter 3 is the leading in points.
int PDFSetNumericTextParameter(PDFHandle context, int parameter, float value);
int PDFSetTextPosition(PDFHandle context, float x, float y);
// Shows a line at the text position; each later PDFMoveTextToNewLine shows one a leading lower.
int PDFShow(PDFHandle context, const std::string& utf8);
int PDFMoveTextToNewLine(PDFHandle context, const std::string& utf8);
// Width of the text in points in the current font and size (0 without a font).
float PDFTextWidth(PDFHandle context, const std::string& utf8);

// --- pictures
// Reads a JPEG or PNG (PNG keeps its alpha) picture; 0 when the bytes are no such picture.
PDFHandle PDFReadImageData(
    PDFHandle context, const void* bytes, std::uint32_t size, int format, int* width, int* height);
// Draws the picture into the rectangle whose lower-left corner is (x, y).
int PDFPlaceImage(PDFHandle context, PDFHandle image, float x, float y, float width, float height);

// --- output document: each page one JPEG file
PDFHandle PDFOpenOutputDocument(PDFHandle context, const std::string& pathUtf8, int flags);
// The JPEG file becomes a page of rectangle (0, 0, right, bottom) points, the picture filling it.
int PDFAddImageAsPageNoCompress(PDFHandle context, PDFHandle document, const std::string& jpegPathUtf8, int pixelHeight,
    int pixelWidth, int bitsPerChannel, int reserved1, const int pageRect[4], int reserved2, int reserved3,
    int reserved4);
int PDFCloseOutputDocument(PDFHandle context, PDFHandle document);
int PDFDestroyContext(PDFHandle context, int reserved);
