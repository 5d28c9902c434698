#include "capture/app/ProfileStore.h"

#include "platform/system/RegistryStore.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

CProfileStore::CProfileStore() = default;
CProfileStore::~CProfileStore() = default;

bool CProfileStore::IsDamagedHive(const std::filesystem::path& hiveFile) {
  std::error_code error;
  // A file whose presence cannot even be checked counts as damaged: hands off.
  if (!std::filesystem::exists(hiveFile, error)) return bool(error);
  std::ifstream in(hiveFile, std::ios::binary);
  if (!in) return true;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return true;
  return !kavro::CRegistryHive::Parse(bytes.data(), bytes.size()).has_value();
}

void CProfileStore::Configure(const CString& registryKey, const CString& profileName,
                              const std::filesystem::path& hiveFile) {
  registryKey_ = registryKey;
  profileName_ = profileName;
  store_ = std::make_unique<kavro::CRegistryStore>(hiveFile);
  readOnly_ = IsDamagedHive(hiveFile);
  if (readOnly_)
    std::fprintf(stderr, "settings: %s cannot be read; using defaults and leaving the file untouched\n",
                 hiveFile.string().c_str());
}

std::u16string CProfileStore::SectionKey(const char16_t* section) const {
  std::u16string key = u"Software\\";
  key += registryKey_.str();
  key += u'\\';
  key += profileName_.str();
  if (section) {
    key += u'\\';
    key += section;
  }
  return key;
}

int CProfileStore::ReadInt(const char16_t* section, const char16_t* name, int& value) const {
  if (store_ && !readOnly_ && section && name) {
    if (auto stored = store_->GetDword(SectionKey(section), name)) value = int(*stored);
  }
  return value;
}

bool CProfileStore::WriteInt(const char16_t* section, const char16_t* name, int value) {
  if (!store_ || readOnly_ || !section || !name) return false;
  return store_->SetDword(SectionKey(section), name, std::uint32_t(value));
}

void CProfileStore::ReadString(const char16_t* section, const char16_t* name, CString& value) const {
  if (!store_ || readOnly_ || !section || !name) return;
  if (auto stored = store_->GetString(SectionKey(section), name)) value = CString(std::move(*stored));
}

bool CProfileStore::WriteString(const char16_t* section, const char16_t* name, const char16_t* text) {
  if (!store_ || readOnly_ || !section) return false;
  if (!name) return store_->DeleteKey(SectionKey(section));
  if (!text) return store_->DeleteValue(SectionKey(section), name);
  return store_->SetString(SectionKey(section), name, text);
}
