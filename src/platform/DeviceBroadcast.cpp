/*
 * Keeps a process-wide list of listening windows behind one mutex: each DeviceChangeListener adds
 * its window when made and removes it when destroyed. BroadcastDiscChange posts to every listed
 * window under the same lock, so no window is posted to after its listener is gone.
 */
#include "platform/DeviceBroadcast.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/Message.h"
#include "platform/MessageWindow.h"

namespace vantrel::platform {

namespace {

struct Listeners {
    std::mutex mutex;
    std::vector<MessageWindow*> windows;
};

Listeners& TheListeners()
{
    static Listeners listeners;
    return listeners;
}

} // namespace

DeviceChangeListener::DeviceChangeListener(MessageWindow& window) : window_(window)
{
    Listeners& l = TheListeners();
    const std::lock_guard lock(l.mutex);
    l.windows.push_back(&window_);
}

DeviceChangeListener::~DeviceChangeListener()
{
    Listeners& l = TheListeners();
    const std::lock_guard lock(l.mutex);
    std::erase(l.windows, &window_);
}

bool BroadcastDiscChange(const std::string& driveLetter, bool arrival)
{
    if (driveLetter.empty())
        return false;
    // Clearing bit 0x20 upper-cases an ASCII letter, so "d:" and "D:" both give 'D', whose
    // unit-mask bit is 1 << 3.
    const char letter = static_cast<char>(driveLetter[0] & ~0x20);
    if (letter < 'A' || letter > 'Z')
        return false;
    const std::intptr_t broadcast = PackDeviceBroadcast(DBT_DEVTYP_VOLUME, 1u << (letter - 'A'));
    Listeners& l = TheListeners();
    const std::lock_guard lock(l.mutex);
    for (MessageWindow* window : l.windows)
        window->Post(WM_DEVICECHANGE, arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, broadcast);
    return true;
}

} // namespace vantrel::platform
