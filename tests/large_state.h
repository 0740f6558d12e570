// A state of `blocks` blocks, each with one signed transfer, so that its document
// is large (about 12 KB a block): a read of it takes many system calls, and the
// stream reader many pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "ledger/records.h"

namespace morvo::test {

inline Stan state_of(std::size_t blocks, std::uint64_t saldo) {
    Stan stan;
    for (std::size_t h = 0; h < blocks; ++h) {
        Blok b;
        b.wysokość = h;
        b.poprzedni[h % 32] = static_cast<std::uint8_t>(h);
        Przelew p;
        p.kwota = h;
        p.pq_pub.assign(1952, static_cast<std::uint8_t>(h));
        p.pq_podpis.assign(3309, static_cast<std::uint8_t>(h * 7));
        b.przelewy.push_back(std::move(p));
        stan.bloki.push_back(std::move(b));
    }
    stan.salda["00ff"] = saldo;
    return stan;
}

}  // namespace morvo::test
