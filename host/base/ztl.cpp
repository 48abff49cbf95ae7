// Non-template parts of the template containers: bucket-count growth and the enum holder base.
#include <cstdint>

#include "host/base/ztl_enum.h"
#include "host/base/ztl_hash.h"
#include "host/base/ztl_hash_set_lite.h"

namespace {

constexpr uint32_t k_largest_prime = 4294967291u;  // largest prime below 2^32

bool is_prime(uint32_t n) {
  if (n < 2) return false;
  if (n % 2 == 0) return n == 2;
  for (uint32_t d = 3; uint64_t{d} * d <= n; d += 2) {
    if (n % d == 0) return false;
  }
  return true;
}

// n + n/2 + 1, rounded up to a prime; saturates at the top of the 32-bit range.
uint32_t grow_by_half(uint32_t n) {
  const uint64_t want = uint64_t{n} + n / 2 + 1;
  if (want > k_largest_prime) return n < k_largest_prime ? k_largest_prime : UINT32_MAX;
  return ztl_hash_lite_get_next_prime(static_cast<uint32_t>(want));
}

}  // namespace

uint32_t ztl_hash_lite_get_next_prime(uint32_t n) {
  if (n <= 2) return 2;
  if (n > k_largest_prime) return UINT32_MAX;
  uint32_t p = n | 1u;
  while (!is_prime(p)) p += 2;
  return p;
}

uint32_t ztl_hash_lite_50_percent_increase_size(uint32_t n) { return grow_by_half(n); }

uint32_t ztl_hash_50_percent_increase_size(uint32_t n) { return grow_by_half(n); }

ZTL_ENUM_BASE::~ZTL_ENUM_BASE() = default;
