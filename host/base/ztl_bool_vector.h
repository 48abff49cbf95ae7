// Bit vector over 32-bit words: bit i lives in word i/32 at bit position i%32.
// Every bit at or above the size, up to the end of the allocated words, is kept clear, so growing
// the vector exposes only clear bits and whole-word reads of the last word are exact.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "host/base/mem.h"
#include "host/msg/msg.h"

class ZTL_BOOL_VECTOR {
 public:
  ZTL_BOOL_VECTOR() = default;

  // n bits, all clear.
  explicit ZTL_BOOL_VECTOR(uint32_t n_bits) {
    reserve(n_bits);
    m_size = n_bits;
  }

  ZTL_BOOL_VECTOR(const ZTL_BOOL_VECTOR& other) {
    reserve(other.m_size);
    if (other.m_size != 0) std::memcpy(m_words, other.m_words, sizeof(uint32_t) * words_for(other.m_size));
    m_size = other.m_size;
  }
  ZTL_BOOL_VECTOR(ZTL_BOOL_VECTOR&& other) noexcept
      : m_words(std::exchange(other.m_words, nullptr)),
        m_size(std::exchange(other.m_size, 0)),
        m_capacity(std::exchange(other.m_capacity, 0)) {}
  ZTL_BOOL_VECTOR& operator=(const ZTL_BOOL_VECTOR& other) {
    if (this != &other) {
      ZTL_BOOL_VECTOR copy(other);
      swap(copy);
    }
    return *this;
  }
  ZTL_BOOL_VECTOR& operator=(ZTL_BOOL_VECTOR&& other) noexcept {
    ZTL_BOOL_VECTOR moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~ZTL_BOOL_VECTOR() { free_words(); }

  void swap(ZTL_BOOL_VECTOR& other) noexcept {
    std::swap(m_words, other.m_words);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
  }

  // Replaces the contents by a text of '0' and '1'; the last character becomes bit 0.
  ZTL_BOOL_VECTOR& operator=(const char* bit_str) {
    if (bit_str == nullptr) internal_error("bit_str != 0", __LINE__);
    const std::size_t length = std::strlen(bit_str);
    // Checked before anything changes, so a bad text leaves the vector as it was.
    for (std::size_t i = 0; i < length; ++i) {
      if (bit_str[i] != '0' && bit_str[i] != '1') {
        internal_error("Invalid character seen in ZTL_BOOL_VECTOR::operator =", __LINE__);
      }
    }
    clear();
    reserve(static_cast<uint32_t>(length));
    for (std::size_t i = length; i > 0; --i) push_back(bit_str[i - 1] == '1');
    return *this;
  }

  uint32_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  // Allocated words; the vector holds up to 32 times as many bits without reallocating.
  uint32_t capacity_words() const { return m_capacity; }
  // The words in use ((size + 31) / 32 of them).
  const uint32_t* data() const { return m_words; }
  uint32_t word_count() const { return words_for(m_size); }

  // Bit access by index; the index must be below the size (not checked).
  bool test(uint32_t i) const { return ((m_words[i >> 5] >> (i & 31)) & 1u) != 0; }
  bool operator[](uint32_t i) const { return test(i); }
  void set(uint32_t i, bool value = true) { apply(i >> 5, 1u << (i & 31), value); }

  // Makes room for n bits. Words added here start clear.
  void reserve(uint32_t n_bits) {
    const uint32_t words = words_for(n_bits);
    if (words <= m_capacity) return;
    uint32_t* fresh = mem_new_array_wrapper<uint32_t>(tracker(), "ztl_bool_vector_sys", words);
    if (m_capacity != 0) std::memcpy(fresh, m_words, sizeof(uint32_t) * m_capacity);
    std::fill(fresh + m_capacity, fresh + words, 0u);
    mem_delete_array_wrapper(m_words);
    m_words = fresh;
    m_capacity = words;
  }

  // Sets the size to n bits; bits added by growing take `fill`.
  void resize(uint32_t n_bits, bool fill = false) {
    const uint32_t old_size = m_size;
    if (n_bits < old_size) set_range(n_bits, old_size - 1, false);
    reserve(n_bits);
    m_size = n_bits;
    if (fill && n_bits > old_size) set_range(old_size, n_bits - 1, true);
  }

  // Sets or clears bits first to last inclusive; an empty range (first > last) does nothing.
  void set_range(uint32_t first, uint32_t last, bool value) {
    if (first > last) return;
    if (last >= m_size) internal_error("last < m_size", __LINE__);
    const uint32_t first_word = first >> 5;
    const uint32_t last_word = last >> 5;
    const uint32_t first_mask = ~0u << (first & 31);
    const uint32_t last_mask = ~0u >> (31 - (last & 31));
    if (first_word == last_word) {
      apply(first_word, first_mask & last_mask, value);
      return;
    }
    apply(first_word, first_mask, value);
    std::fill(m_words + first_word + 1, m_words + last_word, value ? ~0u : 0u);
    apply(last_word, last_mask, value);
  }

  // Sets or clears every bit of the vector.
  void fill_all(bool value) {
    const uint32_t words = word_count();
    if (words == 0) return;
    std::fill(m_words, m_words + words, value ? ~0u : 0u);
    clear_above_size();
  }

  // Frees the words; size and capacity become 0.
  void clear() {
    free_words();
    m_size = 0;
  }

  void push_back(bool value) {
    if (m_size == UINT32_MAX) internal_error("m_size < UINT32_MAX", __LINE__);
    if (uint64_t{m_capacity} * 32 <= m_size) {
      const uint64_t want = uint64_t{m_size} + m_size / 2 + 1;
      reserve(static_cast<uint32_t>(std::min<uint64_t>(want, UINT32_MAX)));
    }
    if (value) set(m_size);
    ++m_size;
  }

 private:
  static uint32_t words_for(uint32_t n_bits) { return static_cast<uint32_t>((uint64_t{n_bits} + 31) / 32); }

  static MEM_TRACKER* tracker() {
    static MEM_TRACKER* const t = MEM_TRACKER_THUNK<ZTL_BOOL_VECTOR>::get("HSSI");
    return t;
  }

  [[noreturn]] static void internal_error(const char* text, int line) {
    MSG_INTERNAL_ERROR::report(text, "HSSI", "ztl_bool_vector_sys", line);
  }

  void apply(uint32_t word, uint32_t mask, bool value) {
    if (value) {
      m_words[word] |= mask;
    } else {
      m_words[word] &= ~mask;
    }
  }

  void clear_above_size() {
    if ((m_size & 31) != 0) m_words[(m_size - 1) >> 5] &= ~0u >> (32 - (m_size & 31));
  }

  void free_words() {
    mem_delete_array_wrapper(m_words);
    m_words = nullptr;
    m_capacity = 0;
  }

  uint32_t* m_words = nullptr;
  uint32_t m_size = 0;      // in bits
  uint32_t m_capacity = 0;  // in words
};
