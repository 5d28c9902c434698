/*
 * Keeps a list of points as 16-bit pairs while they all fit, and as floats from the first point
 * that does not. Either form lies in the array's own vector or in a reference-counted block that
 * several arrays can share. Edits first call OwnSmall, OwnWide or Widen to get a private vector,
 * while reads go through Small and Wide. Widening lasts until RemoveAll. Serialize writes 16-bit
 * pairs from either form and also reads the 32-bit pairs of older documents.
 */
#include "capture/model/PointArray.h"

#include "capture/model/DocumentVersion.h"
#include "capture/model/PointBlock.h"
#include "platform/base/Archive.h"
#include "platform/base/RoundToInt.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The 16-bit pairs are read straight from the record.
static_assert(sizeof(CPointArray::SCompactPoint) == 4);

void CPointArray::ThrowOutOfRange() { throw CInvalidArgException(); }

// The range is tested before the casts, since converting a float that int16_t cannot hold is
// undefined. 12 fits; 12.5 and 40000 do not.
bool CPointArray::FitsCompact(float x, float y)
{
    // A whole number in range comes back exactly; NaN and fractions fail the comparison.
    return x >= -32768.0f && x <= 32767.0f && y >= -32768.0f && y <= 32767.0f
        && static_cast<float>(static_cast<int16_t>(x)) == x && static_cast<float>(static_cast<int16_t>(y)) == y;
}

// Must run before a compact array is changed in place: the block may serve other arrays, which
// must not see the edit. Does nothing when the points are already private or are floats.
void CPointArray::OwnSmall()
{
    if (!m_block || !m_compact)
        return;
    // Copied before the block is let go, because m_shared points into it and this may be its last
    // owner.
    m_small.assign(m_shared, m_shared + m_sharedCount);
    m_block.reset();
    m_shared = nullptr;
    m_sharedCount = 0;
}

// The counterpart of OwnSmall for floats. In a compact array it does nothing, so callers check the
// form or use Widen.
void CPointArray::OwnWide()
{
    if (!m_block || m_compact)
        return;
    m_points.assign(m_sharedWide, m_sharedWide + m_sharedWideCount);
    m_block.reset();
    m_sharedWide = nullptr;
    m_sharedWideCount = 0;
}

// Moves the private vector into a block without copying the points. An empty array gets no block,
// and one that has a block keeps it.
void CPointArray::Share()
{
    if (m_block)
        return;
    if (m_compact && !m_small.empty()) {
        auto held = std::make_shared<const std::vector<SCompactPoint>>(std::move(m_small));
        m_small = {};
        // The points are reached through this pointer and the count; m_block just keeps their
        // memory alive, whatever kind of block it is.
        m_shared = held->data();
        m_sharedCount = held->size();
        m_block = std::move(held);
    } else if (!m_compact && !m_points.empty()) {
        auto held = std::make_shared<const std::vector<POINTF>>(std::move(m_points));
        m_points = {};
        m_sharedWide = held->data();
        m_sharedWideCount = held->size();
        m_block = std::move(held);
    }
}

// Leaves the array with a private vector of floats, whichever of the four states it was in, so the
// caller may write to m_points straight away.
void CPointArray::Widen()
{
    if (!m_compact) {
        OwnWide();
        return;
    }
    const SCompactPoint* small = Small();
    const size_t count = SmallCount();
    std::vector<POINTF> points;
    // Keeps the room reserved earlier, and leaves place for the point that Add is about to append.
    points.reserve(std::max(m_small.capacity(), count + 1));
    for (size_t i = 0; i < count; ++i)
        points.push_back({ static_cast<float>(small[i].x), static_cast<float>(small[i].y) });
    // The old storage is given up after the loop, as small points into it until then.
    m_points = std::move(points);
    m_small = {};
    m_block.reset();
    m_shared = nullptr;
    m_sharedCount = 0;
    m_compact = false;
}

