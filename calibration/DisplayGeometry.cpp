/*
 * Answers with the geometry of an installed provider, or else with a copy of the stored one taken
 * under its lock.
 */
#include "calibration/DisplayGeometry.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<DisplayGeometryProvider> g_provider { nullptr };
std::mutex g_storedLock;
SDisplayGeometry g_stored;
} // namespace

void SetDisplayGeometryProvider(DisplayGeometryProvider provider) { g_provider.store(provider); }

void SetStoredDisplayGeometry(const SDisplayGeometry& geometry)
{
    std::lock_guard lock(g_storedLock);
    g_stored = geometry;
}

SDisplayGeometry CurrentDisplayGeometry()
{
    // A single load serves both test and call, so a concurrent reset cannot cause a null call.
    if (DisplayGeometryProvider provider = g_provider.load())
        return provider();
    std::lock_guard lock(g_storedLock);
    return g_stored;
}
