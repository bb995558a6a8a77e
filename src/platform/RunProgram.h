// Runs another program to its end, as the desktop integration does with the desktop's
// own tools (update-mime-database). The program is looked up in PATH; its output goes
// nowhere. Any thread; blocks until the program ends.
#pragma once

#include <string>
#include <vector>

namespace vantrel::platform {

// args[0] is the program. Its exit code, or -1 when it could not be started or did not
// end normally.
int RunProgram(const std::vector<std::string>& args);

} // namespace vantrel::platform
