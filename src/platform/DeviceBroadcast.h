// Disc arrivals and removals reach every message window that listens, as the system's
// device broadcasts reach top-level windows: a WM_DEVICECHANGE with the drive's unit mask.
// Any thread may send; the listeners get the message posted to their own thread.
#pragma once

#include <string>

namespace vantrel::platform {

class MessageWindow;

// Listens while it lives. The window must outlive it.
class DeviceChangeListener {
public:
    explicit DeviceChangeListener(MessageWindow& window);
    ~DeviceChangeListener();
    DeviceChangeListener(const DeviceChangeListener&) = delete;
    DeviceChangeListener& operator=(const DeviceChangeListener&) = delete;

private:
    MessageWindow& window_;
};

// Posts the arrival (or removal) of the disc in drive "X:" to every listener. Returns
// false for a name that is not a drive letter.
bool BroadcastDiscChange(const std::string& driveLetter, bool arrival);

} // namespace vantrel::platform
