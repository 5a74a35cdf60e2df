/*
 * Checks a byte buffer as mruby 3.1 bytecode before it reaches the loader. It returns an empty
 * string, or the first problem found together with its byte offset. Checker::run walks the header
 * and then each section in file order. The code section recurses through procedure records, read
 * by Cursors whose reads are each preceded by a need() check against the section's end. Each
 * procedure's instructions are decoded with the VM's own fetch macros, and their operands are
 * bounded by that procedure's register, constant, symbol and child counts. The local counts
 * gathered on that walk then bound the local-variable and debug sections, so those sections must
 * come after the code.
 */
#include "host/ruby/bytecode_check.h"

#include <mruby/opcode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Layout of mruby 3.1's files: a 20-byte header ("RITE", "03", "00", the file size, the
// compiler's name and version), then sections of a 4-byte name and a 4-byte size, the
// last one "END\0" of size 8. Every number is big-endian.
constexpr size_t kHeaderSize = 20;
// Every section opens with a 4-byte name and a 4-byte size, and the size counts these 8 bytes, so
// a size below 8 cannot be right.
constexpr size_t kSectionHeaderSize = 8;
// The code section repeats the instruction set version as 4 ASCII bytes, "0300", before its first
// procedure record.
constexpr size_t kIrepVersionSize = 4;
// That is 1 type byte followed by three 4-byte offsets into the procedure's instructions.
constexpr size_t kCatchHandlerSize = 13;  // type, begin, end, target
// A symbol length of 0xFFFF marks an entry with no name bytes after it. In the local-variable
// section, an index of 0xFFFF is accepted as naming nothing.
constexpr uint16_t kNullSymbol = 0xFFFF;
// Procedures nest as deep as the source's blocks and definitions; far deeper than any
// program can only be damage, and the interpreter's own loader recurses per level.
constexpr unsigned kMaxNesting = 256;

// Tag bytes that open each constant in a procedure's pool; check_pool rejects any other tag as an
// unknown constant type.
enum PoolType : uint8_t {
    kPoolString = 0,
    kPoolInt32 = 1,
    kPoolStaticString = 2,
    kPoolInt64 = 3,
    kPoolFloat = 5,
    kPoolBigInt = 7,
};

// Formats "byte N: what" into 160 bytes; snprintf cuts off longer text rather than overrunning.
std::string at(size_t offset, const char *what) {
    char line[160];
    std::snprintf(line, sizeof line, "byte %zu: %s", offset, what);
    return line;
}

// Reads big-endian numbers inside [pos, end) of the file; a read past end fails.
struct Cursor {
    // The whole file, with pos and end as absolute offsets into it, so error offsets need no
    // translation.
    const uint8_t *data;
    size_t pos;
    size_t end;

    // Compares n with the bytes left instead of computing pos + n, so a huge count from the file
    // cannot wrap around; this requires pos <= end.
    bool has(size_t n) const { return n <= end - pos; }
    // u8, u16 and u32 do no bounds check of their own; every caller makes sure of the bytes first
    // with need() or an earlier bound.
    uint8_t u8() { return data[pos++]; }
    uint16_t u16() {
        pos += 2;
        return static_cast<uint16_t>(data[pos - 2] << 8 | data[pos - 1]);
    }
    uint32_t u32() {
        pos += 4;
        return static_cast<uint32_t>(data[pos - 4]) << 24 |
               static_cast<uint32_t>(data[pos - 3]) << 16 |
               static_cast<uint32_t>(data[pos - 2]) << 8 | data[pos - 1];
    }
};

// What an operand indexes: a register, a constant in the pool, a symbol, a child procedure, or a
// signed 16-bit jump offset.
enum class Operand : uint8_t { none, reg, pool, sym, irep, jump };

struct OperandKinds {
    Operand a = Operand::none, b = Operand::none, c = Operand::none;
};

