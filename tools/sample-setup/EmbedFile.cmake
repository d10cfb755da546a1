# Writes a C++ source holding the bytes of IN as an array named NAME:
#   cmake -DIN=<file> -DOUT=<file.cpp> -DNAME=<symbol> -P EmbedFile.cmake
file(READ "${IN}" _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _size "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" _bytes "${_bytes}")
file(WRITE "${OUT}.tmp"
     "// Generated from ${IN}; do not edit.\n#include <cstddef>\n"
     "extern const unsigned char ${NAME}[] = {\n${_bytes}0x00};\n"
     "extern const std::size_t ${NAME}Size = ${_size};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
