// The rules the settings-file classes must keep for any input, shared by their fuzz target
// (which traps on a broken rule) and the replay test (which reports it as a failure).
#pragma once

#include <string>
#include <string_view>

namespace vantrel::testing {

// Runs the reader, the editor and the writer over text; the first rule that broke, said in
// words, or an empty text when all held.
std::string BrokenIniRule(std::string_view text);

} // namespace vantrel::testing
