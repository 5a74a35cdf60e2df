#pragma once
// The rect overlap natives of Orvik::Geometry: intersect_rect?, find_intersect_rect(?),
// find_intersect_rect_quad_tree and find_collisions.
#include <mruby.h>

extern "C" {

// Installs the natives on Orvik::Geometry (defined when the framework has not made it yet).
void ffi_init_geometry(mrb_state *mrb);

}  // extern "C"
