// The windowed program from its command line to its exit code: the help and version
// answers, the single-instance rule, the drives (with a disc image in an emulated drive
// when asked), the windows in their order, the deferred start-up, and SIGTERM and SIGINT
// closing the main window as the user would.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

int RunVantrel(int argc, char** argv);

} // namespace vantrel