// What each operand of an instruction indexes; operands not listed are plain numbers.
OperandKinds operand_kinds(uint8_t op) {
    using O = Operand;
    // For example, OP_SEND gives {reg, sym}: a is checked against nregs and b against the symbol
    // count, while c stays a plain number.
    switch (op) {
        case OP_MOVE:
        case OP_RESCUE:
        case OP_ARRAY2:
        case OP_AREF:
        case OP_ASET:
            return {O::reg, O::reg};
        case OP_LOADL:
        case OP_SYMBOL:
        case OP_STRING:
            return {O::reg, O::pool};
        case OP_LOADSYM:
        case OP_GETGV:
        case OP_SETGV:
        case OP_GETSV:
        case OP_SETSV:
        case OP_GETIV:
        case OP_SETIV:
        case OP_GETCV:
        case OP_SETCV:
        case OP_GETCONST:
        case OP_SETCONST:
        case OP_GETMCNST:
        case OP_SETMCNST:
        case OP_SSEND:
        case OP_SSENDB:
        case OP_SEND:
        case OP_SENDB:
        case OP_KEY_P:
        case OP_KARG:
        case OP_CLASS:
        case OP_MODULE:
        case OP_DEF:
            return {O::reg, O::sym};
        case OP_LAMBDA:
        case OP_BLOCK:
        case OP_METHOD:
        case OP_EXEC:
            return {O::reg, O::irep};
        case OP_JMP:
        case OP_JMPUW:
            return {O::jump};
        case OP_JMPIF:
        case OP_JMPNOT:
        case OP_JMPNIL:
            return {O::reg, O::jump};
        case OP_ALIAS:
            return {O::sym, O::sym};
        case OP_UNDEF:
            return {O::sym};
        case OP_ERR:
            return {O::pool};
        case OP_NOP:
        case OP_CALL:
        case OP_ENTER:
        case OP_KEYEND:
        case OP_DEBUG:
        case OP_EXT1:
        case OP_EXT2:
        case OP_EXT3:
        case OP_STOP:
            return {};
        default:  // every other instruction works on the register in its first operand
            return {O::reg};
    }
}

// length is the byte count of the whole instruction, any EXT prefix included, so pc + length is
// the next instruction.
struct Instruction {
    uint8_t op;
    uint32_t a, b, c;
    size_t length;
};

constexpr size_t kLongestInstruction = 8;  // prefix, opcode, three operands widened to 16 bits

// Decodes one instruction the way the VM does, from a copy padded with zeros so that a
// truncated instruction is measured without reading past the procedure.
bool decode(const uint8_t *code, size_t available, Instruction &out) {
    // A truncated instruction therefore decodes with zero operands and its full length, which
    // check_code then rejects as cut off.
    uint8_t copy[kLongestInstruction] = {};
    std::memcpy(copy, code, std::min(available, sizeof copy));
    const uint8_t *pc = copy;
    uint32_t a = 0, b = 0, c = 0;
    // READ_B and the FETCH_ macros from mruby/opcode.h read through the local pc and fill a, b and
    // c, so these names must stay as they are.
    uint8_t insn = READ_B();
    int widen = 0;
    if (insn == OP_EXT1 || insn == OP_EXT2 || insn == OP_EXT3) {
        // OP_EXT1 to OP_EXT3 map to widen 1 to 3, which picks the matching widened fetch for the
        // opcode that follows.
        widen = insn - OP_EXT1 + 1;
        insn = READ_B();
        // A second prefix is refused rather than decoded.
        if (insn == OP_EXT1 || insn == OP_EXT2 || insn == OP_EXT3) return false;
    }
    switch (insn) {
// Expands to one case per opcode in mruby/ops.h, each fetching its operand layout at the chosen
// width; any byte that is not an opcode falls to default.
#define OPCODE(name, ops)          \
    case OP_##name:                \
        switch (widen) {           \
            case 0:                \
                FETCH_##ops();     \
                break;             \
            case 1:                \
                FETCH_##ops##_1(); \
                break;             \
            case 2:                \
                FETCH_##ops##_2(); \
                break;             \
            default:               \
                FETCH_##ops##_3(); \
                break;             \
        }                          \
        break;
#include <mruby/ops.h>
#undef OPCODE
        default:
            return false;
    }
    out = {insn, a, b, c, static_cast<size_t>(pc - copy)};
    return true;
}

