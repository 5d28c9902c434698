#pragma once
// CStrokeCoverage: the anti-aliased coverage of a wide line with round caps and round joins
// along a polyline, in device pixels, and its blending onto a 32-bit image.
//
// Qt strokes such a line by offsetting every curve piece and handing the outline to its
// general path filler, which costs far more than the pixels themselves. Here the outline is
// built straight from the polyline, as Qt's stroker shapes it: the left offsets forward, a
// round arc around the outside of every bend and, on the inside, the point where the two
// offset edges cross (else straight from the one's end to the other's start), a round cap,
// the right offsets back, the other cap. It is filled by summing the signed area every
// outline edge covers in each pixel, a pixel's coverage being that sum taken whole where the
// outline overlaps itself (nonzero winding), the way Qt's anti-aliased filler works it out. A
// translucent line is therefore blended once, never darker where its pieces overlap.

#include <QImage>
#include <QPointF>
#include <QRect>

#include <cstdint>
#include <vector>

class CStrokeCoverage {
public:
    // points in device pixels (a pixel's centre at +0.5); only pixels inside clip are worked
    // out. Points that repeat the one before are left out; a single point makes a round dot.
    // A point of NaN parts the line: the runs on either side are outlined apart (each with
    // its caps) and filled together, as one line.
    void Build(const QPointF* points, int count, double halfWidth, const QRect& clip);

    // The pixels that may be covered (empty when none).
    const QRect& Bounds() const { return m_bounds; }
    // Blends the colour (ARGB, not premultiplied) through the coverage onto an image of
    // Format_RGB32 or Format_ARGB32_Premultiplied, as Qt's source-over does; false for other
    // formats. Returns the rectangle of pixels changed through changed (may be null). A line
    // is blended once: the coverage is worked out as it is blended and then given up.
    bool Blend(QImage& image, QRgb colour, QRect* changed);

    // Works row by row without vector instructions: the yardstick the vector rows are held to.
    void SetPlain(bool plain) { m_plain = plain; }

    static bool CanBlendOnto(const QImage& image)
    {
        return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
    }

private:
    // The turn at an inner point: cross and dot product of the directions before and after.
    struct STurn {
        double cross;
        double dot;
        // Where the two pieces' offset edges meet, from the point (times -1 on the right
        // side), and whether both sides take that point alone: a bend too slight for an
        // arc, whose pieces are long enough for their offsets to cross (most bends).
        QPointF miter;
        bool simple;
        // -1 a turn to the right (the left side is outside), 1 to the left, 0 straight on.
        int Side() const;
    };

    // The outline of the line through n points (n >= 2), with the pieces' left normals (times
    // the half width) and the turn at each inner point.
    void AddOutline(const QPointF* points, const QPointF* normal, const STurn* turns, size_t n);
    // Outline pieces, in device pixels.
    // The outline's corners are gathered, then its edges go into the area sums in one pass.
    void MoveTo(QPointF p);
    void LineTo(QPointF p);
    // More room for the outline's corners.
    void GrowOutline();
    void AccumulateOutline();
    // An arc around centre from the pen (at radius from it) turning by sweep radians.
    void ArcAround(QPointF centre, double sweep);
    // The round outside of a bend about centre whose turn has that dot product, from the pen
    // (at offset from centre) up to the last piece.
    void OutsideArc(QPointF centre, QPointF offset, double dot);
    // The pieces of an arc of that sweep.
    int ArcSteps(double sweep) const;
    // The inside of a bend at bend between the pieces from-bend and bend-to, the pen at the
    // start of the first piece's offset edge; ends at the second's.
    void InsideBend(QPointF from, QPointF bend, QPointF to, QPointF offsetIn, QPointF offsetOut);
    // The sums into coverage levels (the mask), clearing them.
    void Resolve();
    // The end of a Build: the sums wait for Blend, or (plain rows) are resolved.
    void Finish();
    // The sums of a line never blended back to zero.
    void ClearSums();
    // The sums resolved and blended in one pass, eight pixels at a time (processors with AVX2).
    void BlendSums(QImage& image, QRgb colour, QRect* changed);

    bool m_plain = false;
    bool m_pendingSums = false; // the sums hold a line not yet resolved
    bool m_resolved = false; // the mask holds a line not yet blended
    double m_arcStep = 1; // the largest turn of one arc piece
    double m_arcStepCos = 0;
    double m_arcRadius = 0; // the half width the arc figures are for
    int m_capSteps = 1; // a cap's pieces, and the cosine and sine of each one's turn
    double m_capCos = 1;
    double m_capSin = 0;
    std::vector<QPointF> m_arcTurns; // cosine and sine of 1, 2, ... arc steps short of pi
    std::vector<QPointF> m_arcHalfTurns; // and of 1/2, 3/2, ... arc steps, as many
    QRect m_bounds;
    std::vector<QPointF> m_points; // the line's points, repeats left out
    std::vector<QPointF> m_along; // unit direction of each piece
    std::vector<QPointF> m_normal; // its left normal times the half width
    std::vector<STurn> m_turns; // at each inner point, from the piece before to the next
    std::vector<double> m_length; // each piece's length
    std::vector<double> m_inverse; // its inverse, then 1 / m_through at each inner point
    std::vector<double> m_through; // at each inner point: 1 + the turn's dot product
    std::vector<QPointF> m_outline; // room for the corners of the outline being built
    QPointF* m_cursor = nullptr; // past the last corner (the pen is the one before)
    std::vector<float> m_area; // (width + 2) per row, zero outside a Build
    std::vector<int> m_touchedFrom; // the cells of each row an outline edge reached
    std::vector<int> m_touchedTo;
    std::vector<uint8_t> m_mask; // Bounds().width() per row
    std::vector<int> m_rowBegin; // first and last covered pixel of each row
    std::vector<int> m_rowEnd;
};
