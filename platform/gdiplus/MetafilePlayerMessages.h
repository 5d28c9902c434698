#pragma once
// What the program and its metafile player (KavroMetafilePlayer) say to each other over the
// player's standard streams. Request: u32 width, u32 height (the picture's pixels), then the
// metafile's bytes. Answer: u32 width, u32 height, then width × height premultiplied ARGB pixels,
// each a little-endian u32, row by row. Each side trusts nothing of the other: sizes are checked
// before anything is allocated.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Gdiplus {

// The largest picture the player draws: far beyond the pixel budget of pictures on pages.
constexpr uint32_t kMaxPlayerSide = 16384;
constexpr uint64_t kMaxPlayerPixels = 64ull << 20;
constexpr size_t kMaxPlayerMetafileBytes = 80'000'000;
constexpr size_t kPlayerHeaderBytes = 8;
// The player writes a byte here once it has started and read its request, just before it draws:
// the drawing's time limit counts from that word, so a slow start is not taken for a player
// that loops.
constexpr int kPlayerStartDescriptor = 3;

struct SMetafilePlayerRequest {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string_view bits;
};

namespace detail {
    inline void PutU32(std::string& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    }
    inline uint32_t GetU32(std::string_view in, size_t at)
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(static_cast<uint8_t>(in[at + static_cast<size_t>(i)])) << (8 * i);
        return v;
    }
} // namespace detail

inline bool IsPlayerSize(uint32_t width, uint32_t height)
{
    return width > 0 && height > 0 && width <= kMaxPlayerSide && height <= kMaxPlayerSide
        && uint64_t(width) * height <= kMaxPlayerPixels;
}

inline size_t PlayerAnswerBytes(uint32_t width, uint32_t height)
{
    return kPlayerHeaderBytes + size_t(width) * height * 4;
}

inline std::string EncodeMetafileRequest(uint32_t width, uint32_t height, const uint8_t* bits, size_t count)
{
    std::string out;
    out.reserve(kPlayerHeaderBytes + count);
    detail::PutU32(out, width);
    detail::PutU32(out, height);
    out.append(reinterpret_cast<const char*>(bits), count);
    return out;
}

inline std::optional<SMetafilePlayerRequest> DecodeMetafileRequest(std::string_view in)
{
    if (in.size() < kPlayerHeaderBytes || in.size() - kPlayerHeaderBytes > kMaxPlayerMetafileBytes)
        return std::nullopt;
    SMetafilePlayerRequest request { detail::GetU32(in, 0), detail::GetU32(in, 4), in.substr(kPlayerHeaderBytes) };
    if (!IsPlayerSize(request.width, request.height))
        return std::nullopt;
    return request;
}

inline std::string EncodeMetafileAnswer(const QImage& drawn)
{
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::string out;
    out.reserve(PlayerAnswerBytes(static_cast<uint32_t>(image.width()), static_cast<uint32_t>(image.height())));
    detail::PutU32(out, static_cast<uint32_t>(image.width()));
    detail::PutU32(out, static_cast<uint32_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            detail::PutU32(out, line[x]);
    }
    return out;
}

// The drawn picture, only when it has exactly the size that was asked for.
inline std::optional<QImage> DecodeMetafileAnswer(std::string_view in, uint32_t width, uint32_t height)
{
    if (!IsPlayerSize(width, height) || in.size() != PlayerAnswerBytes(width, height) || detail::GetU32(in, 0) != width
        || detail::GetU32(in, 4) != height)
        return std::nullopt;
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    size_t at = kPlayerHeaderBytes;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, at += 4) {
            uint32_t pixel = detail::GetU32(in, at);
            // Premultiplied colour never exceeds its alpha; a lying answer is brought into line.
            const uint32_t alpha = pixel >> 24;
            for (int shift = 0; shift < 24; shift += 8)
                if (((pixel >> shift) & 0xFF) > alpha)
                    pixel = (pixel & ~(0xFFu << shift)) | (alpha << shift);
            line[x] = pixel;
        }
    }
    return image;
}

} // namespace Gdiplus
