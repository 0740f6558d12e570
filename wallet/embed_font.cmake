# Writes a C++ source holding one font file as a byte array (run with cmake -P).
# Inputs: IN (the .ttf), OUT (the .cpp), NAME (the array's name in morvo::embedded).
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the one long line every 32 bytes so compilers and editors stay comfortable.
string(REPEAT "0x..," 24 row)
string(REGEX REPLACE "(${row})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${IN} at build time; not kept in the repository.\n"
  "#include <cstddef>\n"
  "namespace morvo::embedded {\n"
  "extern const unsigned char ${NAME}[];\n"
  "extern const std::size_t ${NAME}_size;\n"
  "alignas(4) const unsigned char ${NAME}[] = {\n${bytes}\n};\n"
  "const std::size_t ${NAME}_size = ${size};\n"
  "}  // namespace morvo::embedded\n")
file(RENAME "${OUT}.tmp" "${OUT}")
