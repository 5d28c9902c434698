// Any file a person may offer as their certificate with its key (PKCS#12),
// opened with the password "pw".
#include "capture/meetings/ClientCertificateStore.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using namespace kavro::meetings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const auto identity = CClientCertificateStore::ReadPkcs12(std::span(data, size), u"pw", error);
    // Whatever is accepted is whole: a certificate, its key, and a name.
    if (identity && (!identity->certificate || !identity->key || identity->name.empty()))
        __builtin_trap();
    if (!identity && error.empty())
        __builtin_trap();
    return 0;
}
