#include "platform/gdi/StrokeCoverage.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)                                                    \
    && (defined(__AVX2__) || (!defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)))
#include <immintrin.h>
#define KAVRO_AVX2 1
#endif

// The outline's edges and the rows are compiled twice, for processors with AVX2 and for the
// rest, and the loader picks the one that runs here: the three-operand instructions save
// a sixth of the instructions and some of the mispredicted branches. AVX2 brings no fused
// multiply-add, so the arithmetic and the pixels stay the same. Sanitizer builds take the
// plain code (their runtimes start after the loader's choosing), except one built for AVX2
// (-mavx2), which runs the AVX2 path directly with no choosing.
#if defined(KAVRO_AVX2) && !defined(__AVX2__)
#define KAVRO_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define KAVRO_AVX2_CLONES
#endif

namespace {

// How far the arcs of caps and joins may stray inside the true circle (device pixels): a
// quarter pixel, as the curves' own flatness was; a tenth took a twentieth more of a page's
// drawing in the wide lines' caps.
constexpr double kArcFlatness = 0.25;
constexpr double kPi = 3.14159265358979323846;
// The least width across an edge's rise is worked out for: an upright edge's rise stays
// finite, so that its part in a second pixel (none) takes no height.
[[maybe_unused]] constexpr double kLeastWidth = 1e-200;

// Qt's multiplication of the four channels of a packed pixel by a / 255.
inline uint32_t ByteMul(uint32_t x, uint32_t a)
{
    uint32_t t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

// Floor and ceiling of values known not to be negative, without the library's general case.
inline int FloorOf(double value) { return static_cast<int>(value); }
inline int CeilOf(double value)
{
    const int whole = static_cast<int>(value);
    return whole + (value > whole ? 1 : 0);
}

// first ? a : b, by bits rather than by a branch.
inline double Pick(bool first, double a, double b)
{
    uint64_t ba, bb;
    std::memcpy(&ba, &a, sizeof ba);
    std::memcpy(&bb, &b, sizeof bb);
    const uint64_t mask = uint64_t(0) - static_cast<uint64_t>(first);
    const uint64_t picked = (ba & mask) | (bb & ~mask);
    double result;
    std::memcpy(&result, &picked, sizeof result);
    return result;
}

// One row's running sum of the area cells from..end (cleared as they are read) into coverage
// levels; first and last get the outermost covered cells. Returns the sum after end.
[[gnu::always_inline]] inline float ResolveRowPlain(
    float* area, uint8_t* mask, int from, int end, int& first, int& last, float sum)
{
    for (int x = from; x <= end; ++x) {
        sum += area[x];
        area[x] = 0;
        // Where the outline overlaps itself the winding passes one: covered whole.
        const float covered = std::min(1.0f, std::fabs(sum));
        const auto level = static_cast<uint8_t>(covered * 255.0f + 0.5f);
        mask[x] = level;
        // Picked rather than branched on: a row's edges come at random places.
        first = level ? std::min(first, x) : first;
        last = level ? x : last;
    }
    return sum;
}

// The pixels from..to of a row: the colour (premultiplied) through each coverage level over
// what is there, as Qt's source-over does.
[[gnu::always_inline]] inline void BlendRowPlain(
    uint32_t* pixels, const uint8_t* mask, int from, int to, uint32_t premultiplied)
{
    for (int x = from; x <= to; ++x) {
        const uint32_t c = mask[x];
        if (c == 0)
            continue;
        const uint32_t source = c == 255 ? premultiplied : ByteMul(premultiplied, c);
        const uint32_t alpha = source >> 24;
        pixels[x] = alpha == 255 ? source : source + ByteMul(pixels[x], 255 - alpha);
    }
}

#if defined(__SSE2__)

// Four cells at a time: the running sum within each four is taken in two shifted additions,
// then the sum before them added. The order of additions differs from the plain loop, so a
// level may differ from its by one where a sum falls on a rounding edge.
[[gnu::always_inline]] inline float ResolveRow(
    float* area, uint8_t* mask, int from, int end, int& first, int& last, float sum)
{
    int x = from;
    __m128 carry = _mm_set1_ps(sum);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 zero = _mm_setzero_ps();
    int firstFour = -1;
    int lastFour = -1;
    for (; x + 3 <= end; x += 4) {
        __m128 v = _mm_loadu_ps(area + x);
        _mm_storeu_ps(area + x, zero);
        v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)));
        v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8)));
        v = _mm_add_ps(v, carry);
        carry = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128 covered = _mm_min_ps(one, _mm_andnot_ps(signBit, v));
        const __m128i levels = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(covered, scale), half));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(levels, levels), _mm_setzero_si128());
        const uint32_t four = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
        std::memcpy(mask + x, &four, 4);
        // The row's first and last covered pixels, worked out from their blocks after the loop.
        firstFour = four && firstFour < 0 ? x : firstFour;
        lastFour = four ? x : lastFour;
    }
    if (firstFour >= 0) {
        uint32_t four;
        std::memcpy(&four, mask + firstFour, 4);
        first = std::min(first, firstFour + (__builtin_ctz(four) >> 3));
        std::memcpy(&four, mask + lastFour, 4);
        last = lastFour + ((31 - __builtin_clz(four)) >> 3);
    }
    return ResolveRowPlain(area, mask, x, end, first, last, _mm_cvtss_f32(carry));
}

// Four pixels at a time in 16-bit channels; the same arithmetic as the plain loop, so the same
// pixels come out.
[[gnu::always_inline]] inline void BlendRow(
    uint32_t* pixels, const uint8_t* mask, int from, int to, uint32_t premultiplied)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(0x80);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(premultiplied)), zero);
    // x * a / 255 in each 16-bit channel, as ByteMul does it.
    const auto multiply = [round](__m128i x, __m128i a) {
        const __m128i t = _mm_mullo_epi16(x, a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), round), 8);
    };
    // The coverage of two pixels spread over their four channels each.
    const auto spread = [zero](uint32_t twoLevels) {
        const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(twoLevels)), zero);
        const __m128i lanes = _mm_unpacklo_epi16(c, c); // c0 c0 c1 c1
        return _mm_unpacklo_epi32(lanes, lanes); // c0 c0 c0 c0 c1 c1 c1 c1
    };
    // Four pixels covered whole (inside a line, most of its pixels) take the colour itself: an
    // opaque one replaces them, a translucent one needs no product of colour and coverage.
    const bool opaque = premultiplied >> 24 == 255;
    const __m128i solid = _mm_set1_epi32(static_cast<int>(premultiplied));
    const __m128i solidUnder = _mm_set1_epi16(static_cast<short>(255 - (premultiplied >> 24)));
    int x = from;
    for (; x + 3 <= to; x += 4) {
        uint32_t four;
        std::memcpy(&four, mask + x, 4);
        if (four == 0)
            continue;
        if (four == 0xFFFFFFFFu) {
            if (opaque) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + x), solid);
                continue;
            }
            const __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
            const __m128i low = _mm_add_epi16(colour, multiply(_mm_unpacklo_epi8(destination, zero), solidUnder));
            const __m128i high = _mm_add_epi16(colour, multiply(_mm_unpackhi_epi8(destination, zero), solidUnder));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + x), _mm_packus_epi16(low, high));
            continue;
        }
        const __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
        __m128i result[2];
        for (int half = 0; half < 2; ++half) {
            const __m128i source = multiply(colour, spread(half == 0 ? four & 0xFFFF : four >> 16));
            // 255 minus each pixel's source alpha, over its four channels.
            __m128i alpha = _mm_shufflelo_epi16(source, _MM_SHUFFLE(3, 3, 3, 3));
            alpha = _mm_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128i under
                = half == 0 ? _mm_unpacklo_epi8(destination, zero) : _mm_unpackhi_epi8(destination, zero);
            result[half] = _mm_add_epi16(source, multiply(under, _mm_sub_epi16(full, alpha)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + x), _mm_packus_epi16(result[0], result[1]));
    }
    BlendRowPlain(pixels, mask, x, to, premultiplied);
}

#if defined(KAVRO_AVX2)

// Eight pixels at a time, for processors with AVX2 (asked once): the same arithmetic as the
// rows of four, so the same pixels. The two halves of a 256-bit register work apart, so the
// channels of pixels 0, 1, 4, 5 and of 2, 3, 6, 7 go together, and so do their coverages.
// x * a / 255 in each 16-bit channel, as ByteMul does it.
[[gnu::target("avx2")]] [[gnu::always_inline]] inline __m256i MultiplyWide(__m256i x, __m256i a)
{
    const __m256i t = _mm256_mullo_epi16(x, a);
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)), 8);
}

[[gnu::target("avx2")]] [[gnu::noinline]] void BlendRowWide(
    uint32_t* pixels, const uint8_t* mask, int from, int to, uint32_t premultiplied)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i colour = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(premultiplied)), zero);
    const bool opaque = premultiplied >> 24 == 255;
    const __m256i solid = _mm256_set1_epi32(static_cast<int>(premultiplied));
    const __m256i solidUnder = _mm256_set1_epi16(static_cast<short>(255 - (premultiplied >> 24)));
    int x = from;
    for (; x + 7 <= to; x += 8) {
        uint64_t eight;
        std::memcpy(&eight, mask + x, 8);
        if (eight == 0)
            continue;
        auto* block = reinterpret_cast<__m256i*>(pixels + x);
        if (eight == ~uint64_t(0)) {
            if (opaque) {
                _mm256_storeu_si256(block, solid);
                continue;
            }
            const __m256i destination = _mm256_loadu_si256(block);
            const __m256i low
                = _mm256_add_epi16(colour, MultiplyWide(_mm256_unpacklo_epi8(destination, zero), solidUnder));
            const __m256i high
                = _mm256_add_epi16(colour, MultiplyWide(_mm256_unpackhi_epi8(destination, zero), solidUnder));
            _mm256_storeu_si256(block, _mm256_packus_epi16(low, high));
            continue;
        }
        const __m256i destination = _mm256_loadu_si256(block);
        // Each pixel's coverage in all four of its bytes, laid out as the pixels are.
        const __m256i levels = _mm256_mullo_epi32(
            _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(eight))), _mm256_set1_epi32(0x01010101));
        __m256i result[2];
        for (int half = 0; half < 2; ++half) {
            const __m256i coverage
                = half == 0 ? _mm256_unpacklo_epi8(levels, zero) : _mm256_unpackhi_epi8(levels, zero);
            const __m256i source = MultiplyWide(colour, coverage);
            __m256i alpha = _mm256_shufflelo_epi16(source, _MM_SHUFFLE(3, 3, 3, 3));
            alpha = _mm256_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
            const __m256i under
                = half == 0 ? _mm256_unpacklo_epi8(destination, zero) : _mm256_unpackhi_epi8(destination, zero);
            result[half] = _mm256_add_epi16(source, MultiplyWide(under, _mm256_sub_epi16(full, alpha)));
        }
        _mm256_storeu_si256(block, _mm256_packus_epi16(result[0], result[1]));
    }
    if (x <= to)
        BlendRow(pixels, mask, x, to, premultiplied);
}

