/*
 * Implements the drive list and the drive commands over one TDriveSystem. The list forwards each
 * question to the system's drive roster. Every command first goes through Reach, which looks up
 * the drive by index and picks the adapter or letter transport. It then calls the vantrel free
 * function of the same name with both. An unknown index makes a command answer false or 0 without
 * sending anything to a drive.
 */
#include "engine/ScsiDriveServices.h"

#include <span>

#include "drive/KsCdCommands.h"

namespace vantrel {

// An index the roster does not have gives an empty string.
std::string TScsiDriveList::Letter(int index) const
{
    const TKsCdRom* rom = system_.Roms().GetDrive(index);
    return rom ? rom->DriveLetter : std::string();
}

// `path` is set even when the drive is unknown: Aspi picks the adapter transport, any other value
// the letter one. Callers only dereference after a true result, through the short-circuit of &&.
bool TScsiDriveCommands::Reach(int drive, Transport transport, const TKsCdRom*& rom, IScsiTransport*& path)
{
    rom = system_.Roms().GetDrive(drive);
    path = transport == Transport::Aspi ? &system_.AspiTransport() : static_cast<IScsiTransport*>(&system_.Spti());
    return rom != nullptr;
}

bool TScsiDriveCommands::IsTrayLoaded(int drive, Transport transport)
{
    const TKsCdRom* rom;
    IScsiTransport* path;
    return Reach(drive, transport, rom, path) && IsReady(*path, *rom);
}

bool TScsiDriveCommands::EjectTray(int drive, Transport transport)
{
    const TKsCdRom* rom;
    IScsiTransport* path;
    return Reach(drive, transport, rom, path) && Eject(*path, *rom);
}

bool TScsiDriveCommands::LoadTray(int drive, Transport transport)
{
    const TKsCdRom* rom;
    IScsiTransport* path;
    return Reach(drive, transport, rom, path) && Load(*path, *rom);
}

bool TScsiDriveCommands::PlayRange(int drive, Transport transport, std::int64_t start, std::int64_t end)
{
    const TKsCdRom* rom;
    IScsiTransport* path;
    // `start` and `end` are frame counts, turned into CD addresses here; the qualified name is
    // needed because this member hides the free function.
    return Reach(drive, transport, rom, path) &&
           ::vantrel::PlayRange(*path, *rom, FramesToCdAddress(start), FramesToCdAddress(end));
}

bool TScsiDriveCommands::ReadTrackPosition(int drive, Transport transport, TCdAddress& relative)
{
    const TKsCdRom* rom;
    IScsiTransport* path;
    std::uint32_t absoluteWord = 0, relativeWord = 0;
    std::uint8_t track = 0;
    // The absolute position and track number are read but dropped; `relative` is written only on
    // success.
    if (!Reach(drive, transport, rom, path) || !ReadPosition(*path, *rom, absoluteWord, relativeWord, track))
        return false;
    relative = PositionAddress(relativeWord);
    return true;
}

int TScsiDriveCommands::GetReadSpeeds(int drive, Transport transport, int modeCmdType, int size,
                                      std::uint32_t* speeds)
{
    const TKsCdRom* rom;
    IScsiTransport* path;
    // Answers 0 for a null or empty buffer; otherwise the span lets the free function fill at most
    // `size` entries, and its count is returned.
    if (!Reach(drive, transport, rom, path) || size <= 0 || !speeds)
        return 0;
    // The letter path always lets the drive's ANSI version choose the mode command form.
    const int cmdType = transport == Transport::Spti ? 0 : modeCmdType;
    return static_cast<int>(::vantrel::GetReadSpeeds(*path, *rom, cmdType, std::span<std::uint32_t>(speeds, static_cast<std::size_t>(size))));
}

bool TScsiDriveCommands::ReadTocNormal(int drive, Transport transport, TCdToc& toc)
{
    const TKsCdRom* rom;
    IScsiTransport* path;
    return Reach(drive, transport, rom, path) && ::vantrel::ReadTocNormal(*path, *rom, toc);
}

bool TScsiDriveCommands::ReadTocAdvanced(int drive, Transport transport, bool bcd, TCdToc& toc)
{
    const TKsCdRom* rom;
    IScsiTransport* path;
    return Reach(drive, transport, rom, path) && ::vantrel::ReadTocAdvanced(*path, *rom, bcd, toc);
}

bool TScsiDriveCommands::ReadCdText(int drive, Transport transport, std::uint8_t* buffer, std::size_t size,
                                    std::size_t& length)
{
    const TKsCdRom* rom;
    IScsiTransport* path;
    // `length` is zeroed first, so every failure, including an unknown drive or a null buffer,
    // reports zero bytes.
    length = 0;
    return Reach(drive, transport, rom, path) && buffer && ::vantrel::ReadCdText(*path, *rom, buffer, size, length);
}

bool TScsiDriveCommands::ReadQ(int drive, Transport transport, int method, std::int64_t frames, TQRecord& record)
{
    const TKsCdRom* rom;
    IScsiTransport* path;
    // The record is zeroed before any check, so a caller sees zeros on failure; only methods 1 to
    // 3 are accepted, checked before the drive is looked up.
    record.fill(0);
    return method >= 1 && method <= 3 && Reach(drive, transport, rom, path) &&
           ::vantrel::ReadQ(*path, *rom, method, frames, record);
}

bool TScsiDriveCommands::LockTray(int drive, Transport transport, bool lock)
{
    const TKsCdRom* rom;
    IScsiTransport* path;
    // The adapter path addresses every LUN of the drive's target, as a changer has several.
    return Reach(drive, transport, rom, path) && ::vantrel::LockTray(*path, *rom, lock, transport == Transport::Aspi);
}

}  // namespace vantrel
