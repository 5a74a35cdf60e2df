#pragma once
// The vector and matrix natives: constructors and arithmetic over the framework's Vec2,
// Vec3, Vec4, Mat2, Mat3 and Mat4 Hashes, installed as module functions of MatrixFunctions.
#include <mruby.h>

extern "C" {

// Installs the natives on the top-level module MatrixFunctions (defined when the framework
// has not made it yet).
void ffi_init_matrix(mrb_state *mrb);

}  // extern "C"