bool HasAvx2()
{
    static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return wide;
}

#endif

#if defined(KAVRO_AVX2)

// For each factor a, a multiplier m with (x * m + 0x4000) >> 15 equal to ByteMul's x * a / 255
// for every x of 0 .. 255 (one rounding multiplication of 16-bit lanes instead of five
// operations), or -1 for the few factors that have none.
constexpr std::array<int16_t, 256> RoundingMultipliers()
{
    std::array<int16_t, 256> multipliers {};
    for (int a = 0; a < 256; ++a) {
        multipliers[static_cast<size_t>(a)] = -1;
        for (int m = std::max(0, 257 * a / 2 - 4); m <= std::min(32767, 257 * a / 2 + 2); ++m) {
            bool equal = true;
            for (int x = 0; x < 256 && equal; ++x) {
                const int t = x * a;
                equal = ((x * m + 0x4000) >> 15) == ((t + (t >> 8) + 0x80) >> 8);
            }
            if (equal) {
                multipliers[static_cast<size_t>(a)] = static_cast<int16_t>(m);
                break;
            }
        }
    }
    return multipliers;
}
constexpr std::array<int16_t, 256> kRoundingMultipliers = RoundingMultipliers();

// Where the fused rows blend: the image's rows, the cells' span kept and the colour.
struct SBlendTarget {
    uchar* bits;
    qsizetype bytesPerLine;
    int left; // the bounds' first column and row in the image
    int top;
    int drawFrom; // the cells (columns less left) that may change, within the image
    int drawTo;
    uint32_t premultiplied;
    // The colour's four channels, and 255 less its alpha, as rounding multipliers (each of the
    // colour's channels in its word of a pixel), where all have one.
    bool scaleColour;
    bool scaleUnder;
    __m256i colourMultipliers;
    __m256i underMultiplier;
};

[[gnu::target("avx2")]] inline void SetMultipliers(SBlendTarget& target)
{
    const uint32_t c = target.premultiplied;
    const int16_t b = kRoundingMultipliers[c & 0xFF];
    const int16_t g = kRoundingMultipliers[(c >> 8) & 0xFF];
    const int16_t r = kRoundingMultipliers[(c >> 16) & 0xFF];
    const int16_t a = kRoundingMultipliers[c >> 24];
    const int16_t under = kRoundingMultipliers[255 - (c >> 24)];
    target.scaleColour = b >= 0 && g >= 0 && r >= 0 && a >= 0;
    target.scaleUnder = under >= 0;
    target.colourMultipliers = _mm256_setr_epi16(b, g, r, a, b, g, r, a, b, g, r, a, b, g, r, a);
    target.underMultiplier = _mm256_set1_epi16(under);
}

// Eight pixels of a row through their coverage levels (0 .. 255, one a 32-bit lane), only
// those whose lane in write is set: as BlendRowWide works them out, so the same pixels.
// Opaque is the colour's alpha being whole, known for the line.
template <bool Opaque>
[[gnu::target("avx2")]] [[gnu::always_inline]] inline void BlendEight(
    uint32_t* pixels, __m256i levels, __m256i write, bool whole, const SBlendTarget& target)
{
    const uint32_t premultiplied = target.premultiplied;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i colour = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(premultiplied)), zero);
    constexpr bool opaque = Opaque;
    const bool covered
        = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(levels, _mm256_set1_epi32(255)))) == 0xFF;
    // An opaque colour over eight pixels covered whole replaces them: what is there is not read.
    if (covered && opaque) {
        const __m256i solid = _mm256_set1_epi32(static_cast<int>(premultiplied));
        if (whole)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), solid);
        else
            _mm256_maskstore_epi32(reinterpret_cast<int*>(pixels), write, solid);
        return;
    }
    const __m256i destination = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels))
                                      : _mm256_maskload_epi32(reinterpret_cast<const int*>(pixels), write);
    __m256i blended;
    if (covered) {
        const __m256i solidUnder = _mm256_set1_epi16(static_cast<short>(255 - (premultiplied >> 24)));
        const __m256i lowUnder = _mm256_unpacklo_epi8(destination, zero);
        const __m256i highUnder = _mm256_unpackhi_epi8(destination, zero);
        const __m256i low = _mm256_add_epi16(colour,
            target.scaleUnder ? _mm256_mulhrs_epi16(lowUnder, target.underMultiplier)
                              : MultiplyWide(lowUnder, solidUnder));
        const __m256i high = _mm256_add_epi16(colour,
            target.scaleUnder ? _mm256_mulhrs_epi16(highUnder, target.underMultiplier)
                              : MultiplyWide(highUnder, solidUnder));
        blended = _mm256_packus_epi16(low, high);
    } else {
        // Each pixel's coverage in all four of its bytes, laid out as the pixels are.
        const __m256i spread = _mm256_shuffle_epi8(levels,
            _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12,
                12, 12, 12));
        // An opaque colour's alpha through a coverage is the coverage itself (255 c / 255
        // rounds to c), so what shows through is 255 less it, taken from the levels at once.
        const __m256i spreadUnder = _mm256_xor_si256(spread, _mm256_set1_epi8(-1));
        // Each pixel's alpha word (the fourth) over its four channels.
        const __m256i alphaWords = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7,
            6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
        __m256i result[2];
        for (int half = 0; half < 2; ++half) {
            const __m256i coverage
                = half == 0 ? _mm256_unpacklo_epi8(spread, zero) : _mm256_unpackhi_epi8(spread, zero);
            const __m256i source = target.scaleColour ? _mm256_mulhrs_epi16(coverage, target.colourMultipliers)
                                                      : MultiplyWide(colour, coverage);
            const __m256i through = opaque
                ? (half == 0 ? _mm256_unpacklo_epi8(spreadUnder, zero) : _mm256_unpackhi_epi8(spreadUnder, zero))
                : _mm256_sub_epi16(full, _mm256_shuffle_epi8(source, alphaWords));
            const __m256i under
                = half == 0 ? _mm256_unpacklo_epi8(destination, zero) : _mm256_unpackhi_epi8(destination, zero);
            result[half] = _mm256_add_epi16(source, MultiplyWide(under, through));
        }
        blended = _mm256_packus_epi16(result[0], result[1]);
    }
    if (whole)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), blended);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(pixels), write, blended);
}

// One row's cells from .. to: their running sum into coverage levels, blended at once, the
// cells cleared for the next line. Eight cells at a time; the order of additions differs from
// the plain rows', so a level may differ from theirs by one where a sum falls on a rounding
// edge. pixels is the row's pixel of cell 0; first and last get the outermost cells changed.
template <bool Opaque>
[[gnu::target("avx2")]] [[gnu::always_inline]] inline void ResolveAndBlendRow(
    float* area, int from, int to, int width, uint32_t* pixels, const SBlendTarget& target, int& first, int& last)
{
    const int end = std::min(to, width - 1);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 scale = _mm256_set1_ps(255.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const int drawFrom = target.drawFrom;
    const int drawTo = std::min(target.drawTo, end);
    // Cells past the last an edge reached hold zero up to the row's end, and are read and
    // cleared eight at a time, without a mask; where the row goes on right of the bounds they
    // hold the sums of the edges cut there, left out.
    const int wholeCellsTo = to <= end ? width + 1 : end;
    __m256 carry = _mm256_setzero_ps();
    int lastEight = 0;
    int lastChanging = 0;
    for (int x = from; x <= end; x += 8) {
        const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(x), lanes);
        // Cells past the row's last (the next row's, or nothing) count as none.
        const bool wholeCells = x + 7 <= wholeCellsTo;
        const __m256i inRow = _mm256_cmpgt_epi32(_mm256_set1_epi32(end + 1), index);
        __m256 v = wholeCells ? _mm256_loadu_ps(area + x) : _mm256_maskload_ps(area + x, inRow);
        if (wholeCells)
            _mm256_storeu_ps(area + x, _mm256_setzero_ps());
        else
            _mm256_maskstore_ps(area + x, inRow, _mm256_setzero_ps());
        // The running sum: within each half in two shifted additions, then the low half's
        // total into the high half, then the sum before the eight. The sum after them is that
        // sum plus the eight's total (the same addition as in the last lane), so that the
        // next eight wait for one addition rather than for it and two shuffles.
        v = _mm256_add_ps(v, _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(v), 4)));
        v = _mm256_add_ps(v, _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(v), 8)));
        const __m256 lowTotal = _mm256_permute2f128_ps(v, v, 0x08);
        v = _mm256_add_ps(v, _mm256_shuffle_ps(lowTotal, lowTotal, 0xFF));
        __m256 total = _mm256_shuffle_ps(v, v, 0xFF);
        total = _mm256_permute2f128_ps(total, total, 0x11);
        v = _mm256_add_ps(v, carry);
        carry = _mm256_add_ps(carry, total);
        // Where the outline overlaps itself the winding passes one: covered whole.
        const __m256 covered = _mm256_min_ps(one, _mm256_andnot_ps(signBit, v));
        const __m256i levels = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(covered, scale), half));
        const int none = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(levels, _mm256_setzero_si256())));
        if (none == 0xFF)
            continue;
        // Eight pixels of the image are blended whole, without masks, also past the row's last
        // cell when the sum there (the last lane's) leaves them uncovered: a level of none
        // leaves a pixel as it is.
        const bool whole = x >= drawFrom && x + 7 <= target.drawTo && (x + 7 <= end || (none & 0x80));
        const __m256i write = whole ? _mm256_set1_epi32(-1)
                                    : _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(drawFrom), index),
                                        _mm256_cmpgt_epi32(_mm256_set1_epi32(drawTo + 1), index));
        const int changing = ~none & _mm256_movemask_ps(_mm256_castsi256_ps(write));
        if (!changing)
            continue;
        BlendEight<Opaque>(pixels + x, levels, write, whole, target);
        if (first == INT_MAX)
            first = x + __builtin_ctz(static_cast<unsigned>(changing));
        lastEight = x;
        lastChanging = changing;
    }
    if (lastChanging)
        last = lastEight + 31 - __builtin_clz(static_cast<unsigned>(lastChanging));
    // The cells past the bounds' last column, which no pixel shows.
    for (int x = std::max(from, end + 1); x <= to; ++x)
        area[x] = 0;
    // An outline that goes on right of the bounds leaves the rest of the row covered.
    const int rest = static_cast<int>(std::min(1.0f, std::fabs(_mm256_cvtss_f32(carry))) * 255.0f + 0.5f);
    const int restTo = std::min(target.drawTo, width - 1);
    if (!rest)
        return;
    for (int x = std::max(end + 1, target.drawFrom); x <= restTo; x += 8) {
        const __m256i write
            = _mm256_cmpgt_epi32(_mm256_set1_epi32(restTo + 1), _mm256_add_epi32(_mm256_set1_epi32(x), lanes));
        BlendEight<Opaque>(pixels + x, _mm256_set1_epi32(rest), write, x + 7 <= restTo, target);
        first = std::min(first, x);
        last = std::max(last, std::min(x + 7, restTo));
    }
}

