// Entry point: start-up, then the main-thread loop.
#include <cstdio>

#include "build_info.h"

int main(int argc, char **argv) {
    (void)argc;
    (void)argv;
    std::printf("velmora %s (%s)\n", VELMORA_VERSION, VELMORA_GIT_HASH);
    return 0;
}
