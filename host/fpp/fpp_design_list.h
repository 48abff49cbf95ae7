// A vector in 16 bytes for the lists a design keeps per cell (children, links, requirements):
// a pointer and 32-bit size and capacity, instead of std::vector's three pointers. A list of
// pointers keeps a single element in the pointer's place: many cells have one link or one child,
// and such a list allocates nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

template <class T>
class FPP_DESIGN_LIST {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using size_type = std::size_t;

  FPP_DESIGN_LIST() = default;
  FPP_DESIGN_LIST(const FPP_DESIGN_LIST& other) { assign(other.begin(), other.end()); }
  FPP_DESIGN_LIST(FPP_DESIGN_LIST&& other) noexcept { take(other); }
  FPP_DESIGN_LIST& operator=(const FPP_DESIGN_LIST& other) {
    if (this != &other) {
      clear();
      assign(other.begin(), other.end());
    }
    return *this;
  }
  FPP_DESIGN_LIST& operator=(FPP_DESIGN_LIST&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~FPP_DESIGN_LIST() { release(); }

  // A copy as a std::vector, for callers that keep or change their own.
  operator std::vector<T>() const { return std::vector<T>(begin(), end()); }  // NOLINT: implicit by design

  T* begin() { return data(); }
  T* end() { return data() + m_size; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + m_size; }
  T* data() { return is_inline() ? inline_slot() : heap(); }
  const T* data() const { return is_inline() ? inline_slot() : heap(); }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[m_size - 1]; }
  const T& back() const { return data()[m_size - 1]; }

  void push_back(const T& value) {
    if (m_size == m_capacity) {
      // `value` may live in this list: copy it before the storage moves.
      T copy(value);
      grow();
      new (data() + m_size) T(std::move(copy));
    } else {
      new (data() + m_size) T(value);
    }
    ++m_size;
  }
  // Removes the element at `at`, keeping the order of the others; the position after it.
  T* erase(T* at) {
    std::move(at + 1, end(), at);
    pop_back();
    return at;
  }
  T* erase(T* first, T* last) {
    const std::size_t n = static_cast<std::size_t>(last - first);
    std::move(last, end(), first);
    for (std::size_t i = 0; i < n; ++i) pop_back();
    return first;
  }
  void pop_back() { data()[--m_size].~T(); }
  void clear() {
    while (m_size > 0) pop_back();
  }

  friend bool operator==(const FPP_DESIGN_LIST& a, const FPP_DESIGN_LIST& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
  friend bool operator==(const FPP_DESIGN_LIST& a, const std::vector<T>& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

 private:
  // An element that fits the pointer's place and copies as bytes is kept there while it is the
  // only one (capacity 1).
  static constexpr bool k_inline = sizeof(T) <= sizeof(T*) && alignof(T) <= alignof(T*) && std::is_trivially_copyable_v<T>;
  bool is_inline() const { return k_inline && m_capacity == 1; }
  T* inline_slot() { return std::launder(reinterpret_cast<T*>(m_store)); }
  const T* inline_slot() const { return std::launder(reinterpret_cast<const T*>(m_store)); }
  T* heap() const {
    T* p;
    std::memcpy(&p, m_store, sizeof p);
    return p;
  }
  void set_heap(T* p) { std::memcpy(m_store, &p, sizeof p); }

  template <class IT>
  void assign(IT first, IT last) {
    for (; first != last; ++first) push_back(*first);
  }
  void grow() {
    if (m_capacity > UINT32_MAX / 2) throw std::length_error("design list too long");
    const uint32_t capacity = m_capacity == 0 ? 1 : m_capacity * 2;
    if (k_inline && capacity == 1) {
      m_capacity = 1;  // empty: the first element goes in place of the pointer
      return;
    }
    T* fresh = std::allocator<T>().allocate(capacity);
    T* old = data();
    for (uint32_t i = 0; i < m_size; ++i) {
      new (fresh + i) T(std::move(old[i]));
      old[i].~T();
    }
    deallocate();
    set_heap(fresh);
    m_capacity = capacity;
  }
  void deallocate() {
    if (m_capacity != 0 && !is_inline()) std::allocator<T>().deallocate(heap(), m_capacity);
  }
  void release() {
    clear();
    deallocate();
    set_heap(nullptr);
    m_capacity = 0;
  }
  // Takes the other's elements and leaves it empty; an element kept in place is copied as bytes.
  void take(FPP_DESIGN_LIST& other) noexcept {
    std::memcpy(m_store, other.m_store, sizeof m_store);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
    other.set_heap(nullptr);
  }

  alignas(T*) unsigned char m_store[sizeof(T*)] = {};  // the heap pointer, or the element in place
  uint32_t m_size = 0;
  uint32_t m_capacity = 0;
};