#endif

#else

[[gnu::always_inline]] inline float ResolveRow(
    float* area, uint8_t* mask, int from, int end, int& first, int& last, float sum)
{
    return ResolveRowPlain(area, mask, from, end, first, last, sum);
}

[[gnu::always_inline]] inline void BlendRow(
    uint32_t* pixels, const uint8_t* mask, int from, int to, uint32_t premultiplied)
{
    BlendRowPlain(pixels, mask, from, to, premultiplied);
}

#endif

// Where an edge's row runs from xa to xb across whole pixels ia .. ib - 1: the share s a pixel
// gets per unit of height, how far into its first pixel it starts (fa), and the areas right of
// it in the first and the last pixel.
struct SEndAreas {
    double s;
    double fa;
    double a0;
    double am;
};

[[gnu::always_inline]] inline SEndAreas EndAreas(double xa, double xb, double xaFloor, int ib)
{
    const double xbCeil = ib;
    const double s = 1 / (xb - xa);
    const double fa = xa - xaFloor;
    const double fb = xb - xbCeil + 1;
    return { s, fa, 0.5 * s * (1 - fa) * (1 - fa), 0.5 * s * fb * fb };
}

// One row of an edge across three pixels or more, from xa to xb (xa <= xb, whole pixels ia ..
// ib - 1), covering d of the row's height (signed by the edge's direction).
[[gnu::noinline, maybe_unused]] void AddAcross(float* row, double xa, double xb, int ia, int ib, double d)
{
    const auto [s, fa, a0, am] = EndAreas(xa, xb, ia, ib);
    row[ia] += static_cast<float>(d * a0);
    const double a1 = s * (1.5 - fa);
    row[ia + 1] += static_cast<float>(d * (a1 - a0));
    for (int i = ia + 2; i < ib - 1; ++i)
        row[i] += static_cast<float>(d * s);
    const double a2 = a1 + (ib - ia - 3) * s;
    row[ib - 1] += static_cast<float>(d * (1 - a2 - am));
    row[ib] += static_cast<float>(d * am);
}

// Where the outline's edges go: the area sums of the bounds, as AccumulateOutline holds them
// (in locals, which the stores into the sums cannot change, unlike the members).
struct SSums {
    float* area;
    int* touchedFrom;
    int* touchedTo;
    size_t stride; // cells a row
    double width;
    int height;
};

// One row of an edge, from x to next across it, covering d of the row's height (signed by the
// edge's direction).
[[gnu::always_inline]] inline void AddToRow(const SSums& sums, float* row, int y, double x, double next, double d)
{
    int* touchedFrom = sums.touchedFrom;
    int* touchedTo = sums.touchedTo;
    const double xa = std::min(x, next);
    const double xb = std::max(x, next);
    const int ia = FloorOf(xa);
    const double xaFloor = ia;
    // Past the pixel xb lies in (a whole xb counts as lying in the pixel it starts, which
    // gains nothing): a conversion less than a ceiling.
    const int ib = FloorOf(xb) + 1;
    touchedFrom[y] = std::min(touchedFrom[y], ia);
    touchedTo[y] = std::max(touchedTo[y], ib);
#if defined(__SSE2__)
    if (ib <= ia + 2) {
        // Within one pixel or across two, at random among an outline's edges: both sets
        // of areas are worked out and the one that applies is picked, the cells the edge
        // does not reach gaining zero (which changes no sum). That costs less than the
        // branch a processor would guess wrong. The cells are added to one by one: a
        // block of them would overlap the block the edge before stored at another
        // offset, and wait for that store to leave the processor.
        const double middle = 0.5 * (x + next) - xaFloor;
        const auto [s, fa, a0, am] = EndAreas(xa, xb, xaFloor, ib);
        const __m128 one = _mm_cvtpd_ps(_mm_set_pd(d * middle, d - d * middle));
        const __m128 two
            = _mm_movelh_ps(_mm_cvtpd_ps(_mm_set_pd(d * (1 - a0 - am), d * a0)), _mm_cvtpd_ps(_mm_set_pd(0.0, d * am)));
        const __m128 pick = _mm_castsi128_ps(_mm_set1_epi32(-static_cast<int>(ib <= ia + 1)));
        alignas(16) float add[4];
        _mm_store_ps(add, _mm_or_ps(_mm_and_ps(pick, one), _mm_andnot_ps(pick, two)));
        row[ia] += add[0];
        row[ia + 1] += add[1];
        row[ia + 2] += add[2];
        return;
    }
#endif
    if (ib <= ia + 1) {
        // Within one pixel: the part right of the edge's middle is covered.
        const double middle = 0.5 * (x + next) - xaFloor;
        row[ia] += static_cast<float>(d - d * middle);
        row[ia + 1] += static_cast<float>(d * middle);
    } else {
        const auto [s, fa, a0, am] = EndAreas(xa, xb, xaFloor, ib);
        row[ia] += static_cast<float>(d * a0);
        if (ib == ia + 2) {
            row[ia + 1] += static_cast<float>(d * (1 - a0 - am));
        } else {
            const double a1 = s * (1.5 - fa);
            row[ia + 1] += static_cast<float>(d * (a1 - a0));
            for (int i = ia + 2; i < ib - 1; ++i)
                row[i] += static_cast<float>(d * s);
            const double a2 = a1 + (ib - ia - 3) * s;
            row[ib - 1] += static_cast<float>(d * (1 - a2 - am));
        }
        row[ib] += static_cast<float>(d * am);
    }
}

// What AccumulateInside(0, ya, 0, yb) adds, without its steps across the row: all of each row's
// share lands in the first cell (the second gains a zero, which changes no sum).
[[gnu::always_inline]] inline void AccumulateLeftSide(const SSums& sums, double ya, double yb)
{
    if (ya == yb)
        return;
    const double direction = ya > yb ? -1.0 : 1.0;
    const double top = std::min(ya, yb);
    const double bottom = std::max(ya, yb);
    const size_t stride = sums.stride;
    const int firstRow = FloorOf(top);
    const int endRow = std::min(sums.height, CeilOf(bottom));
    int* touchedFrom = sums.touchedFrom;
    int* touchedTo = sums.touchedTo;
    float* row = sums.area + static_cast<size_t>(firstRow) * stride;
    double rowTop = firstRow;
    for (int y = firstRow; y < endRow; ++y, rowTop += 1, row += stride) {
        const double dy = std::min(rowTop + 1, bottom) - std::max(rowTop, top);
        row[0] += static_cast<float>(dy * direction);
        touchedFrom[y] = std::min(touchedFrom[y], 0);
        touchedTo[y] = std::max(touchedTo[y], 1);
    }
}

[[gnu::always_inline]] inline void AccumulateInside(const SSums& sums, double x0, double y0, double x1, double y1)
{
    if (y0 == y1)
        return;
    // Edges run up and down at random: turned downwards by picking bits, not by a branch the
    // processor would guess wrong half the time.
    const bool up = y0 > y1;
    const double direction = Pick(up, -1.0, 1.0);
    const double xTop = Pick(up, x1, x0);
    x1 = Pick(up, x0, x1);
    x0 = xTop;
    const double top = std::min(y0, y1);
    y1 = std::max(y0, y1);
    y0 = top;
    const double width = sums.width;
    const size_t stride = static_cast<size_t>(width) + 2;
    const double slope = (x1 - x0) / (y1 - y0);
    const double right = width;
    const int firstRow = FloorOf(y0);
    const int endRow = std::min(sums.height, CeilOf(y1));
    auto rows = [&](auto clamped) __attribute__((always_inline))
    {
        double x = x0;
        float* row = sums.area + static_cast<size_t>(firstRow) * stride;
        double rowTop = firstRow; // y, counted without a conversion a row
        for (int y = firstRow; y < endRow; ++y, rowTop += 1, row += stride) {
            // Rows between the first and the last are crossed whole: 1 exactly, without a branch.
            const double dy = std::min(rowTop + 1, y1) - std::max(rowTop, y0);
            const double moved = x + slope * dy;
            const double next = clamped ? std::clamp(moved, 0.0, right) : moved;
            const double d = dy * direction;
            AddToRow(sums, row, y, x, next, d);
            x = next;
        }
    };
    // Away from the bounds' sides the steps stay between the edge's ends (their rounding errs
    // by far less than the margin), where clamping them changes nothing: the step of each row,
    // which waits for the row before, is then an addition alone.
    constexpr double kClampMargin = 1.0 / 1024;
    if (std::min(x0, x1) > kClampMargin && std::max(x0, x1) < right - kClampMargin)
        rows(std::false_type());
    else
        rows(std::true_type());
}

