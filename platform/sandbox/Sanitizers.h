#pragma once
// Which sanitizer runtime this build carries. Helpers need to know: the address and thread
// sanitizers reserve far more address space than they use, and read their options from the
// environment, which a helper started from such a build must be handed too. g++ says so by a
// macro, clang by a feature test.

#if defined(__has_feature)
#define KAVRO_HAS_FEATURE(name) __has_feature(name)
#else
#define KAVRO_HAS_FEATURE(name) 0
#endif

namespace kavro {

#if defined(__SANITIZE_ADDRESS__) || KAVRO_HAS_FEATURE(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__) || KAVRO_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

} // namespace kavro

#undef KAVRO_HAS_FEATURE
