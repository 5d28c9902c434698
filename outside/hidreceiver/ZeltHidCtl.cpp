#include "outside/hidreceiver/ZeltHidCtl.h"

#include <cstring>

namespace {

int NotFound(std::uint8_t* information, int* count)
{
    if (information)
        std::memset(information, 0, kZHCDeviceInformationSize);
    if (count)
        *count = 0;
    return 0;
}

} // namespace

int ZHCFindTheHID(std::uint8_t* information, int* count) { return NotFound(information, count); }
int ZHCFindTheHID_Win8(std::uint8_t* information, int* count) { return NotFound(information, count); }
void ZHCSetReturnHandle(IZHCReportWindow*) { }
int ZHCGetFirmReceive(std::uint8_t*, int) { return 0; }
void ZHCResetHID() { }
void ZHCSetDistMode(int, int) { }
