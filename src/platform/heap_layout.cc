#include "platform/heap_layout.h"

#include <malloc.h>

namespace vorlan::platform {

void keepLargeBlocksApart() {
  // A fixed threshold also stops the allocator from raising it after the
  // first such block is freed, which would put the next ones in the heap.
  ::mallopt(M_MMAP_THRESHOLD, 64 * 1024);
}

}  // namespace vorlan::platform
