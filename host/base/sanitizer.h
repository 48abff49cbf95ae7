// Whether this build runs under AddressSanitizer, for code that must then leave memory to the
// ordinary heap or skip limits the sanitizer's shadow memory would break.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool k_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool k_address_sanitizer = true;
#else
inline constexpr bool k_address_sanitizer = false;
#endif
#else
inline constexpr bool k_address_sanitizer = false;
#endif