// An edge that leaves the bounds and reaches into their rows, a few of a line: cut to them.
KAVRO_AVX2_CLONES [[gnu::noinline]] void AccumulateCut(const SSums& sums, double x0, double y0, double x1, double y1)
{
    const double width = sums.width;
    const double height = sums.height;
    // Only the rows of the bounds count.
    const double tTop = (0 - y0) / (y1 - y0);
    const double tBottom = (height - y0) / (y1 - y0);
    const double from = std::max(0.0, std::min(tTop, tBottom));
    const double to = std::min(1.0, std::max(tTop, tBottom));
    if (!(from < to))
        return;
    // Left of the bounds an edge still covers every pixel of its rows to its right: it counts
    // as running down the left side. Right of them it covers nothing that is kept.
    if (std::max(x0, x1) <= 0) {
        // Wholly left (where a line crosses a tile's left border, a third of the edges cut):
        // no cut at a side falls within it, and it runs down the left side from end to end.
        AccumulateLeftSide(sums, y0 + (y1 - y0) * from, y0 + (y1 - y0) * to);
        return;
    }
    double cuts[4] = { from, to, from, from };
    int cutCount = 2;
    if (x1 != x0) {
        for (const double at : { 0.0, width }) {
            const double t = (at - x0) / (x1 - x0);
            if (t > from && t < to)
                cuts[cutCount++] = t;
        }
    }
    for (int i = 1; i < cutCount; ++i)
        for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j)
            std::swap(cuts[j], cuts[j - 1]);
    for (int k = 0; k + 1 < cutCount; ++k) {
        const double ta = cuts[k];
        const double tb = cuts[k + 1];
        if (!(ta < tb))
            continue;
        const double xa = x0 + (x1 - x0) * ta;
        const double xb = x0 + (x1 - x0) * tb;
        const double ya = y0 + (y1 - y0) * ta;
        const double yb = y0 + (y1 - y0) * tb;
        const double middle = (xa + xb) / 2;
        if (middle >= width)
            continue;
        const bool left = middle <= 0;
        AccumulateInside(
            sums, left ? 0.0 : std::clamp(xa, 0.0, width), ya, left ? 0.0 : std::clamp(xb, 0.0, width), yb);
    }
}

[[gnu::always_inline]] inline void AccumulateEdge(const SSums& sums, double x0, double y0, double x1, double y1)
{
    if (y0 == y1)
        return;
    const double width = sums.width;
    const double height = sums.height;
    if (std::min(x0, x1) >= 0 && std::max(x0, x1) <= width && std::min(y0, y1) >= 0 && std::max(y0, y1) <= height) {
        // Most edges of a flattened curve's outline stay within one row: taken without the
        // setting up of a walk down the rows.
        const int row = FloorOf(y0);
        if (row == FloorOf(y1)) {
            AddToRow(sums, sums.area + static_cast<size_t>(row) * sums.stride, row, x0, x1, y1 - y0);
            return;
        }
        AccumulateInside(sums, x0, y0, x1, y1);
        return;
    }
    // Wholly above, below or right of the bounds (a tile's neighbours' part of a line): it
    // changes no pixel in them, and is passed here without the call.
    if (std::max(y0, y1) <= 0 || std::min(y0, y1) >= height || std::min(x0, x1) >= width)
        return;
    AccumulateCut(sums, x0, y0, x1, y1);
}

#if defined(KAVRO_AVX2)

// What one row of an edge adds to its cells, for eight rows at once (of one edge or of
// several): the row's part of the edge from its top (at across), kept within the bounds,
// which rounding may leave by a hair. Single precision: the figures are in the bounds'
// coordinates (a few thousand pixels at most), where a float errs by less than a ten-
// thousandth of a pixel, far below a level of coverage.
struct SRowGains {
    __m256 xa; // where the row's part starts and ends across, xa <= xb
    __m256 xb;
    __m256 pixelA; // the first pixel
    __m256 split; // the first pixel's right side
    __m256 pixelB; // the last pixel
    __m256 share; // the row's share of the height, signed by the direction
    __m256 gain[4]; // what the first four cells gain, when it stays within three pixels
};

[[gnu::target("avx2")]] [[gnu::always_inline]] inline SRowGains RowGains(
    __m256 rowTop, __m256 top, __m256 bottom, __m256 across, __m256 slope, __m256 rise, __m256 direction, __m256 width)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    SRowGains g;
    const __m256 from = _mm256_max_ps(rowTop, top);
    const __m256 to = _mm256_min_ps(_mm256_add_ps(rowTop, one), bottom);
    const __m256 dy = _mm256_sub_ps(to, from);
    const __m256 enter = _mm256_min_ps(
        _mm256_max_ps(_mm256_add_ps(across, _mm256_mul_ps(slope, _mm256_sub_ps(from, top))), zero), width);
    const __m256 leave = _mm256_min_ps(
        _mm256_max_ps(_mm256_add_ps(across, _mm256_mul_ps(slope, _mm256_sub_ps(to, top))), zero), width);
    g.xa = _mm256_min_ps(enter, leave);
    g.xb = _mm256_max_ps(enter, leave);
    g.pixelA = _mm256_floor_ps(g.xa);
    g.pixelB = _mm256_floor_ps(g.xb);
    // Within one, two or three pixels (nearly every row), one way for all: each part past
    // the first pixel takes its share of the height from the edge's rise, the first the rest,
    // so that the four cells' gains add up to the row's share.
    g.split = _mm256_add_ps(g.pixelA, one);
    const __m256 secondEnd = _mm256_add_ps(g.split, one);
    const __m256 w1 = _mm256_max_ps(_mm256_sub_ps(_mm256_min_ps(g.xb, secondEnd), g.split), zero);
    const __m256 w2 = _mm256_max_ps(_mm256_sub_ps(g.xb, secondEnd), zero);
    g.share = _mm256_mul_ps(dy, direction);
    const __m256 d1 = _mm256_mul_ps(_mm256_min_ps(_mm256_mul_ps(w1, rise), dy), direction);
    const __m256 d2 = _mm256_mul_ps(_mm256_min_ps(_mm256_mul_ps(w2, rise), dy), direction);
    const __m256 d0 = _mm256_sub_ps(_mm256_sub_ps(g.share, d1), d2);
    // The first part's middle within its pixel; the others start at their pixel's left side.
    const __m256 m0 = _mm256_sub_ps(_mm256_mul_ps(half, _mm256_add_ps(g.xa, _mm256_min_ps(g.xb, g.split))), g.pixelA);
    const __m256 c0 = _mm256_mul_ps(d0, m0);
    const __m256 c1 = _mm256_mul_ps(d1, _mm256_mul_ps(half, w1));
    const __m256 c2 = _mm256_mul_ps(d2, _mm256_mul_ps(half, w2));
    g.gain[0] = _mm256_sub_ps(d0, c0);
    g.gain[1] = _mm256_add_ps(c0, _mm256_sub_ps(d1, c1));
    g.gain[2] = _mm256_add_ps(c1, _mm256_sub_ps(d2, c2));
    g.gain[3] = c2;
    return g;
}

// The rows waiting in taskEdge (the edge's place among the eight whose figures are given) and
// taskRow, count of them, into the sums, eight at a time.
[[gnu::target("avx2")]] [[gnu::always_inline]] inline void WorkRows(
    const SSums& sums, const __m256* figure, const int32_t* taskEdge, const int32_t* taskRow, int count, __m256 widthF)
{
    enum { kAcross, kTop, kBottom, kSlope, kRise, kDirection };
    // A row's cells and what it adds to them, eight rows at a time.
    alignas(32) int32_t cellFrom[8];
    alignas(32) int32_t cellTo[8];
    alignas(32) float rowFrom[8];
    alignas(32) float rowTo[8];
    alignas(32) float share[8];
    alignas(32) int32_t cell[8]; // the first cell's place in the sums
    alignas(32) float blocks[4][8];
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(sums.stride));
    for (int t = 0; t < count; t += 8) {
        const __m256i edge = _mm256_load_si256(reinterpret_cast<const __m256i*>(taskEdge + t));
        const __m256i rowIndex = _mm256_load_si256(reinterpret_cast<const __m256i*>(taskRow + t));
        const __m256 rowTop = _mm256_cvtepi32_ps(rowIndex);
        const SRowGains g = RowGains(rowTop, _mm256_permutevar8x32_ps(figure[kTop], edge),
            _mm256_permutevar8x32_ps(figure[kBottom], edge), _mm256_permutevar8x32_ps(figure[kAcross], edge),
            _mm256_permutevar8x32_ps(figure[kSlope], edge), _mm256_permutevar8x32_ps(figure[kRise], edge),
            _mm256_permutevar8x32_ps(figure[kDirection], edge), widthF);
        // Each row's four gains, as the four cells from its first: one block added a row.
        const __m256 low = _mm256_unpacklo_ps(g.gain[0], g.gain[1]);
        const __m256 high = _mm256_unpackhi_ps(g.gain[0], g.gain[1]);
        const __m256 lowLast = _mm256_unpacklo_ps(g.gain[2], g.gain[3]);
        const __m256 highLast = _mm256_unpackhi_ps(g.gain[2], g.gain[3]);
        // Rows k and k + 4 in the halves of rowPair[k].
        const __m256 rowPair[4] = { _mm256_shuffle_ps(low, lowLast, _MM_SHUFFLE(1, 0, 1, 0)),
            _mm256_shuffle_ps(low, lowLast, _MM_SHUFFLE(3, 2, 3, 2)),
            _mm256_shuffle_ps(high, highLast, _MM_SHUFFLE(1, 0, 1, 0)),
            _mm256_shuffle_ps(high, highLast, _MM_SHUFFLE(3, 2, 3, 2)) };
        const __m256i pixelA = _mm256_cvttps_epi32(g.pixelA);
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(cell), _mm256_add_epi32(_mm256_mullo_epi32(rowIndex, stride), pixelA));
        // Rows across four pixels or more (a nearly level edge's) are added cell by cell.
        const int wider
            = _mm256_movemask_ps(_mm256_cmp_ps(g.pixelB, _mm256_add_ps(g.split, _mm256_set1_ps(1.0f)), _CMP_GT_OQ));
        if (wider) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(cellTo),
                _mm256_add_epi32(_mm256_cvttps_epi32(g.pixelB), _mm256_set1_epi32(1)));
            _mm256_store_ps(rowFrom, g.xa);
            _mm256_store_ps(rowTo, g.xb);
            _mm256_store_ps(share, g.share);
        }
        const int rows = std::min(8, count - t);
        if (rows == 8 && !wider) {
            // Eight rows within three pixels each (nearly every eight): without the checks of
            // each row.
            for (int k = 0; k < 4; ++k) {
                float* first = sums.area + cell[k];
                _mm_storeu_ps(first, _mm_add_ps(_mm_loadu_ps(first), _mm256_castps256_ps128(rowPair[k])));
            }
            for (int k = 0; k < 4; ++k) {
                float* first = sums.area + cell[k + 4];
                _mm_storeu_ps(first, _mm_add_ps(_mm_loadu_ps(first), _mm256_extractf128_ps(rowPair[k], 1)));
            }
            continue;
        }
        for (int k = 0; k < 4; ++k)
            _mm256_store_ps(blocks[k], rowPair[k]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(cellFrom), pixelA);
        for (int k = 0; k < rows; ++k) {
            if (__builtin_expect(!(wider >> k & 1), 1)) {
                float* first = sums.area + cell[k];
                _mm_storeu_ps(first, _mm_add_ps(_mm_loadu_ps(first), _mm_load_ps(&blocks[k & 3][(k >> 2) * 4])));
            } else {
                float* row = sums.area + static_cast<size_t>(taskRow[t + k]) * sums.stride;
                AddAcross(row, rowFrom[k], rowTo[k], cellFrom[k], cellTo[k], share[k]);
            }
        }
    }
}

