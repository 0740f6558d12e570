// BLAKE3 hash mode: chunks of 1024 bytes, a binary tree of parent nodes over their
// chaining values, and the root node's extended output (BLAKE3 paper, Section 2).
#include "crypto/blake3.h"

#include <algorithm>
#include <cstring>

#include "crypto/blake3_compress.h"

namespace morvo::crypto {

using namespace blake3_impl;

namespace {

// A node whose compression is deferred until it is known whether it is the root.
struct Output {
    std::uint32_t input_cv[8];
    std::uint8_t block[BLAKE3_BLOCK_BYTES];
    std::uint8_t block_len;
    std::uint64_t counter;
    std::uint8_t flags;

    void chaining_value(std::uint32_t cv[8]) const {
        std::memcpy(cv, input_cv, 32);
        compress_in_place(cv, block, block_len, counter, flags);
    }

    // The root's output stream: block i of 64 bytes uses counter i.
    void root_bytes(std::uint8_t* out, std::size_t len) const {
        std::uint8_t buf[64];
        for (std::uint64_t i = 0; len > 0; ++i) {
            compress_xof(input_cv, block, block_len, i, flags | ROOT, buf);
            const std::size_t take = std::min<std::size_t>(len, 64);
            std::memcpy(out, buf, take);
            out += take;
            len -= take;
        }
    }
};

Output parent_output(const std::uint32_t left[8], const std::uint32_t right[8]) {
    Output o;
    std::memcpy(o.input_cv, IV, 32);
    for (int i = 0; i < 8; ++i) {
        std::uint8_t* p = o.block + 4 * i;
        std::uint8_t* q = o.block + 32 + 4 * i;
        for (int b = 0; b < 4; ++b) {
            p[b] = static_cast<std::uint8_t>(left[i] >> (8 * b));
            q[b] = static_cast<std::uint8_t>(right[i] >> (8 * b));
        }
    }
    o.block_len = BLAKE3_BLOCK_BYTES;
    o.counter = 0;
    o.flags = PARENT;
    return o;
}

// The chunk's last block, still to be compressed with CHUNK_END.
Output chunk_output(const std::uint32_t cv[8], const std::uint8_t block[BLAKE3_BLOCK_BYTES], std::size_t block_len,
                    std::uint64_t counter, std::size_t blocks_compressed) {
    Output o;
    std::memcpy(o.input_cv, cv, 32);
    std::memcpy(o.block, block, BLAKE3_BLOCK_BYTES);
    o.block_len = static_cast<std::uint8_t>(block_len);
    o.counter = counter;
    o.flags = CHUNK_END | (blocks_compressed == 0 ? CHUNK_START : 0);
    return o;
}

}  // namespace

Blake3Hasher::Blake3Hasher() { start_chunk(0); }

void Blake3Hasher::start_chunk(std::uint64_t counter) {
    std::memcpy(chunk_cv_, IV, 32);
    chunk_counter_ = counter;
    std::memset(block_, 0, sizeof block_);
    block_len_ = 0;
    blocks_compressed_ = 0;
}

void Blake3Hasher::update_chunk(const std::uint8_t* in, std::size_t n) {
    while (n > 0) {
        // A full buffered block is compressed only once more input shows it is not last.
        if (block_len_ == BLAKE3_BLOCK_BYTES) {
            const std::uint8_t flags = blocks_compressed_ == 0 ? CHUNK_START : 0;
            compress_in_place(chunk_cv_, block_, BLAKE3_BLOCK_BYTES, chunk_counter_, flags);
            ++blocks_compressed_;
            std::memset(block_, 0, sizeof block_);
            block_len_ = 0;
        }
        const std::size_t take = std::min(BLAKE3_BLOCK_BYTES - block_len_, n);
        std::memcpy(block_ + block_len_, in, take);
        block_len_ += take;
        in += take;
        n -= take;
    }
}

// Merges completed subtrees: a chunk count with k trailing zero bits closes k parents.
void Blake3Hasher::push_chunk_cv(std::uint32_t cv[8], std::uint64_t total_chunks) {
    while ((total_chunks & 1) == 0) {
        --cv_stack_len_;
        parent_output(cv_stack_[cv_stack_len_], cv).chaining_value(cv);
        total_chunks >>= 1;
    }
    std::memcpy(cv_stack_[cv_stack_len_++], cv, 32);
}

void Blake3Hasher::update(std::span<const std::uint8_t> in) {
    const std::uint8_t* p = in.data();
    std::size_t n = in.size();
    while (n > 0) {
        // A full chunk is closed only when more input arrives, since the last chunk
        // may be the root.
        if (chunk_len() == BLAKE3_CHUNK_BYTES) {
            std::uint32_t cv[8];
            chunk_output(chunk_cv_, block_, block_len_, chunk_counter_, blocks_compressed_).chaining_value(cv);
            push_chunk_cv(cv, chunk_counter_ + 1);
            start_chunk(chunk_counter_ + 1);
        }
        const std::size_t take = std::min(BLAKE3_CHUNK_BYTES - chunk_len(), n);
        update_chunk(p, take);
        p += take;
        n -= take;
    }
}

void Blake3Hasher::finalize(std::uint8_t* out, std::size_t len) const {
    Output o = chunk_output(chunk_cv_, block_, block_len_, chunk_counter_, blocks_compressed_);
    for (std::size_t i = cv_stack_len_; i-- > 0;) {
        std::uint32_t cv[8];
        o.chaining_value(cv);
        o = parent_output(cv_stack_[i], cv);
    }
    o.root_bytes(out, len);
}

std::array<std::uint8_t, BLAKE3_OUT_BYTES> blake3(std::span<const std::uint8_t> in) {
    Blake3Hasher h;
    h.update(in);
    std::array<std::uint8_t, BLAKE3_OUT_BYTES> out;
    h.finalize(out.data(), out.size());
    return out;
}

}  // namespace morvo::crypto
