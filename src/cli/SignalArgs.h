// The signal options of rip and play as the command line gives them: their names, their
// usage text, reading them into one SignalOptions value and refusing those a play mode
// would ignore.
#pragma once

#include <map>
#include <set>
#include <string>

#include "session/SignalOptions.h"

namespace vantrel::cli {

// The options as rip --help and play --help list them.
extern const char kSignalOptionsUsage[];

// Every signal option's name, and those of them that take a value.
const std::set<std::string>& SignalOptionNames();
bool IsValuedSignalOption(const std::string& name);
// names plus the signal options, for a command's list of allowed options.
std::set<std::string> WithSignalOptions(std::set<std::string> names);

// Reads the signal options among given (option name → value, flags with ""), leaving the
// others alone. False with a one-line message naming the option at the first bad value.
bool ParseSignalOptions(const std::map<std::string, std::string>& given, SignalOptions& options, std::string& error);

// "" when a play in that mode carries out every option given; else why not.
std::string SignalOptionsUnfit(const SignalOptions& options, PlayModes mode);

} // namespace vantrel::cli
