// Bytes from another process on the instance socket: records and replies.
#include "capture/app/CopyDataRecord.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t offset = 0;
  while (offset < size) {
    SCopyDataRecord record;
    std::size_t consumed = 0;
    auto state = ParseCopyDataRecord(data + offset, size - offset, record, consumed);
    if (state != ECopyDataParse::Complete) break;
    if (consumed == 0 || consumed > size - offset || record.data.size() > kMaxCopyData) std::abort();
    // What was read encodes back to the same bytes.
    auto again = EncodeCopyDataRecord(record);
    if (again.size() != consumed) std::abort();
    for (std::size_t i = 0; i < consumed; ++i)
      if (again[i] != data[offset + i]) std::abort();
    offset += consumed;
  }
  std::int32_t result = 0;
  ParseCopyDataReply(data, size, result);
  return 0;
}
