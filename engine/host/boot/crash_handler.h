#pragma once
// A segmentation-fault handler that prints the signal and a short backtrace to
// standard error and exits with status 1.
namespace velmora {

void install_crash_handler();

}  // namespace velmora
