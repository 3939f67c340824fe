// Large buffers that are about to be filled ask the system for huge pages: on this platform a
// first touch of fresh memory costs far more per page than the copy itself, and a 2 MiB page
// takes one fault where 4 KiB pages take 512.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace kivo::platform {

inline void advise_huge_pages(void* start, std::size_t size) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (size < 2 * kHuge) return;
  auto first = (reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kHuge - 1);
  // Only advice: where the system declines, the pages are ordinary ones.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace kivo::platform
