// The string table is read from a resource that a build or an installer
// could get wrong; the reader must refuse anything malformed cleanly.
#include "calibration/XmlStringTable.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CXmlStringTable table;
    table.LoadFromBytes(std::span(data, size), u"", { 0x040C, 0x0409 });
    table.Lookup(u"CalibTapCalibrPoint");
    return 0;
}
