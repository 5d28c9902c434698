// The service's command line, as an installer, systemd or a person may give it: the input is
// split at zero bytes into arguments. A line with both install and uninstall is never valid.
#include "service/ServiceShell.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += char(data[i]);
    }
    const auto line = kavro::service::ParseServiceCommandLine(args);
    bool install = false, uninstall = false;
    for (const std::string& arg : args) {
        std::string lower;
        for (char c : arg)
            lower += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        install |= lower == "-install";
        uninstall |= lower == "-uninstall";
    }
    if (install && uninstall && line.valid)
        std::abort();
    return 0;
}
