#include "tests/reliability/HeapInUse.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZARVENTO_HEAP_FROM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZARVENTO_HEAP_FROM_ASAN 1
#endif
#endif

#ifdef ZARVENTO_HEAP_FROM_ASAN
// From the sanitizer's run-time (GCC installs no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

std::size_t HeapInUse() {
  return __sanitizer_get_current_allocated_bytes();
}
#else
#include <malloc.h>

// In use from the main arenas and in chunks mapped on their own (big blocks).
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}
#endif
