/*
 * Runs the calibration manager and the connection adapter against a scripted service that speaks
 * in signed integers and window handles. The first test checks that device data reaches the
 * manager through the adapter, also for a copied manager. The second follows port windows as they
 * are turned into handles and back, using a handle table that is installed through a free function
 * and not passed to the adapter.
 */
#include "calibration/ServiceConnectionAdapter.h"
#include "calibration/CalibrationManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A device-service connection as the front end and the service provide it.
class ScriptedServiceConnection : public IKavroServiceConnection {
public:
    std::uint32_t deviceType = 0, deviceVersion = 0, features = 0;
    std::vector<std::int32_t> tables;
    HWND portWindow = 0;
    std::vector<std::int32_t> resolutions;

    HWND SetPortWindow(std::int32_t, HWND window) override
    {
        HWND previous = portWindow;
        portWindow = window;
        return previous;
    }
    std::uint32_t GetHardwareInfo(std::int32_t, std::int32_t, SDeviceHardwareInfo* info) override
    {
        info->bytes.fill(0);
        // Four bytes each are copied at offsets 12 and 16, and the rest stays zero from the fill
        // above.
        std::memcpy(info->bytes.data() + 12, &deviceType, 4);
        std::memcpy(info->bytes.data() + 16, &deviceVersion, 4);
        return 0;
    }
    std::uint32_t GetHardwareFeatures(std::int32_t, std::int32_t, std::uint32_t* bits) override
    {
        *bits = features;
        return 0;
    }
    std::uint32_t EnumCalibTable(
        std::int32_t, std::int32_t index, std::int32_t* a, std::int32_t* b, std::int32_t* c) override
    {
        // Past the last table the call returns 8 and writes none of the outputs, which ends an
        // enumeration by index.
        if (index < 0 || index >= static_cast<std::int32_t>(tables.size()))
            return 8;
        *a = tables[static_cast<std::size_t>(index)];
        // This output may be null; the other two are written unconditionally.
        if (b)
            *b = 0;
        *c = static_cast<std::int32_t>(tables.size());
        return 0;
    }
    std::uint32_t SetResolution(std::int32_t, std::int32_t value) override
    {
        resolutions.push_back(value);
        return 0;
    }
};

// Serves purely as an address to pass around; messages posted to it are dropped.
class NullWindow : public ICalibrationPortWindow {
public:
    void PostPortMessage(unsigned, std::uintptr_t, std::intptr_t, const SCalibrationPenData*) override { }
};

class RecordingHandles : public IPortWindowHandles {
public:
    std::map<HWND, ICalibrationPortWindow*> attached;
    // Handles run 0x20000, 0x20004 and so on, which keeps them apart from the 0x10004 that the
    // test uses as a foreign window.
    HWND next = 0x20000;
    HWND Attach(ICalibrationPortWindow* window) override
    {
        attached[next] = window;
        // Returns the handle just used as the map key and advances next in the same step.
        return std::exchange(next, next + 4);
    }
    ICalibrationPortWindow* Release(HWND handle) override
    {
        auto it = attached.find(handle);
        // A handle that was not attached here, such as 0x10004, gives null and leaves the map
        // unchanged.
        if (it == attached.end())
            return nullptr;
        ICalibrationPortWindow* window = it->second;
        attached.erase(it);
        return window;
    }
};

TEST(ServiceConnectionAdapter, ManagerOverAServiceConnectionReadsTheDevice)
{
    ScriptedServiceConnection service;
    service.deviceType = 33;
    service.deviceVersion = 1;
    CCalibrationManager corrected(&service, 3, false);
    EXPECT_TRUE(corrected.transform->HasCorrection());
    EXPECT_FALSE(corrected.IsEmbeddedCalibrationUnit());

    // The new features and table are checked on a newly built manager; the one above was built
    // while both were still empty.
    service.features = 1;
    service.tables = { static_cast<std::int32_t>(CCalibrationManager::EmbeddedTableKey(1280, 1024)) };
    CCalibrationManager embedded(&service, 3, false);
    ASSERT_TRUE(embedded.IsEmbeddedCalibrationUnit());
    embedded.OnDisplayChange(1280, 1024);
    EXPECT_TRUE(embedded.IsCalibrated());
    // The record is shared by the managers over this service, so a size of 1 covers both
    // constructions and the display change.
    EXPECT_EQ(service.resolutions.size(), 1u);

    // Copies keep working through the adapter their original made.
    CCalibrationManager copy(embedded);
    copy.OnDisplayChange(1280, 1024);
    EXPECT_TRUE(copy.IsCalibrated());
    // Growing from 1 to 2 shows that the copy reaches the same service object as its original.
    EXPECT_EQ(service.resolutions.size(), 2u);

    // The cast selects the constructor for service connections. A null service must leave the
    // manager with no connection at all, not with an adapter around null.
    CCalibrationManager none(static_cast<IKavroServiceConnection*>(nullptr), 3, false);
    EXPECT_EQ(none.connection, nullptr);
}

TEST(ServiceConnectionAdapter, PortWindowsTravelAsHandles)
{
    ScriptedServiceConnection service;
    service.portWindow = 0x10004; // the front end's own window
    RecordingHandles handles;
    SetPortWindowHandles(&handles);
    CServiceConnectionAdapter adapter(&service);
    NullWindow screen;

    // No window object exists for 0x10004, yet the result must be non-null: it stands for that
    // handle, so passing it back can restore the number.
    ICalibrationPortWindow* previous = adapter.SetPortWindow(3, &screen);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(service.portWindow, 0x20000u);
    EXPECT_EQ(handles.attached.at(0x20000), &screen);

    // Giving the port back restores the original handle and frees the screen's.
    EXPECT_EQ(adapter.SetPortWindow(3, previous), &screen);
    EXPECT_EQ(service.portWindow, 0x10004u);
    EXPECT_TRUE(handles.attached.empty());

    SetPortWindowHandles(nullptr);
    // The same pointer as before comes back for 0x10004, so a foreign handle keeps one
    // representation across calls.
    EXPECT_EQ(adapter.SetPortWindow(3, &screen), previous); // without the hook: no handle
    EXPECT_EQ(service.portWindow, 0u);
    // The service held handle 0 at this point, which comes back as a null window.
    EXPECT_EQ(adapter.SetPortWindow(3, nullptr), nullptr);
}

} // namespace
