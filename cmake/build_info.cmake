# Writes generated/build_info.h with the source tree's revision. Run at every build (the
# build_info target), not only at configure time, so that the hash in --version and in the
# log follows new commits; the header is rewritten only when the hash changed, so nothing
# recompiles otherwise.
#   cmake -DSOURCE_DIR=<tree> -DOUTPUT=<header> -P build_info.cmake
execute_process(COMMAND git rev-parse --short=12 HEAD
  WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE VELMORA_GIT_HASH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT VELMORA_GIT_HASH)
  set(VELMORA_GIT_HASH "unknown")
endif()
configure_file(${SOURCE_DIR}/engine/host/boot/build_info.h.in ${OUTPUT} @ONLY)
