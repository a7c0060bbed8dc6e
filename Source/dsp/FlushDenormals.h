#pragma once

#include <cstdint>

#if (defined (__x86_64__) || defined (__SSE__) || defined (_M_X64)) && ! defined (__EMSCRIPTEN__)
 #include <xmmintrin.h>
 #define TAVONE_FLUSH_DENORMALS_SSE 1
#elif defined (__aarch64__) && ! defined (_MSC_VER)
 #define TAVONE_FLUSH_DENORMALS_ARM64 1
#endif

namespace tavone::dsp
{
// A decaying recursion's last bits are subnormal numbers, and arithmetic on them takes many times the usual time on
// most processors: while the effect runs, subnormal inputs count as zero and subnormal results become zero (the
// same bits in the same register as the framework's ScopedNoDenormals sets). Writing that register costs as much
// as a whole small chunk's work where nothing needs it, so the scope writes it only when it must: not when the
// host runs with it set already, and not at all when `engaged` is false (a chunk that does no arithmetic). It puts
// back what it found when it ends. WebAssembly has no such switch: there it does nothing.
class ScopedFlushDenormals
{
public:
    explicit ScopedFlushDenormals (bool engaged = true) noexcept
    {
        if (! engaged)
            return;
        found = read();
        changed = (found & mask) != mask;
        if (changed)
            write (found | mask);
    }

    ~ScopedFlushDenormals()
    {
        if (changed)
            write (found);
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
#if TAVONE_FLUSH_DENORMALS_SSE
    static constexpr std::uintptr_t mask = 0x8040; // flush to zero, denormals are zero
    static std::uintptr_t read() noexcept { return _mm_getcsr(); }
    static void write (std::uintptr_t value) noexcept { _mm_setcsr (static_cast<unsigned int> (value)); }
#elif TAVONE_FLUSH_DENORMALS_ARM64
    static constexpr std::uintptr_t mask = std::uintptr_t { 1 } << 24; // flush to zero
    static std::uintptr_t read() noexcept
    {
        std::uintptr_t value;
        asm volatile ("mrs %0, fpcr" : "=r"(value));
        return value;
    }
    static void write (std::uintptr_t value) noexcept { asm volatile ("msr fpcr, %0" : : "r"(value)); }
#else
    static constexpr std::uintptr_t mask = 0;
    static std::uintptr_t read() noexcept { return 0; }
    static void write (std::uintptr_t) noexcept {}
#endif

    std::uintptr_t found = 0;
    bool changed = false;
};
} // namespace tavone::dsp
