// Asks the standard allocator for more elements than a size_t can count, as
// the modules' code is linked (common/throw_bad_array_new_length.cpp in its
// place): the failure must be a std::bad_alloc, which every entry point of a
// module turns into MemoryError, and never the end of the process.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>

int main() {
    try {
        std::allocator<long> allocator;
        volatile std::size_t n = static_cast<std::size_t>(-1) / 2;
        long* p = allocator.allocate(n);
        allocator.deallocate(p, n);
        std::puts("allocated");
    } catch (const std::bad_array_new_length& e) {
        std::puts("bad_array_new_length");
    } catch (const std::bad_alloc&) {
        std::puts("bad_alloc");
    }
    return 0;
}
