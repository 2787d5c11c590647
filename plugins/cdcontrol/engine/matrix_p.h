#pragma once

// Storage block and block cache of cdcontrol::matrix. Not for the engine's
// calculations: tests read the cache state through blockCacheState().

#include "matrix.h"

#include <array>
#include <atomic>
#include <vector>

namespace cdcontrol {
namespace Internal {

struct MatrixBlock
{
    MatrixBlock(std::uint32_t r, std::uint32_t c) : values(std::size_t(r) * c, 0.0), rows(r), cols(c) {}

    std::vector<double> values;  // rows * cols, row by row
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
