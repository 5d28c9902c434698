/*
 * Supplies the picture settings, each fetched through the installed reader at its first use,
 * brought into range by its own rule and then kept. The getters all go through ReadOnce, which
 * shares one locked state with SetReader.
 */
#include "capture/model/PictureSettings.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct SSettingsState {
    std::mutex lock;
    CPictureSettings::Reader reader;
    // Holds values after their rule was applied, not as stored.
    std::map<std::u16string, int> read;
};

SSettingsState& State()
{
    static SSettingsState state;
    return state;
}

// Pictures are drawn on worker threads too: the first use reads, every later one the kept value.
int ReadOnce(const char16_t* name, int absent, int (*rule)(int))
{
    SSettingsState& state = State();
    std::lock_guard guard(state.lock);
    auto found = state.read.find(name);
    if (found == state.read.end()) {
        // The reader runs with the lock held, so it must not call these getters or SetReader: the
        // mutex is not recursive.
        const int stored = state.reader ? state.reader(name, absent) : absent;
        found = state.read.emplace(name, rule(stored)).first;
    }
    return found->second;
}

} // namespace

void CPictureSettings::SetReader(Reader reader)
{
    SSettingsState& state = State();
    std::lock_guard guard(state.lock);
    state.reader = std::move(reader);
    // Otherwise a default kept before the reader was installed would stay in force.
    state.read.clear();
}

int CPictureSettings::ThresholdFrom(int stored)
{
    // 0 gives 200, 40 gives 100, 350 stays and 900 gives 500.
    if (stored <= 0)
        return 200;
    if (stored <= 100)
        return 100;
    return stored > 499 ? 500 : stored;
}

int CPictureSettings::ThumbnailSizeFrom(int stored)
{
    if (stored <= 0)
        return 250;
    if (stored <= 100)
        return 100;
    return stored >= 500 ? 500 : stored;
}

int CPictureSettings::InterpolationFrom(int stored) { return stored >= 0 && stored <= 7 ? stored : 2; }

int CPictureSettings::MemoryPercentFrom(int stored)
{
    if (stored < 20)
        return 20;
    return stored > 110 ? 110 : stored;
}

int CPictureSettings::FastThumbnailsThreshold() { return ReadOnce(u"FastThumbnailsThreshold", 0, ThresholdFrom); }

int CPictureSettings::FastThumbnailsSize() { return ReadOnce(u"FastThumbnailsSize", 0, ThumbnailSizeFrom); }

// Absent is -1 here because 0 is a valid mode; the rule turns -1 into 2.
int CPictureSettings::BmpInterpolationMode() { return ReadOnce(u"BmpInterpolationMode", -1, InterpolationFrom); }

int CPictureSettings::PercentPhysMemForImg() { return ReadOnce(u"PercentPhysMemForImg", 65, MemoryPercentFrom); }
