#pragma once
// Records of the archive service: a meeting kept on the server after it ended
// or uploaded from a saved file, listed, retrieved, changed and deleted.
// Both sides treat the other's records as untrusted: texts and lists are
// bounded by the message, and the limits below bound what either side keeps.

#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetPackedDate.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kavro::meetings {

namespace msg {
    constexpr uint8_t kArchiveRequest = 160;
    constexpr uint8_t kArchiveChange = 161;
    constexpr uint8_t kArchiveResult = 162;
    constexpr uint8_t kArchiveRetrieve = 163;
    constexpr uint8_t kArchiveRetrieveReply = 164;
    constexpr uint8_t kArchiveQuery = 165;
    constexpr uint8_t kArchiveQueryReply = 166;
    constexpr uint8_t kArchiveAttributesRequest = 167;
    constexpr uint8_t kArchiveAttributes = 168;
    constexpr uint8_t kArchiveParametersRequest = 169;
    constexpr uint8_t kArchiveParameters = 170;
    constexpr uint8_t kArchiveChunk = 171;
} // namespace msg

namespace archive {
    // Status byte of 162 and 164.
    constexpr uint8_t kDone = 0;
    constexpr uint8_t kNameExists = 1;
    constexpr uint8_t kWrongSecret = 4;
    constexpr uint8_t kNotAvailableNow = 6;
    constexpr uint8_t kNoSpace = 8;
    constexpr uint8_t kDoneToo = 9;
    constexpr uint8_t kFailed = 2;
    inline bool IsDone(uint8_t status) { return status == kDone || status == kDoneToo; }

    // Mode of 160.
    constexpr uint8_t kAtEnd = 0;
    constexpr uint8_t kUpload = 2;
    constexpr uint8_t kRevoke = 0xFF;

    // Change flags of 161.
    constexpr uint16_t kNameChanged = 0x0001;
    constexpr uint16_t kPublishChanged = 0x0002;
    constexpr uint16_t kPeriodChanged = 0x0004;
    constexpr uint16_t kExpiryChanged = 0x0008;
    constexpr uint16_t kPasswordChanged = 0x0010;
    constexpr uint16_t kCodeChanged = 0x0020;
    constexpr uint16_t kDelete = 0x8000;

    // Query flags of 165.
    constexpr uint16_t kByName = 0x0001;
    constexpr uint16_t kByOwner = 0x0002;
    constexpr uint16_t kByDate = 0x0004;
    constexpr uint16_t kNameCaseSensitive = 0x0100;
    constexpr uint16_t kNameStartsWith = 0x0200;
    constexpr uint16_t kNameContains = 0x0400;
    constexpr uint16_t kOwnerCaseSensitive = 0x1000;
    constexpr uint16_t kOwnerStartsWith = 0x2000;
    constexpr uint16_t kOwnerContains = 0x4000;

    // Limits both sides hold to.
    constexpr size_t kMaxNameLength = 100; // characters of an archive name
    constexpr size_t kMaxSecretLength = 100; // characters of a password or code
    constexpr size_t kMaxIdsPerRequest = 200; // ids of one 167, rows of one list
    constexpr uint32_t kMaxFileSize = 512u << 20; // bytes of one archived meeting
    constexpr size_t kMaxConditionsLength = 4096; // bytes of the conditions of use
    // Data bytes of a full upload chunk for a message block of blockKiB KiB.
    constexpr size_t ChunkDataLength(int blockKiB) { return static_cast<size_t>(blockKiB) * 1024 - 139; }
} // namespace archive

// 160: archive the running meeting when it ends, announce an upload, or revoke.
struct SNetMsg160 : SNetRecord<SNetMsg160> {
    static constexpr size_t kMinSize = 30;
    uint8_t type = msg::kArchiveRequest;
    uint8_t publish = 0;
    uint8_t mode = archive::kAtEnd;
    SNetDateRange period;
    SNetPackedDate expiry;
    SNetPackedDate now;
    std::u16string name;
    std::u16string password;
    std::u16string code;

