// Any text a settings file may hold where a protected secret belongs.
#include "capture/meetings/SecretProtector.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace kavro::meetings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const CSecretProtector protector = [] {
        const auto keyFile = std::filesystem::temp_directory_path()
            / ("kavro-fuzz-secret-" + std::to_string(::getpid())) / "secret.key";
        CSecretProtector made(keyFile);
        made.Protect(u"seed"); // makes the key, so decryption is reached
        return made;
    }();
    (void)protector.Unprotect(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
