// Loaded into GCC's compile jobs (CMakeLists.txt): GCC takes its heap in anonymous mappings of
// 2 MiB and more and faults them in a small page at a time. Asking for huge pages on those
// mappings lets the system back them with 2 MiB pages where it gives them on request; the objects
// are the same. Any other mapping is left as it is asked for.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/types.h>

enum { kHugePage = 2 << 20 };

typedef void* (*MmapFn)(void*, size_t, int, int, int, off_t);
static MmapFn real_mmap;

__attribute__((constructor)) static void find_real_mmap(void) { real_mmap = (MmapFn)dlsym(RTLD_NEXT, "mmap"); }

void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t offset) {
  if (real_mmap == NULL) find_real_mmap();
  void* mapped = real_mmap(addr, len, prot, flags, fd, offset);
  if (mapped != MAP_FAILED && (flags & MAP_ANONYMOUS) && (flags & MAP_PRIVATE) && len >= kHugePage) {
    (void)madvise(mapped, len, MADV_HUGEPAGE);  // advice only: where it is refused, small pages stay
  }
  return mapped;
}
