/*
 * Hands out increasing tokens and keeps the active ones in a set, with one mutex guarding both set
 * and counter.
 */
#include "platform/gdiplus/GdiplusStartup.h"

#include <mutex>
#include <set>

namespace Gdiplus {

namespace {

    std::mutex g_mutex;
    std::set<ULONG_PTR> g_tokens;
    ULONG_PTR g_nextToken = 1;

} // namespace

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void*)
{
    if (!token || !input)
        return InvalidParameter;
    // Refused before a token is drawn, leaving the caller's variable untouched.
    if (input->GdiplusVersion != 1)
        return NotImplemented;
    std::lock_guard lock(g_mutex);
    *token = g_nextToken++;
    g_tokens.insert(*token);
    return Ok;
}

void GdiplusShutdown(ULONG_PTR token)
{
    std::lock_guard lock(g_mutex);
    // Erasing an unknown or already erased token does nothing.
    g_tokens.erase(token);
}

int ActiveStartups()
{
    std::lock_guard lock(g_mutex);
    return static_cast<int>(g_tokens.size());
}

} // namespace Gdiplus