// WorkRows out of line, for where it is seldom called (an edge of more than four rows, a full
// list): the eight edges taken in place would each hold a copy of it otherwise.
[[gnu::target("avx2")]] [[gnu::noinline]] void WorkRowsApart(
    const SSums& sums, const __m256* figure, const int32_t* taskEdge, const int32_t* taskRow, int count, __m256 widthF)
{
    WorkRows(sums, figure, taskEdge, taskRow, count, widthF);
}

// The outline's edges, for processors with AVX2 (asked once; most of a page's drawing is
// here). Each edge is turned downwards and its step across a row and its rise worked out,
// eight edges at a time; then the rows of those eight edges are taken eight at a time, from
// whichever edges they belong to: most edges of a flattened curve's outline reach into two or
// three rows, so the rows of one edge alone would leave most of a vector empty. The areas are
// the plain edges', but for rounding: a row's ends are worked out from the edge's top rather
// than row by row. An edge that leaves the bounds takes the plain way, which cuts it. vertex
// holds edges + 1 corners and seven more copies of the last (edges of no height, which add
// nothing).
[[gnu::target("avx2")]] [[gnu::noinline]] void AccumulateWide(const SSums& where, const QPointF* vertex, size_t edges)
{
    // A copy the stores into the sums cannot change: its figures stay in registers.
    const SSums sums = where;
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const __m256d width = _mm256_set1_pd(sums.width);
    const __m256d height = _mm256_set1_pd(sums.height);
    // Kept within a float's range: an upright edge's rise, a nearly level edge's step.
    const __m256d steepest = _mm256_set1_pd(1e30);
    const __m256 widthF = _mm256_set1_ps(static_cast<float>(sums.width));
    // Each edge's figures, eight edges apiece: where it starts across, its top and bottom, its
    // step across per unit of height, its rise per unit across and its direction (1
    // downwards, -1 upwards).
    enum { kAcross, kTop, kBottom, kSlope, kRise, kDirection, kFigures };
    __m256 figure[kFigures];
    alignas(32) int32_t firstRow[8];
    alignas(32) int32_t endRow[8];
    // The cells each edge may reach in its rows, a cell more on either side for rounding.
    alignas(32) int32_t spanFrom[8];
    alignas(32) int32_t spanTo[8];
    // The rows waiting to be worked out: the edge (its place among the eight) and the row.
    constexpr int kTasks = 64;
    alignas(32) int32_t taskEdge[kTasks] = {};
    alignas(32) int32_t taskRow[kTasks] = {};
    const auto* corners = reinterpret_cast<const double*>(vertex);
    for (size_t i = 0; i < edges; i += 8) {
        int insideLanes = 0;
        __m128 quarter[kFigures][2];
        for (int group = 0; group < 2; ++group) {
            // Lanes hold edges i, i + 2, i + 1, i + 3 (of each four): the corners'
            // interleaving leaves them so.
            const double* at = corners + 2 * (i + 4 * static_cast<size_t>(group));
            const __m256d a = _mm256_loadu_pd(at);
            const __m256d b = _mm256_loadu_pd(at + 4);
            const __m256d c = _mm256_loadu_pd(at + 2);
            const __m256d d = _mm256_loadu_pd(at + 6);
            const __m256d x0 = _mm256_unpacklo_pd(a, b);
            const __m256d y0 = _mm256_unpackhi_pd(a, b);
            const __m256d x1 = _mm256_unpacklo_pd(c, d);
            const __m256d y1 = _mm256_unpackhi_pd(c, d);
            const __m256d up = _mm256_cmp_pd(y1, y0, _CMP_LT_OQ);
            const __m256d top = _mm256_min_pd(y0, y1);
            const __m256d bottom = _mm256_max_pd(y0, y1);
            const __m256d xTop = _mm256_blendv_pd(x0, x1, up);
            const __m256d across = _mm256_sub_pd(_mm256_blendv_pd(x1, x0, up), xTop);
            const __m256d tall = _mm256_sub_pd(bottom, top);
            // Edges of no height divide by zero here; they have no rows.
            const __m256d slope
                = _mm256_max_pd(_mm256_min_pd(_mm256_div_pd(across, tall), steepest), _mm256_sub_pd(zero, steepest));
            const __m256d rise = _mm256_min_pd(
                _mm256_div_pd(tall, _mm256_max_pd(_mm256_andnot_pd(signBit, across), _mm256_set1_pd(kLeastWidth))),
                steepest);
            const __m256d direction = _mm256_or_pd(one, _mm256_and_pd(up, signBit));
            quarter[kAcross][group] = _mm256_cvtpd_ps(xTop);
            quarter[kTop][group] = _mm256_cvtpd_ps(top);
            quarter[kBottom][group] = _mm256_cvtpd_ps(bottom);
            quarter[kSlope][group] = _mm256_cvtpd_ps(slope);
            quarter[kRise][group] = _mm256_cvtpd_ps(rise);
            quarter[kDirection][group] = _mm256_cvtpd_ps(direction);
            const __m256d inside = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(_mm256_min_pd(x0, x1), zero, _CMP_GE_OQ),
                                                     _mm256_cmp_pd(_mm256_max_pd(x0, x1), width, _CMP_LE_OQ)),
                _mm256_and_pd(_mm256_cmp_pd(top, zero, _CMP_GE_OQ), _mm256_cmp_pd(bottom, height, _CMP_LE_OQ)));
            // Edges of no height (the copies past the last corner, a level piece) add nothing:
            // the plain way passes them at once.
            insideLanes |= _mm256_movemask_pd(_mm256_and_pd(inside, _mm256_cmp_pd(tall, zero, _CMP_GT_OQ)))
                << (4 * group);
            _mm_store_si128(
                reinterpret_cast<__m128i*>(firstRow + 4 * group), _mm256_cvttpd_epi32(_mm256_and_pd(top, inside)));
            _mm_store_si128(reinterpret_cast<__m128i*>(spanFrom + 4 * group),
                _mm_max_epi32(
                    _mm_sub_epi32(_mm256_cvttpd_epi32(_mm256_and_pd(_mm256_min_pd(x0, x1), inside)), _mm_set1_epi32(1)),
                    _mm_setzero_si128()));
            _mm_store_si128(reinterpret_cast<__m128i*>(spanTo + 4 * group),
                _mm_min_epi32(
                    _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_and_pd(_mm256_max_pd(x0, x1), inside)), _mm_set1_epi32(2)),
                    _mm_set1_epi32(static_cast<int>(sums.stride) - 1)));
            _mm_store_si128(reinterpret_cast<__m128i*>(endRow + 4 * group),
                _mm_min_epi32(
                    _mm256_cvttpd_epi32(_mm256_and_pd(_mm256_ceil_pd(bottom), inside)), _mm_set1_epi32(sums.height)));
        }
        for (int k = 0; k < kFigures; ++k)
            figure[k] = _mm256_set_m128(quarter[k][1], quarter[k][0]);
        int waiting = 0;
        // An edge within the bounds: the cells its rows touch noted, its rows put in waiting.
        auto takeEdge = [&](int lane) __attribute__((always_inline, target("avx2")))
        {
            const int first = firstRow[lane];
            const int rows = endRow[lane] - first;
            // The cells its rows touch, four rows at once: the edge's own span across, which
            // holds each row's part of it, rather than each row's (a load and a store a row).
            // Nearly every edge has no more than four rows: one block, without a loop.
            const __m128 cellsFrom = _mm_castsi128_ps(_mm_set1_epi32(spanFrom[lane]));
            const __m128 cellsTo = _mm_castsi128_ps(_mm_set1_epi32(spanTo[lane]));
            const __m128 past = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(rows - 1)));
            auto* touchedFrom = reinterpret_cast<__m128i*>(sums.touchedFrom + first);
            auto* touchedTo = reinterpret_cast<__m128i*>(sums.touchedTo + first);
            _mm_storeu_si128(touchedFrom,
                _mm_min_epi32(_mm_loadu_si128(touchedFrom),
                    _mm_castps_si128(_mm_blendv_ps(cellsFrom, _mm_castsi128_ps(_mm_set1_epi32(INT_MAX)), past))));
            _mm_storeu_si128(touchedTo,
                _mm_max_epi32(_mm_loadu_si128(touchedTo),
                    _mm_castps_si128(_mm_blendv_ps(cellsTo, _mm_castsi128_ps(_mm_set1_epi32(INT_MIN)), past))));
            // Four rows waiting at once, of which the edge's count.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(taskEdge + waiting), _mm_set1_epi32(lane));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(taskRow + waiting),
                _mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3)));
            if (__builtin_expect(rows <= 4, 1)) {
                waiting += rows;
            } else {
                waiting += 4;
                for (int y = first + 4; y < first + rows; ++y) {
                    sums.touchedFrom[y] = std::min(sums.touchedFrom[y], spanFrom[lane]);
                    sums.touchedTo[y] = std::max(sums.touchedTo[y], spanTo[lane]);
                    if (waiting == kTasks) {
                        WorkRowsApart(sums, figure, taskEdge, taskRow, waiting, widthF);
                        waiting = 0;
                    }
                    taskEdge[waiting] = lane;
                    taskRow[waiting] = y;
                    ++waiting;
                }
            }
            if (waiting > kTasks - 4) {
                // Whole eights worked out, the rest kept for the next edges.
                const int whole = waiting & ~7;
                WorkRowsApart(sums, figure, taskEdge, taskRow, whole, widthF);
                for (int k = whole; k < waiting; ++k) {
                    taskEdge[k - whole] = taskEdge[k];
                    taskRow[k - whole] = taskRow[k];
                }
                waiting -= whole;
            }
        };
        if (insideLanes == 0xFF) {
            // All eight within the bounds (most eights): each lane's figures at a place
            // known when compiled, without the test of each lane.
#pragma GCC unroll 8
            for (int lane = 0; lane < 8; ++lane)
                takeEdge(lane);
        } else {
            for (int lane = 0; lane < 8; ++lane) {
                if (insideLanes >> lane & 1) {
                    takeEdge(lane);
                    continue;
                }
                const size_t e = i + static_cast<size_t>(4 * (lane >> 2) + (lane & 1) * 2 + (lane >> 1 & 1));
                AccumulateEdge(sums, vertex[e].x(), vertex[e].y(), vertex[e + 1].x(), vertex[e + 1].y());
            }
        }
        if (waiting)
            WorkRows(sums, figure, taskEdge, taskRow, waiting, widthF);
    }
}

