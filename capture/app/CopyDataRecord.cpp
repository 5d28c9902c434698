/*
 * Turns the request and reply records into bytes and back. The encoders write their numbers
 * through PutU32, and the parsers read them through GetU32 and can be called again with a longer
 * buffer as bytes arrive. The parsed record or result is written only when the answer is Complete,
 * so a caller must not use it after Incomplete or Invalid.
 */
#include "capture/app/CopyDataRecord.h"

namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Lowest byte first, whatever the machine's own order: 0x3144434B goes out as 4B 43 44 31, the
  // letters KCD1.
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

} // namespace

std::vector<std::uint8_t> EncodeCopyDataRecord(const SCopyDataRecord& record) {
  std::vector<std::uint8_t> out;
  out.reserve(kCopyDataHeaderSize + record.data.size());
  PutU32(out, kCopyDataMagic);
  PutU32(out, record.kind);
  PutU32(out, record.code);
  PutU32(out, std::uint32_t(record.data.size()));
  out.insert(out.end(), record.data.begin(), record.data.end());
  return out;
}

ECopyDataParse ParseCopyDataRecord(const std::uint8_t* bytes, std::size_t size, SCopyDataRecord& record,
                                   std::size_t& consumed) {
  consumed = 0;
  // Check what has arrived as early as possible, so garbage is refused
  // before the peer makes us wait for a length it made up.
  if (size >= 4 && GetU32(bytes) != kCopyDataMagic) return ECopyDataParse::Invalid;
  if (size >= 8) {
    std::uint32_t kind = GetU32(bytes + 4);
    if (kind != SCopyDataRecord::Activate && kind != SCopyDataRecord::CopyData) return ECopyDataParse::Invalid;
  }
  if (size >= 16 && GetU32(bytes + 12) > kMaxCopyData) return ECopyDataParse::Invalid;
  if (size < kCopyDataHeaderSize) return ECopyDataParse::Incomplete;
  std::size_t length = GetU32(bytes + 12);
  // An activate record carries no data, so another length is refused without waiting for the
  // bytes.
  if (GetU32(bytes + 4) == SCopyDataRecord::Activate && length != 0) return ECopyDataParse::Invalid;
  // The header test above keeps this subtraction from wrapping. With size 20 and length 10, 4 is
  // less than 10, so more bytes are awaited.
  if (size - kCopyDataHeaderSize < length) return ECopyDataParse::Incomplete;
  record.kind = GetU32(bytes + 4);
  record.code = GetU32(bytes + 8);
  record.data.assign(bytes + kCopyDataHeaderSize, bytes + kCopyDataHeaderSize + length);
  // Bytes after this point are not looked at; consumed tells the caller where they start.
  consumed = kCopyDataHeaderSize + length;
  return ECopyDataParse::Complete;
}

std::vector<std::uint8_t> EncodeCopyDataReply(std::int32_t result) {
  std::vector<std::uint8_t> out;
  PutU32(out, kCopyReplyMagic);
  PutU32(out, std::uint32_t(result));
  return out;
}

ECopyDataParse ParseCopyDataReply(const std::uint8_t* bytes, std::size_t size, std::int32_t& result) {
  if (size >= 4 && GetU32(bytes) != kCopyReplyMagic) return ECopyDataParse::Invalid;
  if (size < 8) return ECopyDataParse::Incomplete;
  // Unlike a request, a reply must fill the buffer exactly, so extra bytes make it invalid.
  if (size > 8) return ECopyDataParse::Invalid;
  result = std::int32_t(GetU32(bytes + 4));
  return ECopyDataParse::Complete;
}
