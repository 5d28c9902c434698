/*
 * Finds a HID receiver, real or simulated, and passes its reports to the one window registered for
 * them. A real device is read on a thread of its own that starts when the device is found and ends
 * on a reset, a read error or program exit; simulated reports are delivered on the thread that
 * hands them in. Both ways meet in Deliver under the same lock, and reports that arrive while no
 * window is registered are dropped.
 */
#include "outside/hidreceiver/ZeltHidCtl.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if KAVRO_HAVE_HIDAPI
#include <hidapi/hidapi.h>
#endif

namespace {

struct SLibrary {
    std::mutex lock; // guards everything below and every call of the handle
    IZHCReportWindow* handle = nullptr;
    bool simulated = false;
#if KAVRO_HAVE_HIDAPI
    hid_device* device = nullptr;
    std::thread reader;
    // Atomic because the reader checks it without taking the lock.
    std::atomic<bool> stopping { false };

    // A receiver still open when the program ends is let go first.
    ~SLibrary()
    {
        // The reader must have ended before the device is closed, because it may be in the middle
        // of a read.
        stopping = true;
        if (reader.joinable())
            reader.join();
        if (device)
            hid_close(device);
    }
#endif
};

SLibrary& Library()
{
    static SLibrary library;
    return library;
}

void Deliver(SLibrary& library, const std::uint8_t* bytes, size_t size)
{
    // The caller holds the lock. Short reports are filled up with zeros and long ones cut to
    // kZHCReportSize. The buffer lives only until this function returns.
    std::array<std::uint8_t, kZHCReportSize> report {};
    std::memcpy(report.data(), bytes, std::min(size, report.size()));
    if (library.handle)
        library.handle->PostReport(kZHCReportMessage, report.data());
}

#if KAVRO_HAVE_HIDAPI
// "vvvv:pppp,..." from KAVRO_HIDRECEIVER_IDS.
std::vector<std::pair<unsigned short, unsigned short>> ConfiguredIds()
{
    std::vector<std::pair<unsigned short, unsigned short>> ids;
    const char* text = std::getenv("KAVRO_HIDRECEIVER_IDS");
    std::string rest = text ? text : "";
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string one = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        auto colon = one.find(':');
        // An entry without a colon is skipped and the rest still count: "1a2b:3c4d,5e6f" gives one
        // pair.
        if (colon == std::string::npos)
            continue;
        char* end = nullptr;
        unsigned long vendor = std::strtoul(one.c_str(), &end, 16);
        unsigned long product = std::strtoul(one.c_str() + colon + 1, &end, 16);
        // Zero is refused because hidapi takes it as a wildcard that matches any vendor or
        // product. This also drops text that is not a hexadecimal number.
        if (vendor <= 0xFFFF && product <= 0xFFFF && vendor && product)
            ids.emplace_back(static_cast<unsigned short>(vendor), static_cast<unsigned short>(product));
    }
    return ids;
}

void CloseDevice(SLibrary& library, std::unique_lock<std::mutex>& held)
{
    if (!library.device)
        return;
    library.stopping = true;
    // The thread is moved out while the lock is still held, since library.reader must not be
    // touched after the unlock. Joining with the lock held would deadlock with a reader waiting to
    // deliver.
    std::thread reader = std::move(library.reader);
    held.unlock(); // the reader takes the lock to deliver
    if (reader.joinable())
        reader.join();
    held.lock();
    hid_close(library.device);
    library.device = nullptr;
    library.stopping = false;
}

void ReadReports(SLibrary& library, hid_device* device)
{
    std::array<std::uint8_t, 64> buffer {};
    while (!library.stopping) {
        // The 100 ms limit lets the loop notice a stop request even when the receiver sends
        // nothing.
        int n = hid_read_timeout(device, buffer.data(), buffer.size(), 100);
        if (n < 0)
            break; // unplugged: the service sees no more reports
        if (n == 0)
            continue;
        std::lock_guard lock(library.lock);
        Deliver(library, buffer.data(), static_cast<size_t>(n));
    }
}

int FindReal(SLibrary& library, int* count)
{
    // A device already open is reported again without a second open or a second reader.
    if (library.device) {
        *count = 1;
        return 1;
    }
    auto ids = ConfiguredIds();
    if (ids.empty() || hid_init() != 0)
        return 0;
    for (auto [vendor, product] : ids) {
        hid_device_info* found = hid_enumerate(vendor, product);
        // The path is copied because freeing the list also frees the string it points to.
        std::string path = found && found->path ? found->path : "";
        hid_free_enumeration(found);
        if (path.empty())
            continue;
        library.device = hid_open_path(path.c_str());
        if (!library.device)
            continue;
        hid_device* device = library.device;
        // The search still holds the lock here, so the first report cannot be delivered before the
        // search has finished.
        library.reader = std::thread([&library, device] { ReadReports(library, device); });
        *count = 1;
        return 1;
    }
    return 0;
}
#endif

int Find(std::uint8_t* information, int* count)
{
    int ignored = 0;
    if (!count)
        count = &ignored;
    if (information)
        std::memset(information, 0, kZHCDeviceInformationSize);
    *count = 0;
    SLibrary& library = Library();
    std::lock_guard lock(library.lock);
    // A simulated receiver comes first: while it is attached, no real device is looked for.
    if (library.simulated) {
        *count = 1;
        return 1;
    }
#if KAVRO_HAVE_HIDAPI
    return FindReal(library, count);
#else
    return 0;
#endif
}

} // namespace

int ZHCFindTheHID(std::uint8_t* information, int* count) { return Find(information, count); }
int ZHCFindTheHID_Win8(std::uint8_t* information, int* count) { return Find(information, count); }

void ZHCSetReturnHandle(IZHCReportWindow* window)
{
    // Reports are posted under this lock, so once this returns the previous window gets no more of
    // them.
    std::lock_guard lock(Library().lock);
    Library().handle = window;
}

int ZHCGetFirmReceive(std::uint8_t*, int) { return 0; }

void ZHCResetHID()
{
#if KAVRO_HAVE_HIDAPI
    SLibrary& library = Library();
    // Only a real device is closed. The registered window and the simulated receiver stay as they
    // are, and a later search can open the device again.
    std::unique_lock lock(library.lock);
    CloseDevice(library, lock);
#endif
}

void ZHCSetDistMode(int, int) { }

void ZHCSimulateReceiver(bool attached)
{
    std::lock_guard lock(Library().lock);
    Library().simulated = attached;
}

bool ZHCSimulateReport(const std::uint8_t* report, int size)
{
    SLibrary& library = Library();
    std::lock_guard lock(library.lock);
    if (!library.simulated || !library.handle || !report || size < 0)
        return false;
    // PostReport runs with the lock held, so it must not call back into functions here that take
    // it.
    Deliver(library, report, static_cast<size_t>(size));
    return true;
}