#endif

// Each piece's length and its inverse, two pieces at a time where the processor can: the
// square root and the division take two as soon as one.
void PieceLengths(const QPointF* points, size_t pieces, double* length, double* inverse)
{
    size_t i = 0;
#if defined(__SSE2__)
    const auto* xy = reinterpret_cast<const double*>(points);
    for (; i + 2 <= pieces; i += 2) {
        const __m128d p0 = _mm_loadu_pd(xy + 2 * i);
        const __m128d p1 = _mm_loadu_pd(xy + 2 * i + 2);
        const __m128d p2 = _mm_loadu_pd(xy + 2 * i + 4);
        const __m128d d0 = _mm_sub_pd(p1, p0);
        const __m128d d1 = _mm_sub_pd(p2, p1);
        const __m128d x = _mm_unpacklo_pd(d0, d1);
        const __m128d y = _mm_unpackhi_pd(d0, d1);
        const __m128d l = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)));
        _mm_storeu_pd(length + i, l);
        _mm_storeu_pd(inverse + i, _mm_div_pd(_mm_set1_pd(1.0), l));
    }
#endif
    for (; i < pieces; ++i) {
        const QPointF d = points[i + 1] - points[i];
        length[i] = std::sqrt(d.x() * d.x() + d.y() * d.y());
        inverse[i] = 1 / length[i];
    }
}

// 1 / value of count values, two at a time where the processor can.
void Inverses(const double* value, size_t count, double* inverse)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= count; i += 2)
        _mm_storeu_pd(inverse + i, _mm_div_pd(_mm_set1_pd(1.0), _mm_loadu_pd(value + i)));
#endif
    for (; i < count; ++i)
        inverse[i] = 1 / value[i];
}

} // namespace

void CStrokeCoverage::MoveTo(QPointF p)
{
    if (m_outline.size() < 64)
        m_outline.resize(64);
    m_cursor = m_outline.data();
    *m_cursor++ = p;
}

void CStrokeCoverage::GrowOutline()
{
    const size_t count = static_cast<size_t>(m_cursor - m_outline.data());
    m_outline.resize(m_outline.size() * 2);
    m_cursor = m_outline.data() + count;
}

[[gnu::always_inline]] inline void CStrokeCoverage::LineTo(QPointF p)
{
    // Seven places are kept past the last: the vector edges read the last corner's copies.
    if (__builtin_expect(m_cursor + 8 > m_outline.data() + m_outline.size(), 0))
        GrowOutline();
    *m_cursor++ = p;
}

KAVRO_AVX2_CLONES void CStrokeCoverage::AccumulateOutline()
{
    const SSums sums { m_area.data(), m_touchedFrom.data(), m_touchedTo.data(),
        static_cast<size_t>(m_bounds.width()) + 2, static_cast<double>(m_bounds.width()), m_bounds.height() };
    QPointF* vertex = m_outline.data();
    const size_t count = static_cast<size_t>(m_cursor - vertex);
#if defined(KAVRO_AVX2)
    if (!m_plain && HasAvx2() && count >= 2) {
        for (int k = 0; k < 7; ++k)
            m_cursor[k] = m_cursor[-1];
        AccumulateWide(sums, vertex, count - 1);
        return;
    }
#endif
    for (size_t i = 1; i < count; ++i)
        AccumulateEdge(sums, vertex[i - 1].x(), vertex[i - 1].y(), vertex[i].x(), vertex[i].y());
}

void CStrokeCoverage::ClearSums()
{
    m_pendingSums = false;
    const size_t stride = static_cast<size_t>(m_bounds.width()) + 2;
    for (int y = 0; y < m_bounds.height(); ++y) {
        const int from = m_touchedFrom[static_cast<size_t>(y)];
        const int to = m_touchedTo[static_cast<size_t>(y)];
        if (from <= to)
            std::memset(m_area.data() + static_cast<size_t>(y) * stride + from, 0,
                static_cast<size_t>(to - from + 1) * sizeof(float));
    }
}

void CStrokeCoverage::Finish()
{
    // The plain rows are resolved at once, so that either way of blending draws the same
    // levels; the vector rows resolve as they blend.
    m_pendingSums = true;
    if (m_plain)
        Resolve();
}

