// Common plumbing of the plug-in: exported entry points, the memory-tracking domain, tracked
// allocation and internal errors.
#pragma once

#include "host/base/mem.h"
#include "host/msg/msg.h"

#define HSSI_EXPORT __attribute__((visibility("default")))

inline constexpr const char* HSSI_DOMAIN = "HSSI";

// Tracker of type T under the "HSSI" domain.
template <class T>
MEM_TRACKER* hssi_tracker() {
  static MEM_TRACKER* tracker = MEM_TRACKER_THUNK<T>::get(HSSI_DOMAIN);
  return tracker;
}

// Allocates a T through the tracking allocator; `source` names the plug-in source file.
template <class T, class... Args>
T* hssi_new(const char* source, Args&&... args) {
  return mem_new_wrapper<T>(hssi_tracker<T>(), source, std::forward<Args>(args)...);
}

template <class T>
void hssi_delete(T*& p) {
  mem_delete_wrapper(p);
  p = nullptr;
}

// Internal error of the plug-in: the failed condition or a message, domain "HSSI", the source
// path and the line. Does not return.
[[noreturn]] inline void hssi_internal_error(const std::string& text, const char* source, int line) {
  MSG_INTERNAL_ERROR::report(text, HSSI_DOMAIN, source, line);
}

// Checks an invariant; each source file defines HSSI_SOURCE as its own path
// ("periph/hssi/hssi_utils").
#define HSSI_ASSERT(cond)                                     \
  do {                                                        \
    if (!(cond)) hssi_internal_error(#cond, HSSI_SOURCE, __LINE__); \
  } while (0)
