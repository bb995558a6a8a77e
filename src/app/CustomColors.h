// The colour chooser's 16 custom colours, shared by every dialog that opens it, and the
// settings' list they are kept in ("ColorA=BBGGRR" ... "ColorP="). The list is written to
// the settings file by position, so it never skips a slot.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

// Every slot white, then the list's colours in their slots; entries that name no slot or
// no colour are passed over.
void SetCustomColors(const std::vector<std::string>& colors);
// The chooser's slots from A up to the last one that is not white.
std::vector<std::string> CustomColorList();

} // namespace vantrel
