// Where the C heap puts large blocks.
#pragma once

namespace vorlan::platform {

// Blocks of 64 kB and more get mappings of their own, given back whole when
// freed. A hub's packets each hold a buffer of about a hundred kilobytes
// that is replaced when a burst outgrew it; from the heap itself, the holes
// those leave are filled by small blocks and never given back, so the
// resident size of a long run kept growing with the messages tossed.
void keepLargeBlocksApart();

}  // namespace vorlan::platform