void CPointArray::SetAt(int index, POINTF point)
{
    // Checked before anything is detached or widened, so a bad index leaves the array as it was.
    if (index < 0 || index >= GetSize())
        ThrowOutOfRange();
    if (m_compact && FitsCompact(point.x, point.y)) {
        OwnSmall();
        m_small[static_cast<size_t>(index)] = { static_cast<int16_t>(point.x), static_cast<int16_t>(point.y) };
        return;
    }
    // One point that does not fit turns the whole list into floats. In a list that is already
    // wide, a point that would fit is stored as floats too.
    Widen();
    m_points[static_cast<size_t>(index)] = point;
}

int CPointArray::Add(float x, float y)
{
    if (m_compact && FitsCompact(x, y)) {
        OwnSmall();
        m_small.push_back({ static_cast<int16_t>(x), static_cast<int16_t>(y) });
    } else {
        Widen();
        m_points.push_back({ x, y });
    }
    return GetSize() - 1;
}

int CPointArray::Append(const CPointArray& other)
{
    // The old size is also the index of the first point added: appending 2 points to 3 returns 3.
    const int old = GetSize();
    if (m_compact && other.m_compact) {
        if (old == 0 && other.m_block) {
            // Shares the other's block rather than copying its points.
            *this = other;
            return old;
        }
        OwnSmall();
        m_small.insert(m_small.end(), other.Small(), other.Small() + other.SmallCount());
        return old;
    }
    // At least one side holds floats here, so the result must as well; 16-bit points from the
    // other side are converted one by one.
    Widen();
    if (other.m_compact) {
        const SCompactPoint* small = other.Small();
        m_points.reserve(m_points.size() + other.SmallCount());
        for (size_t i = 0; i < other.SmallCount(); ++i)
            m_points.push_back({ static_cast<float>(small[i].x), static_cast<float>(small[i].y) });
    } else {
        m_points.insert(m_points.end(), other.Wide(), other.Wide() + other.WideCount());
    }
    return old;
}

void CPointArray::RemoveAll()
{
    m_small = {};
    m_block.reset();
    m_shared = nullptr;
    m_sharedCount = 0;
    m_points = {};
    m_sharedWide = nullptr;
    m_sharedWideCount = 0;
    // An emptied list starts compact again, even if it was wide before.
    m_compact = true;
}

void CPointArray::Reserve(int count)
{
    const auto n = static_cast<size_t>(count > 0 ? count : 0);
    if (m_compact) {
        // Room can be reserved in a private vector alone, so a shared block is copied out first,
        // even for a count of 0.
        OwnSmall();
        m_small.reserve(n);
    } else {
        OwnWide();
        m_points.reserve(n);
    }
}

