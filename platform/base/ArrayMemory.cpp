/*
 * Keeps one source pointer per thread, starting null, and hands back the replaced one so that a
 * caller can restore it.
 */
#include "platform/base/ArrayMemory.h"

namespace {

thread_local const kavro::SArrayMemory* t_arrayMemory = nullptr;

} // namespace

namespace kavro {

const SArrayMemory* ThreadArrayMemory() noexcept { return t_arrayMemory; }

const SArrayMemory* SetThreadArrayMemory(const SArrayMemory* memory) noexcept
{
    const SArrayMemory* previous = t_arrayMemory;
    t_arrayMemory = memory;
    return previous;
}

} // namespace kavro