KAVRO_AVX2_CLONES void CStrokeCoverage::Build(const QPointF* input, int count, double halfWidth, const QRect& clip)
{
    // The sums of a line built and never blended go back to zero.
    if (m_pendingSums)
        ClearSums();
    m_resolved = false;
    m_bounds = QRect();
    if (!input || count < 1 || !(halfWidth > 0) || clip.isEmpty())
        return;
    // Members, not thread-local vectors: a shared library reaches those through a call at
    // every use, a call per point.
    std::vector<QPointF>& points = m_points;
    points.resize(static_cast<size_t>(count));
    constexpr double inf = std::numeric_limits<double>::infinity();
    double left = inf, right = -inf, top = inf, bottom = -inf;
    bool parted = false;
    // The bounds of the points kept, taken as they are kept rather than in a pass of their own.
    const auto keep = [&](QPointF* at, const QPointF& p) {
        *at = p;
        if (std::isnan(p.x())) {
            parted = true;
            return;
        }
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    };
    QPointF* kept = points.data();
    keep(kept, input[0]);
    for (int i = 1; i < count; ++i) {
        const QPointF& p = input[i];
        // Most points are plainly apart from the one before: QPointF's comparison, which
        // allows for a difference a trillionth of their size, is asked only where they may not be.
        const bool apart = std::fabs(p.x() - kept->x()) > 2e-12 * (1 + std::fabs(kept->x()))
            || std::fabs(p.y() - kept->y()) > 2e-12 * (1 + std::fabs(kept->y()));
        if (apart || p != *kept)
            keep(++kept, p);
    }
    points.resize(static_cast<size_t>(kept - points.data()) + 1);
    const double reach = halfWidth + 1;
    const double limit = static_cast<double>(INT_MAX / 2);
    if (!(left - reach > -limit && right + reach < limit && top - reach > -limit && bottom + reach < limit))
        return;
    const QRect box(QPoint(static_cast<int>(std::floor(left - reach)), static_cast<int>(std::floor(top - reach))),
        QPoint(static_cast<int>(std::floor(right + reach)), static_cast<int>(std::floor(bottom + reach))));
    m_bounds = box & clip;
    if (m_bounds.isEmpty()) {
        m_bounds = QRect();
        return;
    }
    // The sums stay zero between lines: only the cells an outline touched are read and
    // cleared again, so a long thin line costs its own pixels, not its bounding box.
    // From here on in coordinates of the bounds.
    const QPointF origin = m_bounds.topLeft();
    for (QPointF& p : points)
        p -= origin;
    const size_t cells = static_cast<size_t>(m_bounds.width() + 2) * static_cast<size_t>(m_bounds.height());
    // Two cells past the last, for the four cells a row of an edge adds to at once.
    if (m_area.size() < cells + 2)
        m_area.resize(cells + 2, 0.0f);
    // Three more than the rows: the vector edges update four rows' spans at once.
    m_touchedFrom.assign(static_cast<size_t>(m_bounds.height()) + 3, INT_MAX);
    m_touchedTo.assign(static_cast<size_t>(m_bounds.height()) + 3, INT_MIN);

    const double r = halfWidth;
    const size_t n = points.size();
    if (n == 1) {
        const QPointF start = points[0] + QPointF(0, r);
        MoveTo(start);
        m_arcRadius = 0;
        m_arcStep = 2 * std::acos(std::max(-1.0, 1 - kArcFlatness / r));
        ArcAround(points[0], -2 * kPi);
        LineTo(start);
        AccumulateOutline();
        Finish();
        return;
    }
    std::vector<QPointF>& along = m_along;
    std::vector<QPointF>& normal = m_normal;
    std::vector<STurn>& turns = m_turns;
    along.resize(n - 1);
    normal.resize(n - 1);
    turns.resize(n);
    if (r != m_arcRadius) {
        // Lines of one width follow one another: their arc pieces and caps are worked out once.
        m_arcRadius = r;
        m_arcStep = 2 * std::acos(std::max(-1.0, 1 - kArcFlatness / r));
        m_arcStepCos = std::cos(m_arcStep);
        m_capSteps = ArcSteps(-kPi);
        m_capCos = std::cos(-kPi / m_capSteps);
        m_capSin = std::sin(-kPi / m_capSteps);
        // The turns by one arc step, two, ... short of a half turn, and by a half step, one and
        // a half, ...: a bend's arc takes its points from them, as many as steps lie within its
        // angle, rather than a step worked out for each bend and its points one from the one
        // before. Half the step's cosine is the acos' argument above.
        const QPointF whole(m_arcStepCos, std::sin(m_arcStep));
        const double halfCos = std::max(-1.0, 1 - kArcFlatness / r);
        const QPointF half(halfCos, std::sqrt(std::max(0.0, 1 - halfCos * halfCos)));
        const auto times = [](QPointF a, QPointF b) {
            return QPointF(a.x() * b.x() - a.y() * b.y(), a.x() * b.y() + a.y() * b.x());
        };
        m_arcTurns.resize(static_cast<size_t>(m_capSteps - 1));
        m_arcHalfTurns.resize(m_arcTurns.size());
        QPointF turn = whole;
        QPointF halfTurn = half;
        for (size_t k = 0; k < m_arcTurns.size(); ++k) {
            m_arcTurns[k] = turn;
            m_arcHalfTurns[k] = halfTurn;
            turn = times(turn, whole);
            halfTurn = times(halfTurn, whole);
        }
    }
    // The square roots and divisions are worked out apart, two at a time, in the time of one.
    const size_t pieces = n - 1;
    std::vector<double>& length = m_length;
    std::vector<double>& inverse = m_inverse;
    std::vector<double>& through = m_through;
    length.resize(pieces);
    inverse.resize(pieces);
    through.resize(pieces);
    PieceLengths(points.data(), pieces, length.data(), inverse.data());
    for (size_t i = 0; i < pieces; ++i) {
        along[i] = (points[i + 1] - points[i]) * inverse[i];
        normal[i] = QPointF(-along[i].y(), along[i].x()) * r;
    }
    for (size_t i = 1; i < pieces; ++i) {
        const QPointF& a = along[i - 1];
        const QPointF& b = along[i];
        STurn& turn = turns[i];
        turn.cross = a.x() * b.y() - a.y() * b.x();
        turn.dot = a.x() * b.x() + a.y() * b.y();
        through[i] = 1 + turn.dot;
    }
    if (pieces > 1)
        Inverses(through.data() + 1, pieces - 1, inverse.data() + 1);
    // A local copy: the stores into the turns could change the member, which would be read
    // again for every turn.
    const double arcStepCos = m_arcStepCos;
    for (size_t i = 1; i < pieces; ++i) {
        STurn& turn = turns[i];
        // The offset edges meet (on the inside) within both pieces where the half width
        // times tan(turn / 2) is no longer than either. Both tests taken, without a branch
        // between them that bends at random would make the processor guess wrong.
        turn.miter = (normal[i - 1] + normal[i]) * inverse[i];
        turn.simple
            = (turn.dot >= arcStepCos) & (r * std::fabs(turn.cross) <= through[i] * std::min(length[i - 1], length[i]));
    }
    // Pieces that come nowhere near the bounds are left out: the line falls apart into runs
    // of pieces that do, each outlined with its own caps. A cap where a piece was left out
    // lies farther than the half width outside the bounds, so it changes no pixel in them.
    // A line of one run that lies wholly within the bounds (most lines of a page drawn at
    // once, and of a tile) comes near them with every piece.
    if (m_bounds == box && !parted) {
        AddOutline(points.data(), normal.data(), turns.data(), n);
        Finish();
        return;
    }
    const double boundsLeft = -reach;
    const double boundsRight = m_bounds.width() + reach;
    const double boundsTop = -reach;
    const double boundsBottom = m_bounds.height() + reach;
    auto near = [&](size_t i) {
        const QPointF& a = points[i];
        const QPointF& b = points[i + 1];
        // A piece to or from a point of NaN (where the line is parted) is none: std::max and
        // std::min pass over the NaN, which put the parted runs into one outline whose edges
        // through the NaN were lost, filling the rows between the runs out to the bounds.
        if (std::isnan(a.x()) || std::isnan(b.x()))
            return false;
        return std::max(a.x(), b.x()) >= boundsLeft && std::min(a.x(), b.x()) <= boundsRight
            && std::max(a.y(), b.y()) >= boundsTop && std::min(a.y(), b.y()) <= boundsBottom;
    };
    size_t first = 0;
    while (first + 1 < n) {
        while (first + 1 < n && !near(first))
            ++first;
        if (first + 1 >= n)
            break;
        size_t last = first; // the run's last piece
        while (last + 2 < n && near(last + 1))
            ++last;
        AddOutline(points.data() + first, normal.data() + first, turns.data() + first, last - first + 2);
        first = last + 1;
    }
    Finish();
}

[[gnu::always_inline]] inline int CStrokeCoverage::STurn::Side() const
{
    if (cross == 0)
        return dot < 0 ? -1 : 0; // a full reversal counts as a turn to the right on both sides
    return cross < 0 ? -1 : 1;
}

KAVRO_AVX2_CLONES void CStrokeCoverage::AddOutline(
    const QPointF* points, const QPointF* normal, const STurn* turns, size_t n)
{
    // Left side forward: arcs round the outside of bends, the inside cut short where the two
    // offset edges cross, else straight across from the one to the other. The outside of a
    // bend too slight for an arc of two pieces (most bends of a flattened curve) is the point
    // where the two offset edges meet: as far outside the round join (a tenth of a pixel at
    // most) as the line from the one edge's end to the other's start lay inside it, for one
    // edge rather than two, a third of all of a line's edges.
    MoveTo(points[0] + normal[0]);
    for (size_t i = 0; i + 1 < n; ++i) {
        if (i + 2 >= n) {
            LineTo(points[i + 1] + normal[i]);
            break;
        }
        const STurn& turn = turns[i + 1];
        if (turn.simple) {
            LineTo(points[i + 1] + turn.miter);
            continue;
        }
        const int side = turn.Side();
        if (side < 0) {
            if (turn.dot < m_arcStepCos) {
                LineTo(points[i + 1] + normal[i]);
                OutsideArc(points[i + 1], normal[i], turn.dot);
                LineTo(points[i + 1] + normal[i + 1]);
            } else {
                LineTo(points[i + 1] + turn.miter);
            }
        } else if (side > 0) {
            InsideBend(points[i], points[i + 1], points[i + 2], normal[i], normal[i + 1]);
        } else {
            LineTo(points[i + 1] + normal[i]);
        }
    }
    ArcAround(points[n - 1], -kPi);
    // Right side back.
    for (size_t i = n - 1; i-- > 0;) {
        if (i == 0) {
            LineTo(points[0] - normal[0]);
            break;
        }
        const STurn& turn = turns[i];
        if (turn.simple) {
            LineTo(points[i] - turn.miter);
            continue;
        }
        const int side = turn.Side();
        if (side > 0) {
            if (turn.dot < m_arcStepCos) {
                LineTo(points[i] - normal[i]);
                OutsideArc(points[i], -normal[i], turn.dot);
                LineTo(points[i] - normal[i - 1]);
            } else {
                LineTo(points[i] - turn.miter);
            }
        } else if (side < 0) {
            InsideBend(points[i + 1], points[i], points[i - 1], -normal[i], -normal[i - 1]);
        } else {
            LineTo(points[i] - normal[i]);
        }
    }
    ArcAround(points[0], -kPi);
    LineTo(points[0] + normal[0]);
    AccumulateOutline();
}

[[gnu::always_inline]] inline int CStrokeCoverage::ArcSteps(double sweep) const
{
    return std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / m_arcStep)), 1, 10000);
}

[[gnu::always_inline]] inline void CStrokeCoverage::InsideBend(
    QPointF from, QPointF bend, QPointF to, QPointF offsetIn, QPointF offsetOut)
{
    // The offset edges a-b (in) and c-d (out) cross at a point of both: the outline turns
    // there. Taking the bend's point instead would draw the overlap twice, to the same
    // coverage, at the price of two edges as long as the half width.
    const QPointF a = from + offsetIn;
    const QPointF b = bend + offsetIn;
    const QPointF c = bend + offsetOut;
    const QPointF d = to + offsetOut;
    const QPointF ab = b - a;
    const QPointF cd = d - c;
    const double denominator = ab.x() * cd.y() - ab.y() * cd.x();
    if (denominator != 0) {
        // Where along each they cross, as fractions of the denominator: within both edges
        // when both lie between 0 and it, so that only the point taken costs a division.
        const QPointF ac = c - a;
        const double sign = denominator < 0 ? -1.0 : 1.0;
        const double alongIn = sign * (ac.x() * cd.y() - ac.y() * cd.x());
        const double alongOut = sign * (ac.x() * ab.y() - ac.y() * ab.x());
        const double whole = sign * denominator;
        if (alongIn >= 0 && alongIn <= whole && alongOut >= 0 && alongOut <= whole) {
            LineTo(a + (alongIn / whole) * ab);
            return;
        }
    }
    // Pieces too short for their offsets to cross (a wide line's curve, flattened): straight
    // from the one's end to the other's start. The way through the bend's point, as Qt takes
    // it, adds two edges as long as the half width (a highlighter's inside bends were a third
    // of all the rows worked out); the triangle it keeps lies where the line's pieces round
    // the bend overlap, so what is covered stays the same but for the edge pixels by the
    // inner corner.
    LineTo(b);
    LineTo(c);
}

