// The process-wide hooks of the headless core: the calibration screens and
// the profile store.
#include "calibration/CalibrationProfileStore.h"
#include "calibration/CalibrationScreens.h"
#include "calibration/RegistryProfileStore.h"

#include <atomic>

namespace {
// Starts null, and GetCalibrationScreens hands that null on, so callers test the result before
// use.
std::atomic<ICalibrationScreens*> g_screens { nullptr };
std::atomic<ICalibrationProfileStore*> g_profileStore { nullptr };
} // namespace

void SetCalibrationScreens(ICalibrationScreens* screens) { g_screens.store(screens); }

ICalibrationScreens* GetCalibrationScreens() { return g_screens.load(); }

void SetCalibrationProfileStore(ICalibrationProfileStore* store) { g_profileStore.store(store); }

ICalibrationProfileStore* GetCalibrationProfileStore()
{
    // The pointer is loaded once and that same value is tested and returned, so a concurrent reset
    // cannot turn it null in between. Passing null to the setter brings back the registry
    // fallback.
    if (ICalibrationProfileStore* store = g_profileStore.load())
        return store;
    static CRegistryProfileStore registry;
    return &registry;
}