// The counts that bound one procedure's operands; pool_count and symbol_count are filled in by
// check_pool and check_symbols.
struct Procedure {
    uint16_t nregs;
    uint16_t pool_count;
    uint16_t symbol_count;
    uint16_t child_count;
};

class Checker {
  public:
    Checker(const uint8_t *data, size_t len) : data_(data), len_(len) {}

    std::string run();

  private:
    // Only the first failure is kept, because later checks may fail as a result of it. It returns
    // false so that it can end a || chain.
    bool fail(size_t offset, const char *what) {
        if (error_.empty()) error_ = at(offset, what);
        return false;
    }
    // True when n more bytes remain before c.end; otherwise records what at the cursor's position.
    bool need(Cursor &c, size_t n, const char *what) { return c.has(n) || fail(c.pos, what); }

    bool check_irep_section(size_t start, size_t size);
    bool check_procedure(Cursor &c, unsigned depth);
    bool check_pool(Cursor &c, uint16_t &count);
    bool check_symbols(Cursor &c, uint16_t &count);
    bool check_code(size_t offset, uint32_t length, uint16_t handlers, const Procedure &p);
    bool check_operand(Operand kind, uint32_t value, const Procedure &p, size_t offset, size_t next,
                       uint32_t code_length, std::vector<uint32_t> &jumps);
    bool check_lvar_section(size_t start, size_t size);
    bool check_debug_section(size_t start, size_t size);

    const uint8_t *data_;
    size_t len_;
    std::string error_;
    std::vector<uint16_t> locals_;  // per procedure, in file order (depth first)
};

// Every return path hands back either an empty string or a single located message; error_ is
// filled only through fail().
std::string Checker::run() {
    if (len_ < kHeaderSize) return at(0, "too short for a compiled Ruby header");
    if (std::memcmp(data_, "RITE", 4) != 0) return at(0, "not compiled Ruby (no RITE header)");
    // The two 2-byte version fields at offsets 4 and 6 are compared together as "0300".
    if (std::memcmp(data_ + 4, "0300", 4) != 0) {
        char what[96];
        std::snprintf(what, sizeof what,
                      "format version %.4s; this engine runs version 0300 (mruby 3.1)",
                      reinterpret_cast<const char *>(data_ + 4));
        // The version bytes come from the file, so any unprintable byte is shown as '?' to keep
        // the message one printable line.
        for (char *p = what; *p; ++p) {
            if (static_cast<unsigned char>(*p) < 0x20 || static_cast<unsigned char>(*p) > 0x7e)
                *p = '?';
        }
        return at(4, what);
    }
    // The file size is the big-endian number at offset 8, just after the version.
    Cursor header{data_, 8, len_};
    const uint32_t size = header.u32();
    if (size != len_) {
        char what[96];
        std::snprintf(what, sizeof what, "the header gives a size of %u bytes, the file has %zu",
                      size, len_);
        return at(8, what);
    }

    bool seen_irep = false;
    size_t pos = kHeaderSize;
    while (true) {
        // pos never passes len_, because each section size was checked against len_ - pos, so this
        // subtraction cannot wrap.
        if (len_ - pos < kSectionHeaderSize) return at(pos, "section header past the end");
        Cursor c{data_, pos, len_};
        const uint8_t *name = data_ + pos;
        c.pos += 4;
        const uint32_t section_size = c.u32();
        if (section_size < kSectionHeaderSize || section_size > len_ - pos)
            return at(pos + 4, "section size out of range");
        if (std::memcmp(name, "END\0", 4) == 0) {
            // The end marker must be exactly 8 bytes and end the file, so nothing can trail it
            // unchecked.
            if (section_size != kSectionHeaderSize || pos + section_size != len_)
                return at(pos, "the end marker is not the end of the file");
            break;
        }
        bool ok;
        if (std::memcmp(name, "IREP", 4) == 0) {
            // The procedure walk fills locals_, and a second code section would mix two walks'
            // counts.
            if (seen_irep) return at(pos, "a second code section");
            seen_irep = true;
            ok = check_irep_section(pos, section_size);
        } else if (std::memcmp(name, "LVAR", 4) == 0 || std::memcmp(name, "DBG\0", 4) == 0) {
            // LVAR and DBG are checked against locals_, which only the code section fills.
            if (!seen_irep) return at(pos, "a section that describes code comes before the code");
            // The names "LVAR" and "DBG\0" differ in their first byte.
            ok = name[0] == 'L' ? check_lvar_section(pos, section_size)
                                : check_debug_section(pos, section_size);
        } else {
            return at(pos, "unknown section");
        }
        if (!ok) return error_;
        pos += section_size;
    }
    // Reached when an END marker comes before any code section.
    if (!seen_irep) return at(kHeaderSize, "no code section");
    return {};
}