    template <class Io> void Fields(Io& io)
    {
        io.u8(publish);
        io.u8(mode);
        period.Fields(io);
        expiry.Fields(io);
        now.Fields(io);
        io.text(name);
        io.text(password);
        io.text(code);
    }
    // A revocation keeps the length of the full request with zeros after the mode.
    std::vector<uint8_t> BuildRevoke() const;
};

// 161: verify a security code, change an archived meeting, or delete it.
struct SNetMsg161 : SNetRecord<SNetMsg161> {
    static constexpr size_t kMinSize = 8;
    uint8_t type = msg::kArchiveChange;
    uint32_t meetingId = 0;
    uint16_t flags = 0;
    std::u16string code;
    // The full form only: the attributes after the code.
    bool full = false;
    uint8_t publish = 0;
    SNetDateRange period;
    SNetPackedDate expiry;
    SNetPackedDate now;
    std::u16string newName;
    std::u16string newPassword;
    std::u16string newCode;

    template <class Io> void Fields(Io& io)
    {
        io.u32(meetingId);
        io.u16(flags);
        io.text(code);
        if constexpr (Io::kReading)
            full = !io.AtEnd();
        if (!full)
            return;
        io.u8(publish);
        period.Fields(io);
        expiry.Fields(io);
        now.Fields(io);
        io.text(newName);
        io.text(newPassword);
        io.text(newCode);
    }
};

// 162: the result of 160, 161 and of a finished upload.
struct SNetMsg162 : SNetRecord<SNetMsg162> {
    static constexpr size_t kMinSize = 6;
    uint8_t type = msg::kArchiveResult;
    uint8_t status = archive::kDone;
    uint32_t archiveId = 0;
    std::u16string suggestedName; // with status 1 only

    template <class Io> void Fields(Io& io)
    {
        io.u8(status);
        io.u32(archiveId);
        if (status != archive::kNameExists)
            return;
        if constexpr (Io::kReading) {
            if (io.AtEnd())
                return;
        }
        io.text(suggestedName);
    }
};

// 163: retrieve one meeting.
struct SNetMsg163 : SNetRecord<SNetMsg163> {
    static constexpr size_t kMinSize = 6;
    uint8_t type = msg::kArchiveRetrieve;
    uint32_t meetingId = 0;
    std::u16string password;

    template <class Io> void Fields(Io& io)
    {
        io.u32(meetingId);
        io.text(password);
    }
};

// 164: where the retrieved meeting's file can be downloaded.
struct SNetMsg164 : SNetRecord<SNetMsg164> {
    static constexpr size_t kMinSize = 23;
    uint8_t type = msg::kArchiveRetrieveReply;
    uint32_t meetingId = 0;
    uint8_t status = archive::kDone;
    uint32_t fileSize = 0;
    SNetDateRange period;
    std::u16string location; // host and path, without "http://"

    template <class Io> void Fields(Io& io)
    {
        io.u32(meetingId);
        io.u8(status);
        io.u32(fileSize);
        period.Fields(io);
        io.text(location);
    }
};

// 165: find archived meetings.
struct SNetMsg165 : SNetRecord<SNetMsg165> {
    static constexpr size_t kMinSize = 25;
    uint8_t type = msg::kArchiveQuery;
    uint16_t flags = 0;
    uint8_t sortKey = 0; // 0 none, 1 name, 2 owner, 3 archive date, 4 size, 5 expiry
    uint8_t descending = 0;
    std::u16string name;
    std::u16string owner;
    SNetPackedDate from;
    SNetPackedDate to;
    SNetPackedDate now;

    template <class Io> void Fields(Io& io)
    {
        io.u16(flags);
        io.u8(sortKey);
        io.u8(descending);
        io.text(name);
        io.text(owner);
        from.Fields(io);
        to.Fields(io);
        now.Fields(io);
    }
    // The look-up of one meeting by its exact name.
    static SNetMsg165 ByName(const std::u16string& name, std::time_t now);
};

