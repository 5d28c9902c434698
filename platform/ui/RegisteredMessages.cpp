#include "platform/ui/RegisteredMessages.h"

#include <map>
#include <mutex>

UINT RegisterWindowMessage(const CString& name) {
  static std::mutex mutex;
  static std::map<std::u16string, UINT> ids;
  static UINT next = kFirstRegisteredMessage;
  if (name.IsEmpty()) return 0;
  // Names compare without case, as atom names do.
  std::u16string key = name.str();
  for (auto& ch : key)
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
  std::lock_guard lock(mutex);
  if (auto it = ids.find(key); it != ids.end()) return it->second;
  if (next > kLastRegisteredMessage) return 0;
  ids.emplace(key, next);
  return next++;
}
