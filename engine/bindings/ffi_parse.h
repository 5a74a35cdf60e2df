#pragma once
// FFI::Misc's XML and JSON parsing into Ruby values.
#include <mruby.h>

extern "C" {

// Adds parse_xml, parse_xml_file, parse_json and parse_json_file to FFI::Misc.
void ffi_parse_init(mrb_state *mrb, struct RClass *ffi);

}  // extern "C"
