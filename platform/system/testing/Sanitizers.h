#pragma once
// Whether this build runs under ThreadSanitizer, whose runtime keeps some of what a test checks
// (signals, scheduling of its own threads) to itself.

namespace kavro::tests {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

} // namespace kavro::tests
