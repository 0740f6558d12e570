// Reading a bytes32 array of the state document at once when it has a plain
// shape: 32 integers of 1 to 3 digits, none above 255 and none with a leading
// zero, separated by commas. The portable kernel takes the writer's
// layout: every entry preceded by the same white space as the first, its digits
// directly followed by "," (the last by white space and "]"). The AVX-512 kernel
// takes any white space between the tokens. What a kernel accepts it reads
// exactly as the general reader would; everything else is left to that reader.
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
// Only on a processor with AVX-512 BW, VBMI and VBMI2, and BMI2.
const char* usual_bytes32_avx512(const char* base, const char* end, std::uint8_t* out);
#endif

// The widest kernel the processor runs.
extern const Bytes32Kernel bytes32_fast_path;

}  // namespace morvo::json