bool Checker::check_irep_section(size_t start, size_t size) {
    // Bounding the cursor by the section's own size keeps the procedure walk from reading into the
    // next section.
    Cursor c{data_, start + kSectionHeaderSize, start + size};
    if (!need(c, kIrepVersionSize, "code section too short")) return false;
    if (std::memcmp(data_ + c.pos, "0300", kIrepVersionSize) != 0)
        return fail(c.pos, "instruction set version is not 0300 (mruby 3.1)");
    c.pos += kIrepVersionSize;
    if (!check_procedure(c, 0)) return false;
    // The root procedure and its descendants must fill the section exactly.
    if (c.pos != c.end) return fail(c.pos, "bytes left over after the code");
    return true;
}

bool Checker::check_procedure(Cursor &c, unsigned depth) {
    // Depths 0 to 256 are accepted, which allows 257 levels including the root.
    if (depth > kMaxNesting) return fail(c.pos, "procedures nested too deep");
    const size_t start = c.pos;
    // The 16 header bytes: record size (4), nlocals, nregs, child count and handler count (2
    // each), and code length (4).
    if (!need(c, 16, "procedure record past the end of the code section")) return false;
    const uint32_t record_size = c.u32();
    const uint16_t nlocals = c.u16();
    Procedure p{};
    p.nregs = c.u16();
    p.child_count = c.u16();
    const uint16_t handlers = c.u16();
    const uint32_t code_length = c.u32();
    const size_t code_at = c.pos;
    // Worked in size_t, so 65535 handlers of 13 bytes added to a 32-bit code length cannot
    // overflow. Instructions and handlers are skipped here and checked later.
    const size_t code_bytes = size_t{code_length} + size_t{handlers} * kCatchHandlerSize;
    if (!need(c, code_bytes, "instructions past the end of the code section")) return false;
    c.pos += code_bytes;
    if (!check_pool(c, p.pool_count) || !check_symbols(c, p.symbol_count)) return false;
    // The record size counts the header, code, handlers, pool and symbols, but not the child
    // records that follow.
    if (record_size != c.pos - start) return fail(start, "procedure record size does not match");
    // The instructions are checked only now, because their operands are bounded by the pool and
    // symbol counts just read.
    if (!check_code(code_at, code_length, handlers, p)) return false;
    // Pushed before the children, so locals_ lists procedures depth first in file order, the order
    // LVAR and DBG use.
    locals_.push_back(nlocals);
    for (uint16_t i = 0; i < p.child_count; ++i) {
        if (!check_procedure(c, depth + 1)) return false;
    }
    return true;
}

bool Checker::check_pool(Cursor &c, uint16_t &count) {
    if (!need(c, 2, "constant count past the end")) return false;
    count = c.u16();
    for (uint16_t i = 0; i < count; ++i) {
        if (!need(c, 1, "constant past the end")) return false;
        const size_t entry = c.pos;
        switch (c.u8()) {
            case kPoolString:
            case kPoolStaticString: {
                if (!need(c, 2, "string constant past the end")) return false;
                // A string is a 2-byte length n, then n bytes and a NUL; "hi" takes 1 + 2 + 3 = 6
                // bytes, tag included.
                const uint16_t n = c.u16();
                if (!need(c, size_t{n} + 1, "string constant past the end")) return false;
                if (data_[c.pos + n] != 0) return fail(c.pos + n, "string constant not terminated");
                c.pos += size_t{n} + 1;
                break;
            }
            case kPoolInt32:
                if (!need(c, 4, "integer constant past the end")) return false;
                c.pos += 4;
                break;
            case kPoolInt64:
            case kPoolFloat:
                if (!need(c, 8, "number constant past the end")) return false;
                c.pos += 8;
                break;
            case kPoolBigInt: {
                if (!need(c, 1, "integer constant past the end")) return false;
                const uint8_t n = c.u8();
                // One count byte n, then n + 2 more bytes.
                if (!need(c, size_t{n} + 2, "integer constant past the end")) return false;
                c.pos += size_t{n} + 2;  // base, digits, terminator
                break;
            }
            default:
                return fail(entry, "unknown constant type");
        }
    }
    return true;
}

