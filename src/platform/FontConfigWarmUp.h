// Fontconfig reads its configuration files and font caches the first time a program asks
// for a font, several milliseconds that the main window's first text would wait for.
// FontConfigWarmUp does that reading on a thread of its own while the rest of the program
// starts; fontconfig keeps one configuration, made by whichever caller gets there first.
#pragma once

#include <thread>

namespace vantrel::platform {

class FontConfigWarmUp {
public:
    // Starts the reading; a system without fontconfig has nothing to warm up.
    FontConfigWarmUp();
    // Waits for the reading to end.
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Whether fontconfig was found and its configuration is loaded; waits for the reading.
    bool Done();

private:
    // Before the thread, which is started in the constructor's initializer and writes it.
    bool done_ = false; // written by the thread, read after the join
    std::thread thread_;
};

} // namespace vantrel::platform
