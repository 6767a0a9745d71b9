#pragma once
// Bytes the program holds on the heap now: from glibc's allocator, or from
// AddressSanitizer's when that one has replaced it.

#include <cstddef>

std::size_t HeapInUse();
