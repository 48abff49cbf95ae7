// A vector in 16 bytes for the lists a design keeps per cell (children, links, requirements):
// a pointer and 32-bit size and capacity, instead of std::vector's three pointers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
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
  FPP_DESIGN_LIST(FPP_DESIGN_LIST&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)), m_capacity(std::exchange(other.m_capacity, 0)) {}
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
      m_data = std::exchange(other.m_data, nullptr);
      m_size = std::exchange(other.m_size, 0);
      m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
  }
  ~FPP_DESIGN_LIST() { release(); }

  // A copy as a std::vector, for callers that keep or change their own.
  operator std::vector<T>() const { return std::vector<T>(begin(), end()); }  // NOLINT: implicit by design

  T* begin() { return m_data; }
  T* end() { return m_data + m_size; }
  const T* begin() const { return m_data; }
  const T* end() const { return m_data + m_size; }
  const T* data() const { return m_data; }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  T& operator[](std::size_t i) { return m_data[i]; }
  const T& operator[](std::size_t i) const { return m_data[i]; }
  T& front() { return m_data[0]; }
  const T& front() const { return m_data[0]; }
  T& back() { return m_data[m_size - 1]; }
  const T& back() const { return m_data[m_size - 1]; }

  void push_back(const T& value) {
    if (m_size == m_capacity) {
      // `value` may live in this list: copy it before the storage moves.
      T copy(value);
      grow();
      new (m_data + m_size) T(std::move(copy));
    } else {
      new (m_data + m_size) T(value);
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
  void pop_back() { m_data[--m_size].~T(); }
  void clear() {
    while (m_size > 0) pop_back();
  }

  friend bool operator==(const FPP_DESIGN_LIST& a, const FPP_DESIGN_LIST& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
  friend bool operator==(const FPP_DESIGN_LIST& a, const std::vector<T>& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

 private:
  template <class IT>
  void assign(IT first, IT last) {
    for (; first != last; ++first) push_back(*first);
  }
  void grow() {
    if (m_capacity > UINT32_MAX / 2) throw std::length_error("design list too long");
    const uint32_t capacity = m_capacity == 0 ? 1 : m_capacity * 2;
    T* data = std::allocator<T>().allocate(capacity);
    for (uint32_t i = 0; i < m_size; ++i) {
      new (data + i) T(std::move(m_data[i]));
      m_data[i].~T();
    }
    if (m_data != nullptr) std::allocator<T>().deallocate(m_data, m_capacity);
    m_data = data;
    m_capacity = capacity;
  }
  void release() {
    clear();
    if (m_data != nullptr) std::allocator<T>().deallocate(m_data, m_capacity);
    m_data = nullptr;
    m_capacity = 0;
  }

  T* m_data = nullptr;
  uint32_t m_size = 0;
  uint32_t m_capacity = 0;
};
