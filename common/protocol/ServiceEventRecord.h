#pragma once
// The 72-byte event record that the service writes on a client's pipe 1, and
// the 32-byte pen data it carries for pen samples.

#include "common/protocol/DeviceServiceProtocol.h"

#include <array>
#include <cstdint>
#include <optional>

namespace kavro::protocol {

// `SDevicePenData`, as the pen-device library posts it with a pen message.
struct SDevicePenData {
    std::uint32_t toolId = 0;
    std::uint32_t reserved4 = 0; // opaque
    double x = 0.0; // receiver units
    double y = 0.0;
    std::uint32_t aux = 0; // opaque; the client copies it into its sample
    std::uint32_t reserved28 = 0; // opaque

    bool operator==(const SDevicePenData&) const = default;

    std::array<std::uint8_t, kPenDataSize> Encode() const;
    static SDevicePenData Decode(const std::uint8_t* bytes); // exactly kPenDataSize bytes
};

// `SServiceEventRecord`.
struct SServiceEventRecord {
    static constexpr std::uint8_t kFlagCalibrated = 0x01;

    std::uint32_t port = 0;
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;
    std::uint8_t flags = 0;
    SDevicePenData penData; // zero for anything but pen samples
    double screenX = 0.0; // 0.0 unless kFlagCalibrated
    double screenY = 0.0;

    bool operator==(const SServiceEventRecord&) const = default;
    bool IsCalibrated() const { return (flags & kFlagCalibrated) != 0; }

    // The record as the service queues it: pen samples carry their pen data and
    // wParam 0, other messages their wParam and zero pen data.
    static SServiceEventRecord Make(std::uint32_t port, std::uint32_t message, std::uint32_t wParam,
        const SDevicePenData* penData, std::uint32_t lParam, bool calibrated, double screenX, double screenY);

    std::array<std::uint8_t, kEventRecordSize> Encode() const;
    // nullopt unless exactly kEventRecordSize bytes.
    static std::optional<SServiceEventRecord> Decode(const std::uint8_t* bytes, size_t size);
};

} // namespace kavro::protocol
