#pragma once
// What the record fuzz targets share: the same bytes parsed as each record type, and every record
// that parsed built back.

#include <cstdint>
#include <span>

namespace kavro::meetings::fuzz {

template <class... Records> void ParseAndBuild(std::span<const uint8_t> message)
{
    (
        [&] {
            if (auto record = Records::Parse(message))
                (void)record->Build();
        }(),
        ...);
}

} // namespace kavro::meetings::fuzz
