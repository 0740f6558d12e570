// Reading a bytes32 array of the state document in its usual shape at once: every
// entry preceded by the same white space as the first, 1 to 3 plain digits directly
// followed by "," (or, for the last, by white space and "]").
#pragma once

#include <cstdint>

namespace morvo::json {

// base is just past "[". Fills out[0..31] and returns the byte after "]", or
// nullptr as soon as the text departs from the usual shape (the general reader
// then reads it and names any fault); out is then unspecified. Needs no bytes
// at or beyond end.
using Bytes32Kernel = const char* (*)(const char* base, const char* end, std::uint8_t* out);

const char* usual_bytes32_portable(const char* base, const char* end, std::uint8_t* out);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Only on a processor with AVX2 and BMI2.
const char* usual_bytes32_avx2(const char* base, const char* end, std::uint8_t* out);
// Only on a processor with AVX-512 BW, VBMI and VBMI2, and BMI2.
const char* usual_bytes32_avx512(const char* base, const char* end, std::uint8_t* out);
#endif

// The widest kernel the processor runs.
extern const Bytes32Kernel usual_bytes32;

}  // namespace morvo::json
