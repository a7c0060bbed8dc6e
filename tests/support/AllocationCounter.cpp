#include "AllocationCounter.h"
#include "Sanitizers.h"

#include <cerrno>
#include <cstddef>

namespace
{
thread_local bool counting = false;
thread_local int count = 0;

void noteAllocation() noexcept
{
    if (counting)
        ++count;
}
} // namespace

#if TAVONE_TESTS_UNDER_SANITIZER
// Under a sanitizer every allocation goes through the sanitizer's own allocator, which reports each one to a hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, std::size_t),
                                                          void (*onFree) (const volatile void*));

namespace
{
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (
    [] (const volatile void*, std::size_t) { noteAllocation(); }, [] (const volatile void*) {});
} // namespace
#else
// Every way into the C library's heap, counted and passed on. The framework's buffers use these directly, and
// operator new comes here too.
extern "C"
{
void* __libc_malloc (std::size_t size);
void* __libc_calloc (std::size_t numElements, std::size_t size);
void* __libc_realloc (void* memory, std::size_t size);
void* __libc_memalign (std::size_t alignment, std::size_t size);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t numElements, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (numElements, size);
}

void* realloc (void* memory, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (memory, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** memory, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* allocated = __libc_memalign (alignment, size);
    if (allocated == nullptr)
        return ENOMEM;
    *memory = allocated;
    return 0;
}
}
#endif

namespace testsupport
{
ScopedAllocationCount::ScopedAllocationCount()
{
    count = 0;
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    counting = false;
}

int ScopedAllocationCount::allocations() const
{
    return count;
}
} // namespace testsupport
