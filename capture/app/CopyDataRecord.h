#pragma once
// The records a second copy of the program sends to the running one over the
// per-user instance socket (see InstanceChannel.h), and their byte form. All
// fields little-endian:
//   request: u32 magic "KCD1", u32 kind (1 activate, 2 copy data), u32 code
//            (WM_COPYDATA's dwData), u32 length, length bytes of data
//   reply:   u32 magic "KCR1", i32 result
// The data of a copy-data record is at most kMaxCopyData bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

struct SCopyDataRecord {
  enum Kind : std::uint32_t { Activate = 1, CopyData = 2 };
  std::uint32_t kind = CopyData;
  std::uint32_t code = 0;
  std::vector<std::uint8_t> data;
};

constexpr std::uint32_t kCopyDataMagic = 0x3144434B;  // "KCD1"
constexpr std::uint32_t kCopyReplyMagic = 0x3152434B; // "KCR1"
constexpr std::size_t kCopyDataHeaderSize = 16;
// Room for a path of 32767 UTF-16 units and its terminating zero.
constexpr std::size_t kMaxCopyData = 65536;

enum class ECopyDataParse { Incomplete, Complete, Invalid };

std::vector<std::uint8_t> EncodeCopyDataRecord(const SCopyDataRecord& record);
// Reads one record from the front of bytes. Complete sets consumed to the
// record's size; Incomplete asks for more bytes; Invalid means the peer is
// not speaking this protocol (bad magic, unknown kind, data too long).
ECopyDataParse ParseCopyDataRecord(const std::uint8_t* bytes, std::size_t size, SCopyDataRecord& record,
                                   std::size_t& consumed);

std::vector<std::uint8_t> EncodeCopyDataReply(std::int32_t result);
ECopyDataParse ParseCopyDataReply(const std::uint8_t* bytes, std::size_t size, std::int32_t& result);
