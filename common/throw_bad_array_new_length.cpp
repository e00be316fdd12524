// What the standard library's allocator calls when asked for more elements
// than a size_t can count. libstdc++ 11 and newer call the out-of-line
// std::__throw_bad_array_new_length, which only its 3.4.29 symbol version
// (glibc 2.34 systems) has; the linker sends every such call here instead
// (-Wl,--wrap, set where this file is built), which throws the same
// exception from the class that libstdc++ has had since 3.4.15, so that
// the modules load on the older systems the wheel is tagged for. The
// exception is a std::bad_alloc, which each entry point turns into MemoryError.
#include <new>

extern "C" [[noreturn]] __attribute__((visibility("hidden"))) void
__wrap__ZSt28__throw_bad_array_new_lengthv() {
    throw std::bad_array_new_length();
}