void CPointArray::GetBounds(float& left, float& top, float& width, float& height) const
{
    if (IsEmpty()) {
        left = top = width = height = 0;
        return;
    }
    if (m_compact) {
        const SCompactPoint* small = Small();
        // Worked out in int because the span can exceed 16 bits: from -32768 to 32767 it is 65535.
        int minX = small[0].x, maxX = minX, minY = small[0].y, maxY = minY;
        for (size_t i = 0; i < SmallCount(); ++i) {
            minX = std::min<int>(minX, small[i].x);
            maxX = std::max<int>(maxX, small[i].x);
            minY = std::min<int>(minY, small[i].y);
            maxY = std::max<int>(maxY, small[i].y);
        }
        left = static_cast<float>(minX);
        top = static_cast<float>(minY);
        width = static_cast<float>(maxX - minX);
        height = static_cast<float>(maxY - minY);
        return;
    }
    const POINTF* wide = Wide();
    float minX = wide[0].x, maxX = minX, minY = wide[0].y, maxY = minY;
    for (size_t i = 0; i < WideCount(); ++i) {
        const POINTF& p = wide[i];
        // The running value comes first on purpose: std::min and std::max return their first
        // argument when the comparison fails, so a NaN after the first point is passed over.
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    left = minX;
    top = minY;
    width = maxX - minX;
    height = maxY - minY;
}

void CPointArray::AppendCoordinates(std::vector<float>& out, int first) const
{
    // The start is a point index, not a coordinate index: with 5 points and first 3, four floats
    // are added. A negative start takes all points, and one past the end takes none.
    const size_t from = static_cast<size_t>(std::clamp(first, 0, GetSize()));
    if (m_compact) {
        const SCompactPoint* small = Small();
        out.reserve(out.size() + 2 * (SmallCount() - from));
        for (size_t i = from; i < SmallCount(); ++i) {
            out.push_back(static_cast<float>(small[i].x));
            out.push_back(static_cast<float>(small[i].y));
        }
        return;
    }
    const POINTF* wide = Wide();
    out.reserve(out.size() + 2 * (WideCount() - from));
    for (size_t i = from; i < WideCount(); ++i) {
        out.push_back(wide[i].x);
        out.push_back(wide[i].y);
    }
}

namespace {

// Coordinates beyond 16 bits are clamped rather than wrapped into the opposite side; halves
// round away from zero and NaN gives 0, as RoundToInt has it. Clamped before rounding, which
// comes out the same, and rounded by adding a half in double (exact for any float in range),
// so a list of millions converts without a call per point.
inline int16_t ToStored(float v)
{
    // The comparison v == v fails for NaN alone. Clamping first keeps the cast below in range:
    // 40000 becomes 32767, then 32767.5, and is cut to 32767.
    const double clamped = std::clamp(v == v ? static_cast<double>(v) : 0.0, -32768.0, 32767.0);
    return static_cast<int16_t>(static_cast<int>(clamped + (clamped < 0 ? -0.5 : 0.5)));
}

// The record's 16-bit values of n float points, two points at a time where the processor has
// vector instructions (NaN converts to the pattern whose low 16 bits are 0, as ToStored has it).
void StoreWide(const POINTF* wide, int16_t* values, size_t n)
{
    // Shared by both loops: the vector loop takes whole pairs and the plain loop what is left. Of
    // 5 points the first 4 go in two rounds and the last one goes alone.
    size_t i = 0;
#if defined(__SSE2__)
    static_assert(sizeof(POINTF) == 2 * sizeof(float));
    const __m128d low = _mm_set1_pd(-32768.0);
    const __m128d high = _mm_set1_pd(32767.0);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d sign = _mm_set1_pd(-0.0);
    const auto convert = [&](__m128d v) {
        v = _mm_and_pd(v, _mm_cmpord_pd(v, v)); // NaN to 0
        v = _mm_min_pd(_mm_max_pd(v, low), high);
        // The half takes the sign of the value, and the conversion cuts toward zero: -2.5 becomes
        // -3.0 and gives -3, while 2.4 becomes 2.9 and gives 2.
        return _mm_cvttpd_epi32(_mm_add_pd(v, _mm_or_pd(_mm_and_pd(v, sign), half)));
    };
    for (; i + 2 <= n; i += 2) {
        float four[4] = { wide[i].x, wide[i].y, wide[i + 1].x, wide[i + 1].y };
        const __m128 v = _mm_loadu_ps(four);
        const __m128i a = convert(_mm_cvtps_pd(v));
        // The conversion to double reads the two low floats, so the second point is moved down
        // first.
        const __m128i b = convert(_mm_cvtps_pd(_mm_movehl_ps(v, v)));
        // Each result has its two ints in the low half; joined they make four, which are narrowed
        // to 16 bits. They were clamped already, so the saturation changes nothing.
        const __m128i packed = _mm_packs_epi32(_mm_unpacklo_epi64(a, b), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(values + 2 * i), packed);
    }
#endif
    for (; i < n; ++i) {
        values[2 * i] = ToStored(wide[i].x);
        values[2 * i + 1] = ToStored(wide[i].y);
    }
}

// The record's points go out this many at a time: a write per block, not per value.
constexpr size_t kWriteChunkPoints = 16384;

} // namespace

void CPointArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(GetSize()));
        // On a big-endian machine the pairs need their bytes swapped, so they take the buffered
        // way below.
        if (m_compact && std::endian::native == std::endian::little) {
            // The 16-bit pairs are the record's own bytes.
            const SCompactPoint* small = Small();
            for (size_t done = 0; done < SmallCount(); done += kWriteChunkPoints) {
                const size_t n = std::min(kWriteChunkPoints, SmallCount() - done);
                ar.Write(small + done, static_cast<UINT>(n * sizeof(SCompactPoint)));
            }
            return;
        }
        // Converted a block at a time into the record's 16-bit values, in a loop the compiler
        // turns into vector instructions.
        int16_t values[2048];
        // A point takes two values, so the buffer holds 1024 points: 3000 points go out as 1024,
        // 1024 and 952.
        constexpr size_t kPerBlock = std::size(values) / 2;
        const size_t count = static_cast<size_t>(GetSize());
        for (size_t done = 0; done < count; done += kPerBlock) {
            const size_t n = std::min(kPerBlock, count - done);
            if (m_compact) {
                // Copied so that the swap below works on the buffer and not on points that other
                // arrays may share.
                std::memcpy(values, Small() + done, n * sizeof(SCompactPoint));
            } else {
                // Fractions are lost in the record: 12.4 is written as 12 and reads back so.
                StoreWide(Wide() + done, values, n);
            }
            if constexpr (std::endian::native != std::endian::little) {
                for (size_t i = 0; i < 2 * n; ++i) {
                    const auto u = static_cast<uint16_t>(values[i]);
                    values[i] = static_cast<int16_t>(static_cast<uint16_t>((u >> 8) | (u << 8)));
                }
            }
            ar.Write(values, static_cast<UINT>(n * sizeof(SCompactPoint)));
        }
        return;
    }
    // Documents before version 515 hold each point as two 32-bit integers, 8 bytes instead of 4.
    const bool wide = DocumentLoadVersion < 515;
    const DWORD_PTR count = ar.ReadCount();
    // Refuse a count the stream cannot hold before reserving room for it.
    ar.CheckRemaining(static_cast<ULONGLONG>(count) * (wide ? 8 : 4));
    RemoveAll();
    if (!wide) {
        // One read for the whole list, into the reading's point block when there is one.
        SCompactPoint* into = nullptr;
        const std::shared_ptr<CPointBlock>& block = CPointBlock::ForReading();
        if (block && count > 0)
            into = static_cast<SCompactPoint*>(block->Take(count, sizeof(SCompactPoint), alignof(SCompactPoint)));
        const bool inBlock = into != nullptr;
        // Without a block, or when it gives no room, the points go into the array's own vector.
        if (!inBlock) {
            m_small.resize(count);
            into = m_small.data();
        }
        constexpr size_t kChunk = size_t { 1 } << 20;
        // Read in pieces because the byte count is passed as a UINT: a full piece of 1048576
        // points is 4194304 bytes.
        for (size_t done = 0; done < count; done += kChunk) {
            const size_t n = std::min(kChunk, count - done);
            ar.EnsureRead(into + done, static_cast<UINT>(n * sizeof(SCompactPoint)));
        }
        if constexpr (std::endian::native != std::endian::little) {
            const auto swap = [](int16_t v) {
                const auto u = static_cast<uint16_t>(v);
                return static_cast<int16_t>(static_cast<uint16_t>((u >> 8) | (u << 8)));
            };
            for (size_t i = 0; i < count; ++i)
                into[i] = { swap(into[i].x), swap(into[i].y) };
        }
        // The array refers to the block after all points are read and swapped, so a read that
        // throws leaves it empty. RemoveAll has already made it compact.
        if (inBlock) {
            // Holding the block keeps all of it alive, including room taken for other lists.
            m_block = block;
            m_shared = into;
            m_sharedCount = count;
        }
        return;
    }
    Reserve(static_cast<int>(std::min<DWORD_PTR>(count, INT32_MAX)));
    for (DWORD_PTR i = 0; i < count; ++i) {
        int32_t x, y;
        ar >> x >> y;
        // Add picks the form: the list stays compact until a coordinate beyond 16 bits turns up.
        Add(static_cast<float>(x), static_cast<float>(y));
    }
}

bool CPointArray::operator==(const CPointArray& other) const
{
    if (GetSize() != other.GetSize())
        return false;
    for (int i = 0; i < GetSize(); ++i) {
        // Compared as floats, so a compact and a wide list with the same points are equal. A list
        // with a NaN in it does not equal even itself.
        const POINTF a = GetAt(i);
        const POINTF b = other.GetAt(i);
        if (a.x != b.x || a.y != b.y)
            return false;
    }
    return true;
}
