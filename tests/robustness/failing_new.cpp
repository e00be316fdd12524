// Preloaded by the out-of-memory tests: a global operator new that can be told
// to fail, as it does when the process runs out of memory. Python's own
// allocations do not go through it, only the C++ code of the modules.
#include <cstdlib>
#include <new>

namespace {
long allowed = -1;  // allocations that may still succeed; -1: all
}

// After `n` more allocations, every one throws std::bad_alloc; n < 0: none does.
extern "C" __attribute__((visibility("default"))) void fail_new_after(long n) { allowed = n; }

void* operator new(std::size_t size) {
    if (allowed == 0) throw std::bad_alloc();
    if (allowed > 0) --allowed;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