[[gnu::always_inline]] inline void CStrokeCoverage::OutsideArc(QPointF centre, QPointF offset, double dot)
{
    // As many points as whole arc steps lie within the bend's turn (their cosine above its dot
    // product), spread a step apart evenly about the turn's middle, so that the pieces at either
    // end are shorter than a step alike: the middle is the offset turned clockwise by half the
    // turn, whose cosine and sine follow from the dot product. One point is the middle itself,
    // as an arc of two equal pieces has it.
    int count = 0;
    for (const QPointF& t : m_arcTurns) {
        if (t.x() <= dot)
            break;
        ++count;
    }
    const double c = std::sqrt(std::max(0.0, 0.5 * (1 + dot)));
    const double s = std::sqrt(std::max(0.0, 0.5 * (1 - dot)));
    const QPointF middle(offset.x() * c + offset.y() * s, offset.y() * c - offset.x() * s);
    // The middle turned clockwise by the angle of t, back (anticlockwise) where sign is -1.
    const auto turned = [&](const QPointF& t, double sign) {
        const double sine = sign * t.y();
        return centre + QPointF(middle.x() * t.x() + middle.y() * sine, middle.y() * t.x() - middle.x() * sine);
    };
    const int side = count / 2;
    const QPointF* steps = count % 2 ? m_arcTurns.data() : m_arcHalfTurns.data();
    for (int j = side; j > 0; --j)
        LineTo(turned(steps[j - 1], -1));
    if (count % 2)
        LineTo(centre + middle);
    for (int j = 1; j <= side; ++j)
        LineTo(turned(steps[j - 1], 1));
}

KAVRO_AVX2_CLONES void CStrokeCoverage::ArcAround(QPointF centre, double sweep)
{
    QPointF v = m_cursor[-1] - centre;
    const bool cap = sweep == -kPi;
    const int steps = cap ? m_capSteps : ArcSteps(sweep);
    const double step = sweep / steps;
    const double c = cap ? m_capCos : std::cos(step);
    const double s = cap ? m_capSin : std::sin(step);
    for (int k = 0; k < steps; ++k) {
        v = QPointF(v.x() * c - v.y() * s, v.x() * s + v.y() * c);
        LineTo(centre + v);
    }
}

KAVRO_AVX2_CLONES void CStrokeCoverage::Resolve()
{
    m_pendingSums = false;
    m_resolved = true;
    const int width = m_bounds.width();
    const int height = m_bounds.height();
    const size_t stride = static_cast<size_t>(width) + 2;
    if (m_mask.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        m_mask.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    m_rowBegin.assign(static_cast<size_t>(height), INT_MAX);
    m_rowEnd.assign(static_cast<size_t>(height), INT_MIN);
    for (int y = 0; y < height; ++y) {
        const int from = m_touchedFrom[static_cast<size_t>(y)];
        const int to = m_touchedTo[static_cast<size_t>(y)];
        if (from > to)
            continue;
        float* area = m_area.data() + static_cast<size_t>(y) * stride;
        uint8_t* mask = m_mask.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        int first = INT_MAX;
        int last = INT_MIN;
        const int end = std::min(to, width - 1);
        const float sum = m_plain ? ResolveRowPlain(area, mask, from, end, first, last, 0.0f)
                                  : ResolveRow(area, mask, from, end, first, last, 0.0f);
        for (int x = end + 1; x <= to; ++x)
            area[x] = 0;
        // An outline that goes on right of the bounds leaves the rest of the row covered.
        const auto rest = static_cast<uint8_t>(std::min(1.0f, std::fabs(sum)) * 255.0f + 0.5f);
        if (rest && end + 1 < width) {
            std::memset(mask + end + 1, rest, static_cast<size_t>(width - 1 - end));
            first = std::min(first, end + 1);
            last = width - 1;
        }
        if (first <= last) {
            m_rowBegin[static_cast<size_t>(y)] = m_bounds.left() + first;
            m_rowEnd[static_cast<size_t>(y)] = m_bounds.left() + last;
        }
    }
}

#if defined(KAVRO_AVX2)

[[gnu::target("avx2")]] void CStrokeCoverage::BlendSums(QImage& image, QRgb colour, QRect* changed)
{
    m_pendingSums = false;
    const int width = m_bounds.width();
    const int height = m_bounds.height();
    const size_t stride = static_cast<size_t>(width) + 2;
    const QRect area = m_bounds & image.rect();
    SBlendTarget target { nullptr, image.bytesPerLine(), m_bounds.left(), m_bounds.top(), area.left() - m_bounds.left(),
        area.right() - m_bounds.left(), qPremultiply(colour), false, false, _mm256_setzero_si256(),
        _mm256_setzero_si256() };
    SetMultipliers(target);
    const bool opaque = target.premultiplied >> 24 == 255;
    // The image's own rows, not scanLine(), which checks for a shared copy on every row.
    if (!area.isEmpty())
        target.bits = image.bits();
    int changedLeft = INT_MAX, changedRight = INT_MIN, changedTop = INT_MAX, changedBottom = INT_MIN;
    for (int y = 0; y < height; ++y) {
        const int from = m_touchedFrom[static_cast<size_t>(y)];
        const int to = m_touchedTo[static_cast<size_t>(y)];
        if (from > to)
            continue;
        float* cells = m_area.data() + static_cast<size_t>(y) * stride;
        const int imageRow = m_bounds.top() + y;
        if (area.isEmpty() || imageRow < area.top() || imageRow > area.bottom()) {
            std::memset(cells + from, 0, static_cast<size_t>(to - from + 1) * sizeof(float));
            continue;
        }
        uchar* rowBits = target.bits + static_cast<qsizetype>(imageRow) * target.bytesPerLine;
        // A large image's rows a line touches are seldom in the cache, and the processor does
        // not guess the next row's place: it is asked for a few rows ahead.
        constexpr int kRowsAhead = 4;
        if (y + kRowsAhead < height && imageRow + kRowsAhead <= area.bottom()) {
            const int aheadFrom = std::max(m_touchedFrom[static_cast<size_t>(y + kRowsAhead)], target.drawFrom);
            const int aheadTo = std::min(m_touchedTo[static_cast<size_t>(y + kRowsAhead)], target.drawTo);
            const uchar* aheadRow
                = rowBits + kRowsAhead * target.bytesPerLine + static_cast<qsizetype>(m_bounds.left()) * 4;
            // Its first three blocks of 64 bytes and its last (most rows of a line have no more),
            // without a loop whose end the processor would guess wrong at every row.
            if (aheadFrom <= aheadTo) {
                for (int k = 0; k < 3; ++k)
                    __builtin_prefetch(aheadRow + static_cast<qsizetype>(std::min(aheadFrom + 16 * k, aheadTo)) * 4, 1);
                __builtin_prefetch(aheadRow + static_cast<qsizetype>(aheadTo) * 4, 1);
            }
        }
        // Cell x shows pixel left + x of the row (written only within the image).
        auto* pixels = reinterpret_cast<uint32_t*>(rowBits) + m_bounds.left();
        int first = INT_MAX;
        int last = INT_MIN;
        // An opaque colour's rows take their own loop: they skip the translucent blend's steps.
        if (opaque)
            ResolveAndBlendRow<true>(cells, from, to, width, pixels, target, first, last);
        else
            ResolveAndBlendRow<false>(cells, from, to, width, pixels, target, first, last);
        if (first <= last) {
            changedLeft = std::min(changedLeft, m_bounds.left() + first);
            changedRight = std::max(changedRight, m_bounds.left() + last);
            changedTop = std::min(changedTop, imageRow);
            changedBottom = imageRow;
        }
    }
    if (changed && changedLeft <= changedRight)
        *changed = QRect(QPoint(changedLeft, changedTop), QPoint(changedRight, changedBottom));
}

#endif

KAVRO_AVX2_CLONES bool CStrokeCoverage::Blend(QImage& image, QRgb colour, QRect* changed)
{
    if (changed)
        *changed = QRect();
    if (!CanBlendOnto(image))
        return false;
    if (m_bounds.isEmpty())
        return true;
    if (m_pendingSums) {
#if defined(KAVRO_AVX2)
        if (HasAvx2()) {
            BlendSums(image, colour, changed);
            return true;
        }
#endif
        Resolve();
    }
    if (!m_resolved)
        return true; // blended already
    m_resolved = false;
    const QRect area = m_bounds & image.rect();
    if (area.isEmpty())
        return true;
    const uint32_t premultiplied = qPremultiply(colour);
#if defined(KAVRO_AVX2)
    const bool wide = !m_plain && HasAvx2();
#endif
    const int width = m_bounds.width();
    int changedLeft = INT_MAX, changedRight = INT_MIN, changedTop = INT_MAX, changedBottom = INT_MIN;
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const size_t index = static_cast<size_t>(y - m_bounds.top());
        const int from = std::max(m_rowBegin[index], area.left());
        const int to = std::min(m_rowEnd[index], area.right());
        if (from > to)
            continue;
        const uint8_t* mask = m_mask.data() + index * static_cast<size_t>(width) - m_bounds.left();
        // The image's own rows, not scanLine(), which checks for a shared copy on every row.
        if (!bits) {
            bits = image.bits();
            bytesPerLine = image.bytesPerLine();
        }
        auto* pixels = reinterpret_cast<uint32_t*>(bits + static_cast<qsizetype>(y) * bytesPerLine);
        // A large image's rows a line touches are seldom in the cache, and the processor does
        // not guess the next row's place: it is asked for a few rows ahead.
        constexpr int kRowsAhead = 4;
        if (y + kRowsAhead <= area.bottom()) {
            const size_t ahead = index + kRowsAhead;
            const int aheadFrom = std::max(m_rowBegin[ahead], area.left());
            const int aheadTo = std::min(m_rowEnd[ahead], area.right());
            const uchar* aheadRow = bits + static_cast<qsizetype>(y + kRowsAhead) * bytesPerLine;
            // Its first three blocks of 64 bytes and its last, as the fused rows ask for them.
            if (aheadFrom <= aheadTo) {
                for (int k = 0; k < 3; ++k)
                    __builtin_prefetch(aheadRow + static_cast<qsizetype>(std::min(aheadFrom + 16 * k, aheadTo)) * 4, 1);
                __builtin_prefetch(aheadRow + static_cast<qsizetype>(aheadTo) * 4, 1);
            }
        }
        if (m_plain)
            BlendRowPlain(pixels, mask, from, to, premultiplied);
#if defined(KAVRO_AVX2)
        else if (wide && to - from >= 7)
            BlendRowWide(pixels, mask, from, to, premultiplied);
#endif
        else
            BlendRow(pixels, mask, from, to, premultiplied);
        changedLeft = std::min(changedLeft, from);
        changedRight = std::max(changedRight, to);
        changedTop = std::min(changedTop, y);
        changedBottom = y;
    }
    if (changed && changedLeft <= changedRight)
        *changed = QRect(QPoint(changedLeft, changedTop), QPoint(changedRight, changedBottom));
    return true;
}
