#pragma once
// A structural check of compiled Ruby (mruby 3.1 bytecode, "RITE0300") before it is
// loaded. The interpreter's loader trusts every count and offset in the file and its VM
// trusts every operand, so a truncated or damaged file reads and writes outside its
// buffers. This walks the whole file with bounds checks: header, version and size, every
// section, every procedure record with its instructions, constants and symbols, and the
// debug and local-variable sections that refer to them.
//
// It catches damage, not malice: a well-formed file can still do anything Ruby source can.
#include <cstddef>
#include <cstdint>
#include <string>

// An empty string when the bytes are well-formed bytecode this interpreter can load;
// otherwise one line saying what is wrong and where (a byte offset into the file).
std::string bytecode_check(const uint8_t *data, size_t len);
