#pragma once

// Storage block and block cache of cdcontrol::matrix. Not for the engine's
// calculations: tests read the cache state through blockCacheState().

#include "matrix.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace cdcontrol {
namespace Internal {

// Leaves new elements uninitialised: a block whose first user writes every
// element (a copy, a transpose, a product) is not written twice, and the
// pages of a large one are touched first by that writer.
template<typename T>
struct UninitialisedAllocator : std::allocator<T>
{
    template<typename U>
    struct rebind
    {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template<typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U> &) noexcept {}
    template<typename U>
    void construct(U *p) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void *>(p)) U;
    }
    template<typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

struct MatrixBlock
{
    // Every element 0.0, or left unset for a caller that overwrites them all.
    MatrixBlock(std::uint32_t r, std::uint32_t c, bool zero) : values(std::size_t(r) * c), rows(r), cols(c)
    {
        if (zero)
            std::fill(values.begin(), values.end(), 0.0);
    }

    std::vector<double, UninitialisedAllocator<double>> values;  // rows * cols, row by row
    std::uint32_t rows;
    std::uint32_t cols;
    std::atomic<int> ref{1};     // handles sharing the block
};

constexpr int kBlockCacheSlots = 4;

struct BlockCacheState
{
    int live = 0;  // blocks handed out and not yet released
    std::array<const void *, kBlockCacheSlots> cached{};  // slot 0: most recently released
};

BlockCacheState blockCacheState();

} // namespace Internal

// The block a matrix refers to, to tell shared from detached storage in tests.
const void *matrixBlockId(const matrix &m);

} // namespace cdcontrol