bool Checker::check_symbols(Cursor &c, uint16_t &count) {
    if (!need(c, 2, "symbol count past the end")) return false;
    count = c.u16();
    for (uint16_t i = 0; i < count; ++i) {
        if (!need(c, 2, "symbol past the end")) return false;
        const uint16_t n = c.u16();
        // An entry of length 0xFFFF has no name bytes to skip.
        if (n == kNullSymbol) continue;
        if (!need(c, size_t{n} + 1, "symbol past the end")) return false;
        if (data_[c.pos + n] != 0) return fail(c.pos + n, "symbol not terminated");
        c.pos += size_t{n} + 1;
    }
    return true;
}

bool Checker::check_operand(Operand kind, uint32_t value, const Procedure &p, size_t offset,
                            size_t next, uint32_t code_length, std::vector<uint32_t> &jumps) {
    switch (kind) {
        case Operand::none:
            return true;
        case Operand::reg:
            // The compiler itself uses the register just past nregs (a class body puts a
            // method's body there for DEF), and the VM keeps that slot; nothing further.
            return value <= p.nregs || fail(offset, "instruction names a register out of range");
        case Operand::pool:
            return value < p.pool_count || fail(offset, "instruction names a missing constant");
        case Operand::sym:
            return value < p.symbol_count || fail(offset, "instruction names a missing symbol");
        case Operand::irep:
            return value < p.child_count || fail(offset, "instruction names a missing procedure");
        case Operand::jump: {
            // The offset is signed and relative to the next instruction: with next = 10 and value
            // 0xFFFA (-6), the target is 4.
            const int64_t target = static_cast<int64_t>(next) + static_cast<int16_t>(value);
            if (target < 0 || target >= code_length) return fail(offset, "jump out of the code");
            // The targets are kept until the whole procedure has been walked, since a forward
            // target's instruction start is not known yet.
            jumps.push_back(static_cast<uint32_t>(target));
            return true;
        }
    }
    return true;
}

bool Checker::check_code(size_t offset, uint32_t length, uint16_t handlers, const Procedure &p) {
    // Marks each offset where an instruction begins, so that jumps and handlers can be required to
    // land on one.
    std::vector<bool> starts(size_t{length} + 1, false);
    std::vector<uint32_t> jumps;
    size_t pc = 0;
    while (pc < length) {
        starts[pc] = true;
        Instruction insn{};
        if (!decode(data_ + offset + pc, length - pc, insn))
            return fail(offset + pc, "not an mruby 3.1 instruction");
        // The decode worked on a zero-padded copy, so the length it reports can exceed the bytes
        // left.
        if (insn.length > length - pc) return fail(offset + pc, "instruction cut off");
        const OperandKinds kinds = operand_kinds(insn.op);
        const size_t next = pc + insn.length;
        if (!check_operand(kinds.a, insn.a, p, offset + pc, next, length, jumps) ||
            !check_operand(kinds.b, insn.b, p, offset + pc, next, length, jumps) ||
            !check_operand(kinds.c, insn.c, p, offset + pc, next, length, jumps)) {
            return false;
        }
        pc = next;
    }
    for (uint32_t target : jumps) {
        if (!starts[target]) return fail(offset, "jump into the middle of an instruction");
    }
    // check_procedure already bounded these handler bytes inside the section, so the reads here
    // need no need() call.
    Cursor c{data_, offset + length, offset + length + size_t{handlers} * kCatchHandlerSize};
    for (uint16_t i = 0; i < handlers; ++i) {
        const size_t entry = c.pos;
        const uint8_t type = c.u8();
        const uint32_t begin = c.u32(), end = c.u32(), target = c.u32();
        // Handler types 0 and 1 are the only ones accepted. A range may be empty (begin == end)
        // but may not pass the code's end, and the target must start an instruction.
        if (type > 1 || begin > end || end > length || target >= length || !starts[target])
            return fail(entry, "exception handler out of the code");
    }
    return true;
}

