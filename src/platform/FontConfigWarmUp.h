// Fontconfig reads its configuration files and font caches the first time a program asks
// for a font, several milliseconds that the main window's first text would wait for. The
// program calls LoadFontConfig on a thread of its own while the rest of it starts;
// fontconfig keeps one configuration, made by whichever caller gets there first.
#pragma once

namespace vantrel::platform {

// Loads fontconfig's default configuration and font lists; false on a system without
// fontconfig (nothing to warm up) or when it cannot load them.
bool LoadFontConfig();

} // namespace vantrel::platform
