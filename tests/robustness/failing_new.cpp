// Preloaded by the out-of-memory tests: allocations of the modules' C++ code
// that can be told to fail, as they do when the process runs out of memory.
// Python's own allocations never fail here.
//
// Two ways in, for the two kinds of build: a global operator new, which the
// modules reach when they use the system's C++ runtime (the development and
// sanitizer builds); and, with FAIL_MODULE_MALLOC, malloc itself, failing
// only when called from one of the modules' own code, which is where the
// operator new of a module that carries its own C++ runtime (the release
// wheel) gets its memory.
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef FAIL_MODULE_MALLOC
#include <dlfcn.h>

#include <initializer_list>
extern "C" void* __libc_malloc(std::size_t);
#endif

namespace {
long allowed = -1;  // allocations that may still succeed; -1: all

// False when this allocation is to fail.
bool allow() {
    if (allowed == 0) return false;
    if (allowed > 0) --allowed;
    return true;
}
}  // namespace

// After `n` more allocations, every one fails; n < 0: none does.
extern "C" __attribute__((visibility("default"))) void fail_new_after(long n) { allowed = n; }

void* operator new(std::size_t size) {
    if (!allow()) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

#ifdef FAIL_MODULE_MALLOC
namespace {
bool from_a_module(void* caller) {
    Dl_info info;
    if (!dladdr(caller, &info) || !info.dli_fname) return false;
    const char* name = std::strrchr(info.dli_fname, '/');
    name = name ? name + 1 : info.dli_fname;
    for (const char* module : {"Tollgrave.", "tollgrave_odds.", "Add_strategy_Tollgrave."}) {
        if (std::strncmp(name, module, std::strlen(module)) == 0) return true;
    }
    return false;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void* malloc(std::size_t size) noexcept {
    if (allowed >= 0 && from_a_module(__builtin_return_address(0)) && !allow()) return nullptr;
    return __libc_malloc(size);
}
#endif