bool Checker::check_lvar_section(size_t start, size_t size) {
    Cursor c{data_, start + kSectionHeaderSize, start + size};
    if (!need(c, 4, "local variable names past the end")) return false;
    // A 4-byte count of names, each stored as a 2-byte length and its bytes, with no terminator.
    const uint32_t names = c.u32();
    for (uint32_t i = 0; i < names; ++i) {
        if (!need(c, 2, "local variable name past the end")) return false;
        const uint16_t n = c.u16();
        if (!need(c, n, "local variable name past the end")) return false;
        c.pos += n;
    }
    for (uint16_t nlocals : locals_) {
        // Starting at 1 reads nlocals - 1 entries per procedure, and none when nlocals is 0 or 1.
        for (uint16_t i = 1; i < nlocals; ++i) {
            if (!need(c, 2, "local variables past the end")) return false;
            const size_t entry = c.pos;
            const uint16_t index = c.u16();
            if (index != kNullSymbol && index >= names)
                return fail(entry, "local variable names a missing name");
        }
    }
    if (c.pos != c.end) return fail(c.pos, "bytes left over after the local variables");
    return true;
}

bool Checker::check_debug_section(size_t start, size_t size) {
    Cursor c{data_, start + kSectionHeaderSize, start + size};
    if (!need(c, 2, "file names past the end")) return false;
    const uint16_t files = c.u16();
    for (uint16_t i = 0; i < files; ++i) {
        if (!need(c, 2, "file name past the end")) return false;
        const uint16_t n = c.u16();
        if (!need(c, n, "file name past the end")) return false;
        c.pos += n;
    }
    // One line record for each procedure found in the code section, in the same order.
    for (size_t procedure = 0; procedure < locals_.size(); ++procedure) {
        const size_t record = c.pos;
        if (!need(c, 6, "line record past the end")) return false;
        const uint32_t record_size = c.u32();
        const uint16_t parts = c.u16();
        for (uint16_t i = 0; i < parts; ++i) {
            // The 11-byte part header: first instruction (4), file index (2), entry count (4),
            // type (1).
            if (!need(c, 11, "line record past the end")) return false;
            c.pos += 4;  // first instruction of the part
            const size_t file_at = c.pos;
            if (c.u16() >= files) return fail(file_at, "line record names a missing file");
            const uint32_t count = c.u32();
            const size_t type_at = c.pos;
            const uint8_t type = c.u8();
            size_t entry_size;
            switch (type) {
                case 0:  // one line number per instruction
                    entry_size = 2;
                    break;
                case 1:  // instruction and line pairs
                    entry_size = 6;
                    break;
                case 2:  // packed deltas, one byte each
                    entry_size = 1;
                    break;
                default:
                    return fail(type_at, "unknown line record type");
            }
            // Dividing the bytes left by the entry size avoids multiplying a 32-bit count from the
            // file. For example, count 3 of type 1 needs 18 bytes.
            if ((c.end - c.pos) / entry_size < count) return fail(c.pos, "lines past the end");
            c.pos += size_t{count} * entry_size;
        }
        // The record size includes its own 6-byte header and all its parts.
        if (record_size != c.pos - record) return fail(record, "line record size does not match");
    }
    if (c.pos != c.end) return fail(c.pos, "bytes left over after the line records");
    return true;
}

}  // namespace

// A null pointer is reported at byte 0 rather than read.
std::string bytecode_check(const uint8_t *data, size_t len) {
    if (!data) return at(0, "no data");
    return Checker(data, len).run();
}
