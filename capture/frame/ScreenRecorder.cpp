/*
 * Keeps the recorder factory in one variable that creation calls and the setter exchanges.
 */
#include "capture/frame/ScreenRecorder.h"

namespace {

ScreenRecorderFactory g_factory;

} // namespace

std::unique_ptr<IScreenRecorder> CreateScreenRecorder(int captureType)
{
    return g_factory ? g_factory(captureType) : nullptr;
}

ScreenRecorderFactory SetScreenRecorderFactory(ScreenRecorderFactory factory)
{
    // After the swap the parameter holds the previous factory.
    std::swap(g_factory, factory);
    return factory;
}
