// The vector and matrix natives over the framework's Vec and Mat classes.
#include <gtest/gtest.h>

#include "bindings/ffi.h"
#include "ruby_fixture.h"

namespace {

class FfiMatrix : public RubyFixture {
  protected:
    void SetUp() override {
        RubyFixture::SetUp();
        load_framework_file("object_matrix.rb");
        ffi_matrix_init(mrb);
        run("M = Matrix");
    }
};

// Values are shown with their class; single-precision results print with the rounding
// of a float widened to a double.
TEST_F(FfiMatrix, ConstructorsAndTheFamilyTable) {
    const EvalCase cases[] = {
        // Constructors store what they are given; mul of one value copies it as Floats.
        {"v = M.vec2(1, 2); [v.class, v, v[:x].class]", "[Vec2, {:x=>1, :y=>2}, Integer]"},
        {"v = M.mul(M.vec2(1, 2)); [v.class, v]", "[Vec2, {:x=>1.0, :y=>2.0}]"},
        {"m = M.mat2(1, 2, 3, 4); [m.class, m[0].class, m]",
         "[Mat2, Vec2, {0=>{:x=>1, :y=>2}, 1=>{:x=>3, :y=>4}}]"},
        {"M.vec3(:a, nil, 'c')", "{:x=>:a, :y=>nil, :z=>\"c\"}"},
        {"M.mat4(*(1..16).to_a)[3]", "{:x=>13, :y=>14, :z=>15, :w=>16}"},
        {"M.vec4(1, 2, 3)", "raised ArgumentError: ~vec4~ must be given 4 arguments."},
        {"M.mat3(1)", "raised ArgumentError: ~mat3~ must be given 9 arguments."},
        // add gives back its only value itself; mul a copy.
        {"v = M.vec2(1, 2); [M.add(v).equal?(v), M.mul(v).equal?(v)]", "[true, false]"},
        {"M.add(nil, 1, nil, 2)", "3.0"},
        {"M.add(0.1, 0.2)", "0.300000011920929"},
        {"M.add(M.vec2(1, 2), M.vec2(3, 4), M.vec2(0.5, 0))", "{:x=>4.5, :y=>6.0}"},
        {"m = M.add(M.mat2(1, 1, 1, 1), M.mat2(1, 2, 3, 4)); [m.class, m[1].class, m]",
         "[Mat2, Vec2, {0=>{:x=>2.0, :y=>3.0}, 1=>{:x=>4.0, :y=>5.0}}]"},
        {"M.add(M.vec2(1, 2), M.vec3(1, 2, 3))", "nil"},
        {"M.add(M.vec2(1, 2), 1)", "nil"},
        {"M.add", "nil"},
        {"M.mul", "nil"},
        {"M.mul(1, nil, 2)", "nil"},
        {"M.mul(2, 3)", "6.0"},
        {"M.mul(2, M.vec2(1, 1))", "nil"},
        {"M.mul(M.mat2(1, 0, 0, 1), M.vec2(1, 1))", "nil"},
        // A vector times a matrix transforms it: a quarter turn.
        {"M.mul(M.vec2(1, 0), M.mat2(0, -1, 1, 0))", "{:x=>0.0, :y=>1.0}"},
        {"M.mul(M.vec3(1, 2, 3), M.mat3(1, 0, 0, 0, 2, 0, 0, 0, 3))",
         "{:x=>1.0, :y=>4.0, :z=>9.0}"},
        {"M.mul(M.vec4(1, 1, 1, 1), M.mat4(*(1..16).to_a))",
         "{:x=>10.0, :y=>26.0, :z=>42.0, :w=>58.0}"},
        {"M.vec2(2, 3) * M.vec2(4, 5)", "{:x=>8.0, :y=>15.0}"},
        {"M.vec2(2, 3) + M.vec2(4, 5)", "{:x=>6.0, :y=>8.0}"},
        // Matrix products keep row classes and are taken left to right: (a·b)·c.
        {"m = M.mul(M.mat3(1, 2, 0, 0, 1, 0, 0, 0, 1), M.mat3(1, 0, 0, 3, 1, 0, 0, 0, 1)); "
         "[m.class, m[0].class, m[0], m[1]]",
         "[Mat3, Vec3, {:x=>7.0, :y=>2.0, :z=>0.0}, {:x=>3.0, :y=>1.0, :z=>0.0}]"},
        {"M.mul(M.mat2(1, 2, 3, 4), M.mat2(0, 1, 1, 0), M.mat2(2, 0, 0, 1))",
         "{0=>{:x=>4.0, :y=>1.0}, 1=>{:x=>8.0, :y=>3.0}}"},
        {"M.dot(M.vec2(1, 2), M.vec2(3, 4), M.vec3(1, 1, 1))", "11.0"},
        {"M.dot(nil, M.vec3(1, 2, 3), nil, M.vec3(1, 1, 1))", "6.0"},
        {"M.dot(M.vec2(1, 2), M.vec3(1, 1, 1))", "nil"},
        {"M.dot(5)", "5"},
        {"M.cross(M.vec3(1, 0, 0), M.vec3(0, 1, 0))", "{:x=>0.0, :y=>0.0, :z=>1.0}"},
        {"M.cross(M.vec3(1, 0, 0), M.vec3(0, 1, 0), M.vec3(0, 1, 0))",
         "{:x=>-1.0, :y=>0.0, :z=>0.0}"},
        {"M.cross(M.vec2(1, 0), M.vec2(0, 1))", "nil"},
        {"M.distance(M.vec2(0, 0), M.vec2(3, 4))", "5.0"},
        {"M.distance(M.vec2(0, 0), M.vec3(3, 4, 0))", "nil"},
        {"M.normalize(M.vec3(0, 0, 0))", "{:x=>0.0, :y=>0.0, :z=>0.0}"},
        {"M.normalize(M.vec2(3, 4))", "{:x=>0.600000023841858, :y=>0.800000011920929}"},
        {"v = M.vec2(3, 4); [M.normalize!(v).equal?(v), v]",
         "[true, {:x=>0.600000023841858, :y=>0.800000011920929}]"},
        {"M.normalize(5)", "nil"},
        {"M.determinant(M.mat2(4, 7, 2, 6))", "10.0"},
        {"M.determinant(M.mat3(2, -3, 1, 2, 0, -1, 1, 4, 5))", "49.0"},
        {"M.determinant(M.vec2(1, 2))", "0.0"},
        {"M.inverse(M.mat2(1, 2, 2, 4))", "nil"},
        {"m = M.inverse(M.mat2(4, 7, 2, 6)); [m.class, m[0].class, m]",
         "[Mat2, Vec2, {0=>{:x=>0.600000023841858, :y=>-0.699999988079071}, "
         "1=>{:x=>-0.200000002980232, :y=>0.400000005960464}}]"},
        {"M.inverse(M.mat3(*(1..9).to_a))",
         "raised ArgumentError: ~inverse~ for ~mat3~ not implemented yet."},
        {"M.inverse(M.mat4(*(1..16).to_a))",
         "raised ArgumentError: ~inverse~ for ~mat4~ not implemented yet."},
        {"M.inverse(5)", "nil"},
        // Components that are not numbers read as 0; subclasses count as their base kind.
        {"M.mul(M.vec2(:a, 'b'))", "{:x=>0.0, :y=>0.0}"},
        {"class MyVec < Vec2; end; v = MyVec.new; v[:x] = 1; v[:y] = 1; "
         "w = M.mul(v, M.vec2(2, 2)); [w.class, w]",
         "[MyVec, {:x=>2.0, :y=>2.0}]"},
        // Numbers beyond single precision become infinities rather than undefined values.
        {"M.mul(M.vec2(1e300, -1e300))", "{:x=>Infinity, :y=>-Infinity}"},
        // Anything that includes or extends the module gets the natives too.
        {"o = Object.new; o.extend(MatrixFunctions); o.vec2(1, 1)", "{:x=>1, :y=>1}"},
    };
    for (const EvalCase &c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
}

TEST_F(FfiMatrix, MalformedMatricesAreErrors) {
    const EvalCase cases[] = {
        {"m = Mat2.new; m[0] = M.vec2(1, 2); M.mul(m)",
         "raised TypeError: row 1 of a Mat2 must be a Hash (a Vec2), not nil"},
        {"m = M.mat2(1, 2, 3, 4); m[1] = 7; M.determinant(m)",
         "raised TypeError: row 1 of a Mat2 must be a Hash (a Vec2), not 7"},
        {"m = M.mat3(*(1..9).to_a); m[0] = :row; M.mul(M.vec3(1, 1, 1), m)",
         "raised TypeError: row 0 of a Mat3 must be a Hash (a Vec3), not :row"},
        {"m = M.mat2(1, 2, 3, 4); m[0] = 'xy'; M.add(m, M.mat2(1, 1, 1, 1))",
         "raised TypeError: row 0 of a Mat2 must be a Hash (a Vec2), not \"xy\""},
        // A row that is a Hash but not a Vec reads like one.
        {"m = M.mat2(1, 2, 3, 4); m[0] = {x: 1}; M.mul(m)",
         "{0=>{:x=>1.0, :y=>0.0}, 1=>{:x=>3.0, :y=>4.0}}"},
        // A class whose new makes something other than a Hash cannot be filled.
        {"class Vec2; def self.new; 5; end; end; M.vec2(1, 2)",
         "raised TypeError: Vec2.new must make a Hash, not 5"},
    };
    for (const EvalCase &c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
}

}  // namespace
