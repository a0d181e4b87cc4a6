// Settings of jemalloc, which the scanning executables link (see
// CMakeLists.txt beside this file). jemalloc reads this variable once, at
// its first allocation, and takes it before the MALLOC_CONF environment
// variable, which can still change any of them.
//
// thp:always          asks the kernel for transparent huge pages (2 MiB)
//                     for all the allocator's memory, so that filling a
//                     few hundred megabytes of records costs a hundred page
//                     faults, not tens of thousands; the kernel's default
//                     mode ("madvise") gives them only to memory asked for
//                     this way.
// metadata_thp:auto   the same for the allocator's own bookkeeping, once it
//                     is large enough to fill a huge page.
// narenas:2           two arenas: a scan has a few busy threads, and memory
//                     that one thread frees is found again by the next
//                     rather than spread over an arena per core.
extern "C" {
const char* malloc_conf = "thp:always,metadata_thp:auto,narenas:2";
}
