// Hash#hash and Array#hash: consistent with eql?, spread over their range, safe on odd
// contents.
#include <gtest/gtest.h>

#include "bindings/ffi.h"
#include "ruby_fixture.h"

namespace {

class FfiHashKeys : public RubyFixture {
  protected:
    void SetUp() override {
        RubyFixture::SetUp();
        ffi_hash_keys_init(mrb);
    }
};

TEST_F(FfiHashKeys, EqualContentsGiveEqualCodes) {
    const EvalCase cases[] = {
        {"{x: 1, y: 2.5}.hash == {y: 2.5, x: 1}.hash", "true"},
        {"{x: 0.0}.hash == {x: -0.0}.hash", "true"},
        {"{'a' => [1, :b]}.hash == {'a' => [1, :b]}.hash", "true"},
        {"class Sub < Hash; end; s = Sub.new; s[:x] = 1; s.hash == {x: 1}.hash", "true"},
        {"[1, [2.5, {a: 'x'}]].hash == [1, [2.5, {a: 'x'}]].hash", "true"},
        // Different contents, different codes: order matters for Arrays, not for Hashes.
        {"[1, 2].hash == [2, 1].hash", "false"},
        {"{x: 1}.hash == {x: 1.0}.hash", "false"},
        {"{x: 1}.hash == {x: 2}.hash", "false"},
        {"[1.5].hash == [2.5].hash", "false"},
        // eql? of contents: numbers by type and value, Strings by content, nesting.
        {"{x: 1, s: 'a'}.eql?({s: 'a', x: 1})", "true"},
        {"{x: 1}.eql?({x: 1.0})", "false"},
        {"{x: 0.0}.eql?({x: -0.0})", "true"},
        {"{x: 1}.eql?({x: 1, y: 2})", "false"},
        {"{x: 1}.eql?({y: 1})", "false"},
        {"{x: 1}.eql?([[:x, 1]])", "false"},
        {"{a: {b: [1, 'c']}}.eql?({a: {b: [1, 'c']}})", "true"},
        {"{a: {b: [1, 'c']}}.eql?({a: {b: [1, 'd']}})", "false"},
        {"[1, 2.5, :s, nil].eql?([1, 2.5, :s, nil])", "true"},
        {"[1].eql?([1.0])", "false"},
        {"[1, 2].eql?([1])", "false"},
        // Other objects are asked through their own eql?.
        {"class Same; def eql?(o); true; end; def hash; 1; end; end; "
         "[{k: Same.new}.eql?({k: Same.new}), [Same.new].eql?([Same.new])]",
         "[true, true]"},
        // As keys: equal contents find each other.
        {"h = {}; h[{x: 1, y: 2}] = :a; h[{y: 2, x: 1}]", ":a"},
        {"h = {}; h[[3, 4]] = :b; h[[3, 4]]", ":b"},
    };
    for (const EvalCase &c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
}

TEST_F(FfiHashKeys, RectsSpreadOverTheRange) {
    EXPECT_EQ(
        eval("(0...10000).map { |i| {x: (i % 100) * 1.5, y: (i / 100) * 2.0, w: 8.0, h: 8.0}.hash }"
             ".uniq.size >= 9990"),
        "true");
    EXPECT_EQ(eval("(0...10000).map { |i| [i % 100, i / 100, 8, 8].hash }.uniq.size >= 9990"),
              "true");
    EXPECT_EQ(eval("h = {}; (0...10000).each { |i| h[{x: i * 1.0, y: 0.5}] = i }; "
                   "[h.size, h[{x: 4321.0, y: 0.5}]]"),
              "[10000, 4321]");
}

TEST_F(FfiHashKeys, OddContentsAreSafe) {
    // A container that holds itself still gets a code.
    EXPECT_EQ(eval("h = {a: 1}; h[:self] = h; h.hash.is_a?(Integer)"), "true");
    EXPECT_EQ(eval("a = [1]; a << a; a.hash.is_a?(Integer)"), "true");
    // An element whose own hash changes the container being hashed.
    EXPECT_EQ(eval("class Meddle; def initialize(h); @h = h; end; "
                   "def hash; 50.times { |i| @h[i] = i }; GC.start; 7; end; end; "
                   "h = {}; h[:m] = Meddle.new(h); h.hash.is_a?(Integer)"),
              "true");
    EXPECT_EQ(eval("class Meddle2; def initialize(a); @a = a; end; "
                   "def hash; @a.clear; GC.start; 7; end; end; "
                   "a = []; a.concat([Meddle2.new(a), 'x', {k: 1}]); a.hash.is_a?(Integer)"),
              "true");
    EXPECT_EQ(eval("class Meddle3; def initialize(h); @h = h; end; "
                   "def eql?(o); @h.clear; GC.start; false; end; end; "
                   "h = {}; h[:m] = Meddle3.new(h); h[:n] = 1; g = {m: 0, n: 1}; "
                   "g[:m] = Object.new; h.eql?(g)"),
              "false");
    // An object whose hash is not an Integer.
    EXPECT_EQ(eval("class OddHash; def hash; 'x'; end; end; [OddHash.new].hash.is_a?(Integer)"),
              "true");
}

}  // namespace
