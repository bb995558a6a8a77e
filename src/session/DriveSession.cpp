/*
 * Builds the drive system for one command-line run, optionally with an emulated drive holding a
 * disc image. Afterwards callers can find a drive by letter, pick the command path to it, and swap
 * or remove the emulated disc. Open must run before anything else, because the other methods use
 * the system_ and drive_ it sets up.
 */
#include "session/DriveSession.h"

#include "platform/DeviceBroadcast.h"
#include "vdrive/CloneCd.h"

namespace vantrel {

bool DriveSession::Open(const std::string& image, const std::string& driveOptions, std::string& error)
{
    std::vector<TDriveSystem::Emulated> emulated;
    // Without an image no emulated drive is made, and drive options given alone are an error.
    if (!image.empty()) {
        vdrive::DriveOptions options;
        if (!vdrive::ParseDriveOptions(driveOptions, options, error))
            return false;
        auto disc = std::make_shared<vdrive::Disc>();
        if (!vdrive::ReadDiscImage(image, *disc, error))
            return false;
        drive_ = std::make_unique<vdrive::VirtualDrive>(options);
        drive_->Insert(disc);
        device_ = std::make_unique<vdrive::EmulatedScsiDevice>(*drive_);
        // The empty second field assigns no letter here; the emulated drive's letter is found
        // after the scan, by matching this device pointer in the SPTI drive list.
        emulated.push_back({device_.get(), ""});
    } else if (!driveOptions.empty()) {
        error = "--drive-option needs --image";
        return false;
    }
    system_ = std::make_unique<TDriveSystem>(emulated);
    system_->Roms().Scan(0, true);
    for (const LetterDrive& d : system_->Spti().Drives())
        if (device_ && d.device == device_.get())
            imageLetter_ = d.letter;
    if (drive_)
        drive_->OnMediaChange = [letter = imageLetter_](bool inserted) {
            platform::BroadcastDiscChange(letter, inserted);
        };
    return true;
}

bool DriveSession::LoadImage(const std::string& image, std::string& error)
{
    if (!drive_) {
        error = "no emulated drive";
        return false;
    }
    auto disc = std::make_shared<vdrive::Disc>();
    if (!vdrive::ReadDiscImage(image, *disc, error))
        return false;
    drive_->Insert(disc);
    return true;
}

bool DriveSession::EjectImage()
{
    if (!drive_ || !drive_->HasDisc())
        return false;
    drive_->Remove();
    return true;
}

const TKsCdRom* DriveSession::FindDrive(const std::string& letter, std::string& error)
{
    std::string wanted = letter;
    // Normalises the letter, so "d" and "d:" both become "D:" before the listed drives are
    // compared.
    if (wanted.size() == 1)
        wanted += ':';
    if (!wanted.empty() && wanted[0] >= 'a' && wanted[0] <= 'z')
        wanted[0] = static_cast<char>(wanted[0] - 'a' + 'A');
    for (int i = 0; i < system_->Roms().GetCount(); ++i)
        if (system_->Roms().GetDrive(i)->DriveLetter == wanted)
            return system_->Roms().GetDrive(i);
    error = "no drive " + wanted;
    return nullptr;
}

IScsiTransport& DriveSession::TransportFor(const TKsCdRom& drive)
{
    // A drive listed with ASPI available uses the ASPI transport; every other drive, including one
    // not in the list, uses SPTI.
    for (int i = 0; i < system_->Roms().GetCount(); ++i)
        if (system_->Roms().GetDrive(i) == &drive && system_->Roms().GetAspiAvail(i))
            return system_->AspiTransport();
    return system_->Spti();
}

}  // namespace vantrel