// 166: how many meetings matched and the ids of those sent.
struct SNetMsg166 : SNetRecord<SNetMsg166> {
    static constexpr size_t kMinSize = 9;
    uint8_t type = msg::kArchiveQueryReply;
    uint32_t total = 0;
    std::vector<uint32_t> ids;

    template <class Io> void Fields(Io& io)
    {
        io.u32(total);
        CountedList<uint32_t>(io, ids, 4, [&](uint32_t& id) { io.u32(id); });
    }
};

// 167: the attributes of these meetings, please.
struct SNetMsg167 : SNetRecord<SNetMsg167> {
    static constexpr size_t kMinSize = 9;
    uint8_t type = msg::kArchiveAttributesRequest;
    SNetPackedDate now;
    std::vector<uint32_t> ids;

    template <class Io> void Fields(Io& io)
    {
        now.Fields(io);
        CountedList<uint16_t>(io, ids, 4, [&](uint32_t& id) { io.u32(id); });
    }
};

// 168: the attributes of one meeting.
struct SNetMsg168 : SNetRecord<SNetMsg168> {
    // The fixed fields and the two texts' ends: a meeting may have an empty name and owner.
    static constexpr size_t kMinSize = 39;
    uint8_t type = msg::kArchiveAttributes;
    uint32_t meetingId = 0;
    uint8_t unused = 0;
    std::u16string name;
    uint8_t publish = 0;
    uint8_t passwordRequired = 0;
    uint8_t codeRequired = 0;
    uint32_t fileSize = 0;
    SNetDateRange period;
    SNetPackedDate archived;
    SNetPackedDate expiry;
    std::u16string owner;

    template <class Io> void Fields(Io& io)
    {
        io.u32(meetingId);
        io.u8(unused);
        io.text(name);
        io.u8(publish);
        io.u8(passwordRequired);
        io.u8(codeRequired);
        io.u32(fileSize);
        period.Fields(io);
        archived.Fields(io);
        expiry.Fields(io);
        io.text(owner);
    }
};

// 169: the server's archive parameters, please.
struct SNetMsg169 : SNetRecord<SNetMsg169> {
    static constexpr size_t kMinSize = 3;
    uint8_t type = msg::kArchiveParametersRequest;
    uint16_t language = 0x0409;

    template <class Io> void Fields(Io& io) { io.u16(language); }
};

// 170: storage periods and the conditions of use. A reply shorter than 11
// bytes carries the two periods only.
struct SNetMsg170 {
    static constexpr size_t kMinSize = 5;
    uint16_t defaultDays = 30;
    uint16_t maximumDays = 0xFFFF;
    std::u16string conditions;

    std::vector<uint8_t> Build() const;
    static std::optional<SNetMsg170> Parse(std::span<const uint8_t> message);
};

// 171: one chunk of an uploaded meeting file.
struct SArchiveChunkHeader : SNetRecord<SArchiveChunkHeader> {
    static constexpr size_t kMinSize = 19;
    uint8_t type = msg::kArchiveChunk;
    uint32_t archiveId = 0;
    uint32_t totalSize = 0;
    uint16_t chunkCount = 0;
    uint16_t index = 0;
    uint32_t offset = 0;
    std::vector<uint8_t> data;

    template <class Io> void Fields(Io& io)
    {
        io.u32(archiveId);
        io.u32(totalSize);
        io.u16(chunkCount);
        io.u16(index);
        io.u32(offset);
        uint16_t length = static_cast<uint16_t>(data.size());
        io.u16(length);
        if constexpr (Io::kReading) {
            if (length > io.Remaining()) {
                io.Skip(length); // fails the read: a chunk longer than its message
                return;
            }
            data.resize(length);
        }
        io.raw(data.data(), data.size());
    }
};

} // namespace kavro::meetings
