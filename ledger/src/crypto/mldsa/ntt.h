// The number-theoretic transform of ML-DSA (FIPS 204 Algorithms 41 and 42) on int32
// coefficients, with Montgomery multiplication and lazy reduction.
#pragma once

#include <cstdint>

#include "crypto/mldsa/params.h"

namespace morvo::mldsa {

// FIPS 204 Algorithm 41, NTT. In place, no reduction of the input; for inputs with
// |a| < q the outputs satisfy |a| < 9q.
void ntt(std::int32_t a[N]);

// FIPS 204 Algorithm 42, NTT^-1, multiplied by the Montgomery factor 2^32 so that it
// undoes one Montgomery product before it. Inputs |a| < q give outputs |a| < q.
void invntt_tomont(std::int32_t a[N]);

}  // namespace morvo::mldsa
