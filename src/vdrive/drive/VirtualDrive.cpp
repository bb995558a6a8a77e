/*
 * Emulates an optical drive that answers SCSI/MMC command blocks against a loaded Disc. Execute
 * takes the lock and Run looks the opcode up in a table, which rejects it by command family, CDB
 * length or a missing disc before calling an Impl member. The sense of each command except REQUEST
 * SENSE is kept for the next REQUEST SENSE. Reads go through ReadSectors, which checks the whole
 * range and the buffer before copying, then applies jitter, injected error sectors and a scheduled
 * tray opening. Analog play follows a clock: UpdatePlay advances the position and queues the
 * played sample ranges, and AdvanceLineOut renders them outside the main lock; media-change events
 * are gathered under the lock and raised after it is released.
 */
#include "vdrive/drive/VirtualDrive.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

#include "drive/CdAddress.h"
#include "vdrive/codec/CdTextPacks.h"
#include "vdrive/codec/CdgPack.h"
#include "vdrive/codec/SubLayout.h"
#include "vdrive/codec/SubQ.h"

namespace vantrel::vdrive {
namespace {

// Waits ms milliseconds, or less once stop is requested.
void WaitUnlessStopped(int ms, const std::stop_token& stop)
{
    // Nothing ever notifies this local condition variable and the predicate is always false, so
    // wait_for returns only when the time runs out or when the stop_token overload sees a stop
    // request.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
}

// What a drive answers when it refuses, by cause.
constexpr Sense kMediumNotPresent{0x02, 0x3A, 0x00};
// Each Sense is sense key, additional sense code and qualifier. An injected error is reported as
// kUnrecoveredRead on an audio sector and kLecUncorrectable on a data sector, so a caller can tell
// which kind of sector failed.
constexpr Sense kUnrecoveredRead{0x03, 0x11, 0x00};  // an audio sector
constexpr Sense kLecUncorrectable{0x03, 0x11, 0x05}; // a data sector
constexpr Sense kTocUnreadable{0x03, 0x57, 0x00};
constexpr Sense kParameterLength{0x05, 0x1A, 0x00};
constexpr Sense kInvalidOpcode{0x05, 0x20, 0x00};
constexpr Sense kLbaOutOfRange{0x05, 0x21, 0x00};
constexpr Sense kInvalidField{0x05, 0x24, 0x00};
constexpr Sense kInvalidParameter{0x05, 0x26, 0x00};
constexpr Sense kSequenceError{0x05, 0x2C, 0x00};
constexpr Sense kSavingNotSupported{0x05, 0x39, 0x00};
constexpr Sense kRemovalPrevented{0x05, 0x53, 0x02};
constexpr Sense kIllegalModeForTrack{0x05, 0x64, 0x00};

// Play positions count stereo samples from sector 0, so a sector number times this gives the first
// sample of that sector.
constexpr std::int64_t kSamplesPerSector = kFrameSamples;
constexpr std::uint8_t kDensityCdda = 0x82;
// Marks the one-sector cache as empty. Sector numbers here come from 32-bit fields or small
// offsets of them, so none of them can equal this value.
constexpr std::int64_t kNoSector = std::numeric_limits<std::int64_t>::min();
// The block length reported at start, and the only one MODE SELECT accepts with density 0.
constexpr std::uint32_t kDataBlock = 2048;
// Full TOC values a pressed multi-session disc carries: the latest possible lead-out
// (79:59:74, in B0) and the start of the first lead-in (97:27:00, in C0).
constexpr std::int64_t kMaxLeadOutFrames = 79 * kFramesPerMinute + 59 * kFramesPerSecond + 74;
// Both values are absolute frame counts; FullToc writes them with PutMsf into the B0 and C0
// descriptors.
constexpr std::int64_t kFirstLeadInFrames = 97 * kFramesPerMinute + 27 * kFramesPerSecond;

// transferred counts the bytes already placed in the buffer, so a read that fails part way still
// reports how much it delivered.
CommandResult Good(std::size_t transferred = 0)
{
    return {kStatusGood, {}, transferred};
}
CommandResult Check(Sense sense, std::size_t transferred = 0)
{
    return {kStatusCheckCondition, sense, transferred};
}

// Big-endian readers for CDB fields and MODE SELECT parameter data; for example, the bytes 01 2C
// give 300.
std::uint32_t Be16(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 8 | p[1];
}
std::uint32_t Be24(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 16 | Be16(p + 1);
}
std::uint32_t Be32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | Be24(p + 1);
}
void PutBe16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
void PutBe32(std::uint8_t* p, std::uint32_t v)
{
    PutBe16(p, v >> 16);
    PutBe16(p + 2, v);
}
// An MSF address as a frame count, with the lead-in offset still included; callers subtract
// kLeadInFrames to get a sector number.
std::int64_t MsfFrames(const std::uint8_t* msf)
{
    return msf[0] * kFramesPerMinute + msf[1] * std::int64_t{kFramesPerSecond} + msf[2];
}
// Minute, second and frame of an absolute frame number (into 3 bytes), binary or BCD.
void PutMsf(std::uint8_t* out, std::int64_t frames, bool bcd = false)
{
    // BCD output is used only by the full TOC, and only when options.bcdFullToc is set.
    const TCdAddress a = FramesToCdAddress(frames);
    out[0] = bcd ? BinToBcd(a.minute) : a.minute;
    out[1] = bcd ? BinToBcd(a.second) : a.second;
    out[2] = bcd ? BinToBcd(a.frame) : a.frame;
}
// A READ TOC or READ SUB-CHANNEL address: 0 M S F, or the signed sector number.
void PutAddress(std::uint8_t* out, std::int64_t lba, bool msf)
{
    // The MSF form is a zero byte and then M S F of lba plus the lead-in offset. The LBA form is
    // signed 32-bit, so lba -150 goes out as FF FF FF 6A.
    if (msf) {
        out[0] = 0;
        PutMsf(out + 1, lba + kLeadInFrames);
    } else {
        PutBe32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(lba)));
    }
}

// A view of one command. The CDB and buffer belong to the caller and are used only while the
// command runs.
struct Request {
    const std::uint8_t* cdb;
    std::size_t cdbLength;
    Direction direction;
    std::uint8_t* buffer;
    std::size_t length;

    // This does no bounds check. Run refuses a CDB shorter than the command's table length before
    // any handler runs, so handlers index only within it.
    std::uint8_t operator[](std::size_t i) const { return cdb[i]; }
    // How many bytes the command may place in the buffer.
    std::size_t Room() const { return direction == Direction::In && buffer ? length : 0; }
};

// A data-in answer cut to the allocation length and the buffer.
CommandResult Reply(const Request& r, const std::vector<std::uint8_t>& data, std::size_t allocation)
{
    // Copies the smallest of the data, the allocation length and the room. A 36-byte INQUIRY
    // answer with allocation 96 and a 20-byte buffer delivers 20 bytes. With a data-out or null
    // buffer nothing is copied, yet the result is still Good.
    const std::size_t n = std::min({data.size(), allocation, r.Room()});
    if (n > 0)
        std::memcpy(r.buffer, data.data(), n);
    return Good(n);
}

// How the sectors of a read are laid out in the answer.
enum class MainData : std::uint8_t {
    None,     // sub-channel only
    Audio,    // 2352 bytes; data sectors refused
    UserData, // the 2048 user bytes; audio sectors refused
    ByFlags,  // READ CD: byte 9 flags and the expected sector type
};
// Q is the 16-byte formatted Q and BinaryQ the same size in binary. Raw is the 96 interleaved P-W
// bytes as on the disc, and Rw is the R-W packs de-interleaved and corrected.
enum class SubData : std::uint8_t { None, Raw, Q, BinaryQ, Rw };

// The default format is whole audio sectors with no sub-channel.
struct ReadFormat {
    MainData main = MainData::Audio;
    SubData sub = SubData::None;
    std::uint8_t flags = 0;    // READ CD byte 9
    std::uint8_t expected = 0; // READ CD expected sector type: 0 any, 1 CD-DA, 2 mode 1, 3-5 others
};

// READ CD flag bits (byte 9) and where their parts sit in a raw mode 1 sector.
constexpr std::uint8_t kFlagSync = 0x80, kFlagUserData = 0x10, kFlagEdc = 0x08, kFlagC2 = 0x06;
// A byte range within a 2352-byte raw mode 1 sector.
struct DataPart {
    std::size_t from, bytes;
};
// Sync is bytes 0-11, the header 12-15, user data 16-2063, and EDC/ECC 2064-2351; these add up to
// 2352.
constexpr DataPart kSync{0, 12}, kHeader{12, 4}, kUser{16, 2048}, kEdc{2064, 288};

bool WantsHeader(std::uint8_t flags)
{
    // Bits 6-5 of READ CD byte 9 select the header codes; mode 1 has no sub-header, so only codes
    // 1 and 3 add the 4 header bytes.
    const int code = flags >> 5 & 3; // 1 header, 2 sub-header (none in mode 1), 3 both
    return code == 1 || code == 3;
}

// Bytes of one sector in the answer, or the sense that refuses the read.
std::optional<Sense> SectorBytes(const ReadFormat& format, bool audio, std::size_t& bytes)
{
    // Sizes one sector of the answer without reading it. For a mode 1 sector, flags F8 give 12 + 4
    // + 2048 + 288 = 2352 bytes and flags 10 give 2048. For an audio sector, any of the bits F8
    // gives the whole sector and flags 0 give none. ReadSectors calls this for every sector before
    // it writes anything.
    bytes = 0;
    switch (format.main) {
    case MainData::None:
        break;
    case MainData::Audio:
        if (!audio)
            return kIllegalModeForTrack;
        bytes = kFrameBytes;
        break;
    case MainData::UserData:
        if (audio)
            return kIllegalModeForTrack;
        bytes = kUser.bytes;
        break;
    case MainData::ByFlags:
        if (format.expected > 5 || (format.flags & kFlagC2))
            return kInvalidField; // no C2 error pointers
        // Expected types 3-5 are always refused, and so is a type that does not match the sector.
        if ((format.expected == 1 && !audio) || (format.expected == 2 && audio) || format.expected >= 3)
            return kIllegalModeForTrack; // mode 2 sectors do not occur
        if (audio)
            bytes = format.flags & 0xF8 ? kFrameBytes : 0;
        else
            bytes = (format.flags & kFlagSync ? kSync.bytes : 0) + (WantsHeader(format.flags) ? kHeader.bytes : 0) +
                    (format.flags & kFlagUserData ? kUser.bytes : 0) + (format.flags & kFlagEdc ? kEdc.bytes : 0);
        break;
    }
    // The sub-channel part is added after the main part, whatever the main part is, so
    // MainData::None with Raw gives kSubBytes per sector.
    switch (format.sub) {
    case SubData::None:
        break;
    case SubData::Q:
    case SubData::BinaryQ:
        bytes += kFormattedQBytes;
        break;
    case SubData::Raw:
    case SubData::Rw:
        bytes += kSubBytes;
        break;
    }
    return std::nullopt;
}

// One output port of the audio control page: which disc channels feed it, how loud.
struct Port {
    // select bits 1-0 choose the source: 1 left, 2 right, 3 the average of both, 0 nothing. volume
    // scales the result, from 0 (mute) to 255 (full).
    std::uint8_t select = 0, volume = 0;
};
// By default port 0 carries the left channel and port 1 the right at full volume, and ports 2 and
// 3 are muted. Only ports 0 and 1 reach the line out in PlayOut.
constexpr std::array<Port, 4> kDefaultPorts{{{1, 255}, {2, 255}, {0, 0}, {0, 0}}};

std::int16_t PortSample(const Port& port, std::int16_t left, std::int16_t right)
{
    // Integer arithmetic truncates toward zero. For example, left 1000 and right -200 with select
    // 3 give 400, and volume 128 turns that into 51200 / 255 = 200.
    int value = 0;
    switch (port.select & 3) {
    case 1:
        value = left;
        break;
    case 2:
        value = right;
        break;
    case 3:
        value = (left + right) / 2;
        break;
    default:
        break;
    }
    return static_cast<std::int16_t>(value * port.volume / 255);
}

// The default play clock. It uses steady_clock, so changes to the wall clock do not move a play.
std::int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The CD-Text packs a disc hands out: its own, else built from the texts of its first
// session; none when there is no text or it does not fit in one block.
std::vector<std::uint8_t> CdTextOf(const Disc& disc)
{
    // Packs stored with the disc are returned unchanged, and so is the empty list of a disc with
    // no tracks. Texts are collected only up to the first track of another session, and the first
    // block track is the front track's number.
    if (!disc.cdTextPacks.empty() || disc.tracks.empty())
        return disc.cdTextPacks;
    CdTextBlock block;
    block.albumTitle = disc.albumText.title;
    block.albumPerformer = disc.albumText.performer;
    block.albumSongwriter = disc.albumText.songwriter;
    block.firstTrack = static_cast<std::uint8_t>(disc.tracks.front().number);
    for (const Track& track : disc.tracks) {
        if (track.session != disc.tracks.front().session)
            break;
        block.trackTitles.push_back(track.text.title);
        block.trackPerformers.push_back(track.text.performer);
        block.trackSongwriters.push_back(track.text.songwriter);
    }
    return BuildCdTextPacks(block);
}

// Samples from..to (counted from sector 0) as the analog output sounds them, in pieces of at
// most 8 sectors.
void PlayOut(const Disc& disc, const std::array<Port, 4>& ports, std::int64_t from, std::int64_t to, ILineOut& sink)
{
    // Chunks end at a boundary 8 sectors on from the sector holding from, clipped to to. For
    // example, from inside sector 5 gives a chunk ending at the start of sector 13. Each chunk
    // becomes one sink.Audio call.
    constexpr std::int64_t kChunkSectors = 8;
    std::vector<std::int16_t> stereo;
    std::uint8_t sector[kSectorBytes];
    while (from < to) {
        const std::int64_t chunkEnd = std::min(to, (from / kSamplesPerSector + kChunkSectors) * kSamplesPerSector);
        stereo.clear();
        // Visits every sector overlapping [from, chunkEnd). first and last clip each sector to
        // that range, so a play starting mid-sector outputs only its tail.
        for (std::int64_t lba = from / kSamplesPerSector; lba * kSamplesPerSector < chunkEnd; ++lba) {
            if (!disc.ReadSector(lba, sector))
                std::memset(sector, 0, sizeof sector);
            const std::int64_t first = std::max(from, lba * kSamplesPerSector) - lba * kSamplesPerSector;
            const std::int64_t last = std::min(chunkEnd, (lba + 1) * kSamplesPerSector) - lba * kSamplesPerSector;
            for (std::int64_t i = first; i < last; ++i) {
                // A stereo sample is 4 bytes: left then right, each 16-bit little-endian.
                const std::uint8_t* s = sector + 4 * i;
                const auto left = static_cast<std::int16_t>(s[0] | s[1] << 8);
                const auto right = static_cast<std::int16_t>(s[2] | s[3] << 8);
                stereo.push_back(PortSample(ports[0], left, right));
                stereo.push_back(PortSample(ports[1], left, right));
            }
        }
        // The count is in stereo frames, two values per frame after the port mapping.
        sink.Audio(stereo.data(), stereo.size() / 2);
        from = chunkEnd;
    }
}

} // namespace

class VirtualDrive::Impl {
public:
    // An empty speed list is replaced by the defaults. The read speed starts at the last entry,
    // the fastest; SetCdSpeed searches the list with upper_bound, so it must be in ascending
    // order.
    explicit Impl(DriveOptions o) : options(std::move(o)), rng(options.seed)
    {
        if (options.speeds.empty())
            options.speeds = DriveOptions{}.speeds;
        readSpeed = options.speeds.back();
    }

    DriveOptions options;
    std::mutex mutex;        // guards everything below
    // Lock order is lineOutMutex, then mutex. AdvanceLineOut keeps lineOutMutex while it renders,
    // so SetLineOut cannot change lineOut in the middle of rendering.
    std::mutex lineOutMutex; // held while audio goes to the line out, taken before mutex
    Clock clock = SteadyMilliseconds;
    Sleep sleep; // a test's; empty: the real wait
    ILineOut* lineOut = nullptr;
    // true means a disc is now present and false means it has gone. Raising them after unlocking
    // lets an OnMediaChange handler call back into the drive without deadlocking.
    std::vector<bool> events; // media changes to raise once the lock is released
    // Execute sets this after every command except REQUEST SENSE, and RequestSense clears it once
    // reported.
    Sense lastSense;

    std::shared_ptr<const Disc> disc;
    std::vector<std::uint8_t> cdText;
    bool trayOpen = false, locked = false, trayFaultArmed = false;
    std::int64_t head = 0; // sector under the head: last read, seek or play position

    // Density 0 with 2048-byte blocks makes READ(10) read data sectors. kDensityCdda, set through
    // MODE SELECT, makes it read audio.
    std::uint8_t density = 0;
    std::uint32_t blockLength = kDataBlock;
    std::array<Port, 4> ports = kDefaultPorts;
    int readSpeed = 0;
    // Seeded from options.seed, so the same seed gives the same sequence of jitter offsets.
    std::mt19937_64 rng; // jitter offsets; its output is the same on every platform

    struct Play {
        std::uint8_t status = audio_status::kNone;
        // start and end come from StartPlay. Elapsed time is measured from originMs and added to
        // originSample; a resume resets both, so paused time is not counted.
        std::int64_t start = 0, end = 0, position = 0; // samples from sector 0
        std::int64_t originSample = 0, originMs = 0;   // where and when the clock last started
    } play;
    // Sample ranges queued by Hear, with adjacent ranges merged; AdvanceLineOut takes the whole
    // queue.
    std::deque<std::pair<std::int64_t, std::int64_t>> unheard; // played, not yet on the line out

    // A one-sector cache for StreamSector. A shifted audio read spans two sectors, and the read of
    // the next sector needs the second one again. Load empties it.
    std::int64_t cachedSector = kNoSector;
    std::uint8_t cache[kSectorBytes] = {};

    // cdbBytes is the least CDB length accepted. family is a bitmask checked against
    // options.families. needsDisc refuses the command with no disc or an open tray. read marks
    // commands delayed by options.delayMs. run is the handler.
    struct Command {
        std::uint8_t opcode, cdbBytes;
        unsigned family; // 0: every drive answers it
        bool needsDisc, read;
        CommandResult (Impl::*run)(const Request&);
    };
    static const Command* Find(std::uint8_t opcode);

    bool Loaded() const { return disc && !trayOpen; }

    CommandResult Run(const Request& r)
    {
        // Play advances before anything else, so each command, even a refused one, sees the
        // position and status as of now.
        UpdatePlay();
        if (!r.cdb || r.cdbLength == 0)
            return Check(kInvalidOpcode);
        const Command* command = Find(r[0]);
        // An unknown opcode and an opcode whose family is not enabled get the same answer.
        if (!command || (command->family != 0 && !(options.families & command->family)))
            return Check(kInvalidOpcode);
        if (r.cdbLength < command->cdbBytes)
            return Check(kInvalidField);
        // Because of this check, handlers of needsDisc commands can use disc without testing it.
        if (command->needsDisc && !Loaded())
            return Check(kMediumNotPresent);
        return (this->*command->run)(r);
    }

    // ---- tray and disc ----

    void Load(std::shared_ptr<const Disc> newDisc, std::vector<std::uint8_t> text)
    {
        // Loading stops play and resets the head, the cache and the queue, and closes the tray.
        // The tray fault is armed again for each new disc. Inserting into an empty drive raises
        // true and removing raises false. Swapping discs raises a single true. Removing while the
        // tray is open raises nothing, since nothing counted as loaded.
        const bool wasLoaded = Loaded();
        play.status = audio_status::kNone;
        disc = std::move(newDisc);
        cdText = std::move(text);
        trayOpen = false;
        trayFaultArmed = disc && options.trayOpenAt >= 0;
        head = 0;
        unheard.clear();
        cachedSector = kNoSector;
        if (wasLoaded || disc)
            events.push_back(disc != nullptr);
    }

    void OpenTray()
    {
        // The disc stays referenced while the tray is open, so closing it through START STOP UNIT
        // brings the same disc back. Only a closed-to-open change with a disc raises false.
        StopPlay();
        if (!trayOpen && disc)
            events.push_back(false);
        trayOpen = true;
    }

    // ---- analog play ----

    void StopPlay()
    {
        // A completed or error status is left as it is, so the next READ SUB-CHANNEL still reports
        // it.
        if (play.status == audio_status::kPlaying || play.status == audio_status::kPaused)
            play.status = audio_status::kNone;
    }

    // Moves the play position to the clock, stopping at the end, at an error sector
    // (status error) or at the tray-open sector (the tray opens).
    void UpdatePlay()
    {
        if (play.status != audio_status::kPlaying)
            return;
        // Elapsed samples are ms × options.clock × 44100 / 1000; 500 ms at clock 1.0 gives 22050.
        // The max with 0 ignores a clock that goes backward, and the cap at 1e15 keeps the
        // conversion to int64 in range.
        const double elapsed =
            static_cast<double>(std::max<std::int64_t>(0, clock() - play.originMs)) * options.clock * 44100.0 / 1000.0;
        std::int64_t target =
            std::min(play.end, play.originSample + static_cast<std::int64_t>(std::min(elapsed, 1e15)));
        if (target <= play.position)
            return;
        // first and last are the sectors this advance covers. The scan uses lower_bound, so
        // options.errors must be sorted. The first error sector in range stops play, and the tray
        // fault wins when it comes at or before that sector.
        const std::int64_t first = play.position / kSamplesPerSector, last = (target - 1) / kSamplesPerSector;
        std::int64_t stopAt = -1;
        if (auto error = std::lower_bound(options.errors.begin(), options.errors.end(), first);
            error != options.errors.end() && *error <= last)
            stopAt = *error;
        const bool trayFault = trayFaultArmed && options.trayOpenAt >= first && options.trayOpenAt <= last &&
                               (stopAt < 0 || options.trayOpenAt <= stopAt);
        if (trayFault)
            stopAt = options.trayOpenAt;
        // Play stops at the start of the stop sector, never behind the current position. From
        // inside sector 10 with an error at sector 12, the target becomes the first sample of
        // sector 12, so sector 12 is not heard.
        if (stopAt >= 0)
            target = std::max(play.position, stopAt * kSamplesPerSector);
        Hear(play.position, target);
        play.position = target;
        // The head is clamped to the play range. When play reaches end exactly, the head rests on
        // the last played sector, not on the one after it.
        head = std::clamp(target / kSamplesPerSector, play.start / kSamplesPerSector, play.end / kSamplesPerSector - 1);
        if (trayFault) {
            trayFaultArmed = false;
            OpenTray();
        } else if (stopAt >= 0) {
            play.status = audio_status::kError;
        } else if (play.position >= play.end) {
            play.status = audio_status::kCompleted;
        }
    }

    void Hear(std::int64_t from, std::int64_t to)
    {
        // With no line out attached nothing is queued, so attaching one later does not replay
        // earlier audio.
        if (!lineOut || to <= from)
            return;
        if (!unheard.empty() && unheard.back().second == from)
            unheard.back().second = to;
        else
            unheard.emplace_back(from, to);
    }

    CommandResult StartPlay(std::int64_t start, std::int64_t end)
    {
        // The checks run in this order: an empty range succeeds first, then a reversed range, then
        // the bounds.
        if (end == start)
            return Good(); // plays nothing, and is no error
        if (end < start)
            return Check(kInvalidField);
        // A start in the gap between sessions has no track and counts as out of range. Only the
        // track at start is checked, and the range may go on over later tracks.
        if (start < 0 || end > disc->LeadOut() || !disc->TrackAt(start))
            return Check(kLbaOutOfRange);
        if (disc->TrackAt(start)->mode != TrackMode::Audio)
            return Check(kIllegalModeForTrack);
        play.status = audio_status::kPlaying;
        // Sector numbers become sample positions here; the end is exclusive.
        play.start = play.position = play.originSample = start * kSamplesPerSector;
        play.end = end * kSamplesPerSector;
        play.originMs = clock();
        head = start;
        return Good();
    }

    // The status to report; a finished play is reported once.
    std::uint8_t TakeStatus()
    {
        // Completed and error statuses clear after being read once; playing and paused stay.
        const std::uint8_t status = play.status;
        if (status == audio_status::kCompleted || status == audio_status::kError)
            play.status = audio_status::kNone;
        return status;
    }

    // ---- sectors ----

    int DrawJitter()
    {
        // Draws a value spread over -jitter..+jitter. With jitter 3 the span is 7 and rng() % 7 -
        // 3 gives -3..3. ReadSectors multiplies the value by 4 bytes, so the shift is in whole
        // stereo samples.
        if (options.jitter == 0)
            return 0;
        const auto span = static_cast<std::uint64_t>(options.jitter) * 2 + 1;
        return static_cast<int>(rng() % span) - options.jitter;
    }

    // A whole sector of the audio stream; silence outside the disc.
    const std::uint8_t* StreamSector(std::int64_t lba)
    {
        // Sectors outside the disc read as zeros. A failed read returns null without updating
        // cachedSector, so the next call tries the read again.
        if (lba != cachedSector) {
            if (lba < 0 || lba >= disc->LeadOut())
                std::memset(cache, 0, sizeof cache);
            else if (!disc->ReadSector(lba, cache))
                return nullptr;
            cachedSector = lba;
        }
        return cache;
    }

    // Sector lba's 2352 audio bytes, moved by shift bytes along the disc.
    bool ReadAudio(std::int64_t lba, std::int64_t shift, std::uint8_t* out)
    {
        // Treats the audio as one continuous byte stream and finds the sector by floor division,
        // negatives included. For lba 0 and shift -8, first is -8, so sector is -1 and offset is
        // kSectorBytes - 8. The last 8 bytes of sector -1 (silence) come first, then the start of
        // sector 0.
        const std::int64_t first = lba * kSectorBytes + shift;
        std::int64_t sector = first >= 0 ? first / kSectorBytes : -((-first + kSectorBytes - 1) / kSectorBytes);
        auto offset = static_cast<std::size_t>(first - sector * kSectorBytes);
        // The first pass copies kSectorBytes - offset bytes and a second pass copies the rest, so
        // at most two sectors are touched.
        for (std::size_t done = 0; done < kSectorBytes; offset = 0, ++sector) {
            const std::uint8_t* bytes = StreamSector(sector);
            if (!bytes)
                return false;
            const std::size_t n = std::min(kSectorBytes - offset, kSectorBytes - done);
            std::memcpy(out + done, bytes + offset, n);
            done += n;
        }
        return true;
    }

    bool ReadRw(std::int64_t lba, std::uint8_t* packs)
    {
        std::uint8_t raw[kSubBytes];
        if (!disc->ReadSubchannel(lba, raw))
            return false;
        GetRw(raw, packs);
        return true;
    }

    CommandResult ReadSectors(const Request& r, std::int64_t lba, std::int64_t count, const ReadFormat& format)
    {
        // One draw per command, so every sector of a read shares the same shift. It is drawn
        // before any check, so every command that reaches here uses up one value, refused or not.
        const std::int64_t shift = std::int64_t{DrawJitter()} * 4;
        // Any read stops analog play.
        StopPlay();
        if (count == 0)
            return Good();
        const std::int64_t leadOut = disc->LeadOut();
        // Reads may run options.overread sectors past the lead-out. Those sectors have no track,
        // so they count as audio and read as silence through StreamSector.
        if (lba < 0 || count < 0 || lba + count > leadOut + options.overread)
            return Check(kLbaOutOfRange);
        std::size_t total = 0;
        // The first pass checks every sector and totals the size before anything is written. A
        // READ(10) in user-data mode that spans one audio sector is refused as a whole with
        // kIllegalModeForTrack, and so is an answer larger than the buffer.
        for (std::int64_t s = lba; s < lba + count; ++s) {
            const Track* track = s < leadOut ? disc->TrackAt(s) : nullptr;
            if (!track && s < leadOut)
                return Check(kLbaOutOfRange); // between two sessions
            std::size_t bytes = 0;
            if (const auto refusal = SectorBytes(format, !track || track->mode == TrackMode::Audio, bytes))
                return Check(*refusal);
            total += bytes;
        }
        if (total > r.Room())
            return Check(kInvalidField);

        CdgDeinterleaver deinterleaver;
        std::uint8_t packs[kSubBytes];
        // Feeds the two sectors before lba, four packs each, through the delay line and throws the
        // output away; sectors that cannot be read feed zeros.
        if (format.sub == SubData::Rw) // the delay line needs the 7 packs before the first sector
            for (std::int64_t s = lba - 2; s < lba; ++s) {
                if (!ReadRw(s, packs))
                    std::memset(packs, 0, sizeof packs);
                deinterleaver.Deinterleave(packs, 4);
            }
        std::uint8_t* out = r.buffer;
        std::uint8_t raw[kSubBytes];
        std::uint8_t sector[kSectorBytes];
        for (std::int64_t s = lba; s < lba + count; ++s) {
            // The bytes delivered before this sector, reported with any failure that follows.
            const std::size_t done = static_cast<std::size_t>(out - r.buffer);
            head = s;
            // The scheduled tray opening fires only once per load. It ends the read with medium
            // not present and the count delivered so far.
            if (trayFaultArmed && s == options.trayOpenAt) {
                trayFaultArmed = false;
                OpenTray();
                return Check(kMediumNotPresent, done);
            }
            const Track* track = s < leadOut ? disc->TrackAt(s) : nullptr;
            const bool audio = !track || track->mode == TrackMode::Audio;
            // Injected error sectors pass the first pass and fail only here. The search is binary,
            // so options.errors must be sorted.
            if (std::binary_search(options.errors.begin(), options.errors.end(), s))
                return Check(audio ? kUnrecoveredRead : kLecUncorrectable, done);
            std::size_t mainBytes = 0;
            // Cannot refuse here, since the first pass already accepted the same format for this
            // sector; only the main size is wanted.
            SectorBytes({format.main, SubData::None, format.flags, format.expected}, audio, mainBytes);
            if (audio && mainBytes > 0) {
                if (!ReadAudio(s, shift, out))
                    return Check(kUnrecoveredRead, done);
                out += mainBytes;
            } else if (mainBytes > 0) {
                if (!disc->ReadSector(s, sector))
                    return Check(kLecUncorrectable, done);
                // READ(10) in user-data mode carries no flag byte, so it is treated as the
                // user-data flag alone. Parts are copied in sector order: sync, header, user data,
                // EDC/ECC.
                const std::uint8_t flags = format.main == MainData::UserData ? kFlagUserData : format.flags;
                for (const auto& [part, wanted] :
                     {std::pair{kSync, (flags & kFlagSync) != 0}, std::pair{kHeader, WantsHeader(flags)},
                      std::pair{kUser, (flags & kFlagUserData) != 0}, std::pair{kEdc, (flags & kFlagEdc) != 0}})
                    if (wanted) {
                        std::memcpy(out, sector + part.from, part.bytes);
                        out += part.bytes;
                    }
            }
            if (format.sub == SubData::None)
                continue;
            if (!disc->ReadSubchannel(s, raw))
                return Check(kUnrecoveredRead, done);
            if (format.sub == SubData::Raw) {
                std::memcpy(out, raw, kSubBytes);
                out += kSubBytes;
            } else if (format.sub == SubData::Rw) {
                GetRw(raw, out);
                deinterleaver.Deinterleave(out, 4);
                for (std::size_t p = 0; p < 4; ++p) // de-interleaved and corrected, as page 2A says
                    CorrectCdgPack(out + p * kCdgPackSymbols);
                out += kSubBytes;
            } else {
                std::uint8_t q[kQFrameBytes];
                // Q is pulled from the raw P-W and written as 16 bytes, in binary for BinaryQ and
                // BCD otherwise.
                ExtractQ(raw, q);
                FormattedQ16(q, out, format.sub == SubData::BinaryQ);
                out += kFormattedQBytes;
            }
        }
        // The answer counts exactly the bytes written, which equals the total from the first pass.
        return Good(static_cast<std::size_t>(out - r.buffer));
    }

    // The Q of a sector in binary: from the sub-channel when it holds a good position
    // frame there, else made from the table of contents.
    QPosition QAt(std::int64_t lba) const
    {
        // A Q from the sub-channel is used only if DecodeQ accepts it. Otherwise MakeQ builds one
        // from the table of contents, and the decode result of that Q is not checked.
        std::uint8_t raw[kSubBytes], q[kQFrameBytes];
        QPosition position;
        if (disc->ReadSubchannel(lba, raw)) {
            ExtractQ(raw, q);
            if (DecodeQ(q, position))
                return position;
        }
        disc->MakeQ(lba, q);
        DecodeQ(q, position);
        return position;
    }

    // ---- commands ----

    CommandResult TestUnitReady(const Request&) { return Good(); }

    // Eighteen bytes with additional length 10. Clearing lastSense means a second REQUEST SENSE
    // reports no sense. The allocation length is byte 4.
    CommandResult RequestSense(const Request& r)
    {
        std::vector<std::uint8_t> data(18, 0);
        data[0] = 0x70; // current error, fixed format
        data[2] = lastSense.key;
        data[7] = 10;
        data[12] = lastSense.asc;
        data[13] = lastSense.ascq;
        lastSense = {};
        return Reply(r, data, r[4]);
    }

    CommandResult Inquiry(const Request& r)
    {
        // The EVPD bit or a page code asks for vital product data, which is refused.
        if ((r[1] & 0x01) || r[2] != 0)
            return Check(kInvalidField); // no vital product data pages
        // Bytes 0-7 are zeroed and the rest padded with spaces, so a short vendor, product or
        // revision string ends in spaces.
        std::vector<std::uint8_t> data(36, ' ');
        std::fill_n(data.begin(), 8, 0);
        data[0] = 0x05; // CD/DVD device
        data[1] = 0x80; // removable medium
        data[2] = static_cast<std::uint8_t>(options.ansi & 7);
        data[3] = options.ansi == 0 ? 0x21 : 0x02; // response data format 2 (ATAPI: version 2 too)
        data[4] = static_cast<std::uint8_t>(data.size() - 5);
        std::copy(options.vendor.begin(), options.vendor.end(), data.begin() + 8);
        std::copy(options.product.begin(), options.product.end(), data.begin() + 16);
        std::copy(options.revision.begin(), options.revision.end(), data.begin() + 32);
        return Reply(r, data, Be16(r.cdb + 3));
    }

    CommandResult StartStopUnit(const Request& r)
    {
        // A power condition in bits 7-4 is accepted and ignored.
        if (r[4] >> 4 != 0)
            return Good(); // a power condition: nothing to do
        // With LoEj 0, start 0 stops play, and start 1 fails only when no disc is loaded. With
        // LoEj 1, start 0 ejects unless locked, and start 1 closes an open tray and raises true if
        // a disc is there.
        const bool start = r[4] & 0x01, loadEject = r[4] & 0x02;
        if (!loadEject) {
            if (!start)
                StopPlay();
            return start && !Loaded() ? Check(kMediumNotPresent) : Good();
        }
        if (!start) {
            if (locked)
                return Check(kRemovalPrevented);
            OpenTray();
        } else if (trayOpen) {
            trayOpen = false;
            head = 0;
            if (disc)
                events.push_back(true);
        }
        return Good();
    }

    CommandResult PreventAllow(const Request& r)
    {
        // The lock blocks only the eject through START STOP UNIT. Insert, Remove and the scheduled
        // tray opening ignore it.
        locked = r[4] & 0x01;
        return Good();
    }

    CommandResult ReadToc(const Request& r)
    {
        // A disc without tracks or sessions cannot produce any format.
        if (disc->tracks.empty() || disc->sessions.empty())
            return Check(kTocUnreadable);
        // The format comes from byte 2. When that is 0, older callers may put it in bits 7-6 of
        // byte 9 instead.
        int format = r[2] & 0x0F;
        if (format == 0 && r[9] >> 6 != 0)
            format = r[9] >> 6; // the old form: format in the control byte
        std::vector<std::uint8_t> data(4, 0);
        switch (format) {
        case 0:
            if (!TocFormat0(data, r[6], r[1] & 0x02))
                return Check(kInvalidField);
            break;
        case 2:
            if (!FullToc(data, r[6]))
                return Check(kInvalidField);
            break;
        case 5:
            if (options.noCdText || cdText.empty())
                return Check(kInvalidField);
            data.resize(4 + cdText.size());
            std::copy(cdText.begin(), cdText.end(), data.begin() + 4);
            break;
        default:
            return Check(kInvalidField);
        }
        // The TOC length field counts the bytes after itself.
        PutBe16(data.data(), static_cast<std::uint32_t>(data.size() - 2));
        return Reply(r, data, Be16(r.cdb + 7));
    }

    // from is the starting track from byte 6; 0 lists every track. Tracks numbered from on are
    // listed, then the lead-out. With tracks 1-3 and from 2 the answer is 4 + 3 × 8 = 28 bytes
    // with length 26. A from above the last track is refused unless it is the lead-out number.
    bool TocFormat0(std::vector<std::uint8_t>& data, std::uint8_t from, bool msf) const
    {
        const int first = disc->tracks.front().number, last = disc->tracks.back().number;
        if (from > last && from != kLeadOutTrack)
            return false;
        data[2] = static_cast<std::uint8_t>(first);
        data[3] = static_cast<std::uint8_t>(last);
        auto add = [&](std::uint8_t control, int number, std::int64_t lba) {
            // 0x10 sets ADR 1 in the upper nibble next to the track's control bits.
            const std::uint8_t d[4] = {0, static_cast<std::uint8_t>(0x10 | control), static_cast<std::uint8_t>(number),
                                       0};
            data.insert(data.end(), d, d + 4);
            data.resize(data.size() + 4);
            PutAddress(data.data() + data.size() - 4, lba, msf);
        };
        if (from != kLeadOutTrack)
            for (const Track& track : disc->tracks)
                if (track.number >= from)
                    add(track.Control(), track.number, track.start);
        add(disc->tracks.back().Control(), kLeadOutTrack, disc->LeadOut());
        return true;
    }

    // Each descriptor is 11 bytes: session, ADR/control, TNO, POINT, MIN SEC FRAME, a zero byte,
    // then PMIN PSEC PFRAME. add returns the start of the new descriptor. A single-session disc
    // with 3 tracks has A0, A1, A2 and 3 track entries, so the answer is 4 + 66 = 70 bytes.
    bool FullToc(std::vector<std::uint8_t>& data, std::uint8_t fromSession) const
    {
        const auto& sessions = disc->sessions;
        if (fromSession > sessions.back().number)
            return false;
        data[2] = static_cast<std::uint8_t>(sessions.front().number);
        data[3] = static_cast<std::uint8_t>(sessions.back().number);
        const bool bcd = options.bcdFullToc;
        auto bcdIf = [bcd](int value) { return bcd ? BinToBcd(static_cast<unsigned>(value)) : std::uint8_t(value); };
        // session, ADR/control, TNO 0, POINT, MIN SEC FRAME, zero, PMIN PSEC PFRAME
        auto add = [&](const Session& session, std::uint8_t adrControl, std::uint8_t point) {
            data.insert(data.end(),
                        {static_cast<std::uint8_t>(session.number), adrControl, 0, point, 0, 0, 0, 0, 0, 0, 0});
            return data.data() + data.size() - 11;
        };
        for (const Session& session : sessions) {
            if (session.number < fromSession)
                continue;
            const Track* first = disc->FindTrack(session.firstTrack);
            const Track* last = disc->FindTrack(session.lastTrack);
            const std::uint8_t firstControl = first ? first->Control() : 0, lastControl = last ? last->Control() : 0;
            // For A0 and A1, PMIN at offset 8 holds the first or last track number, and PSEC stays
            // 0.
            add(session, 0x10 | firstControl, 0xA0)[8] = bcdIf(session.firstTrack); // PSEC 0: CD-DA or CD-ROM
            add(session, 0x10 | lastControl, 0xA1)[8] = bcdIf(session.lastTrack);
            // A2 is the session's lead-out as absolute time, with the lead-in offset added.
            PutMsf(add(session, 0x10 | lastControl, 0xA2) + 8, session.leadOut + kLeadInFrames, bcd);
            for (const Track& track : disc->tracks)
                if (track.session == session.number)
                    PutMsf(add(session, 0x10 | track.Control(), bcdIf(track.number)) + 8, track.start + kLeadInFrames,
                           bcd);
            // Single-session discs get no B0 or C0 entries.
            if (sessions.size() < 2)
                continue;
            if (&session != &sessions.back()) {
                // B0: where the next session's program area starts, how many ADR 5
                // pointers this session has, and the latest possible lead-out.
                std::uint8_t* b0 = add(session, 0x50 | lastControl, 0xB0);
                // The next session's program area starts kSessionGapSectors after this lead-out.
                // b0[7] counts this session's ADR 5 pointers: B0 and C0 in the first session, B0
                // alone later.
                PutMsf(b0 + 4, session.leadOut + kSessionGapSectors + kLeadInFrames, bcd);
                b0[7] = &session == &sessions.front() ? 2 : 1;
                PutMsf(b0 + 8, kMaxLeadOutFrames, bcd);
            }
            if (&session == &sessions.front()) // C0: the start of the disc's first lead-in
                PutMsf(add(session, 0x50 | firstControl, 0xC0) + 8, kFirstLeadInFrames, bcd);
        }
        return true;
    }

    // Byte 10 bits 2-0: 0 none, 1 raw P-W, 2 formatted Q (binary when plextorQ is set), 4 R-W. Any
    // other value is refused.
    static SubData ReadCdSub(std::uint8_t selection, bool plextor, bool& ok)
    {
        ok = true;
        switch (selection & 7) {
        case 0:
            return SubData::None;
        case 1:
            return SubData::Raw;
        case 2:
            return plextor ? SubData::BinaryQ : SubData::Q;
        case 4:
            return SubData::Rw;
        default:
            ok = false;
            return SubData::None;
        }
    }

    CommandResult ReadCdCommon(const Request& r, std::int64_t lba, std::int64_t count)
    {
        bool ok = false;
        const SubData sub = ReadCdSub(r[10], options.plextorQ, ok);
        if (!ok)
            return Check(kInvalidField);
        // The expected sector type comes from bits 4-2 of byte 1.
        return ReadSectors(r, lba, count, {MainData::ByFlags, sub, r[9], static_cast<std::uint8_t>(r[1] >> 2 & 7)});
    }

    CommandResult ReadCd(const Request& r)
    {
        // Start is a signed 32-bit LBA in bytes 2-5, and the count is 24 bits in bytes 6-8.
        return ReadCdCommon(r, static_cast<std::int32_t>(Be32(r.cdb + 2)), Be24(r.cdb + 6));
    }

    CommandResult ReadCdMsf(const Request& r)
    {
        // Start MSF is in bytes 3-5 and end MSF in bytes 6-8. The end is exclusive, so equal
        // values read nothing.
        const std::int64_t start = MsfFrames(r.cdb + 3), end = MsfFrames(r.cdb + 6);
        if (end < start)
            return Check(kInvalidField);
        return ReadCdCommon(r, start - kLeadInFrames, end - start);
    }

    CommandResult ReadCddaCommon(const Request& r, std::int64_t lba, std::int64_t count)
    {
        // Byte 10 is an index into this table; values 0-3 are valid.
        static constexpr ReadFormat kBySubcode[] = {{MainData::Audio, SubData::None},
                                                    {MainData::Audio, SubData::Q},
                                                    {MainData::Audio, SubData::Raw},
                                                    {MainData::None, SubData::Raw}};
        if (r[10] >= std::size(kBySubcode))
            return Check(kInvalidField);
        return ReadSectors(r, lba, count, kBySubcode[r[10]]);
    }

    CommandResult ReadCdda(const Request& r)
    {
        // Unlike READ CD, this count is 32 bits, in bytes 6-9.
        return ReadCddaCommon(r, static_cast<std::int32_t>(Be32(r.cdb + 2)), Be32(r.cdb + 6));
    }

    CommandResult ReadCddaMsf(const Request& r)
    {
        // In this form the end MSF sits at bytes 7-9.
        const std::int64_t start = MsfFrames(r.cdb + 3), end = MsfFrames(r.cdb + 7);
        if (end < start)
            return Check(kInvalidField);
        return ReadCddaCommon(r, start - kLeadInFrames, end - start);
    }

    CommandResult Read10(const Request& r)
    {
        // In CD-DA density the block length selects the sub-channel: 2352 for audio alone, 2368 to
        // add a 16-byte Q, and 2448 to add 96 raw bytes. MODE SELECT allows only these three
        // lengths with that density.
        ReadFormat format{MainData::UserData};
        if (density == kDensityCdda)
            format = {MainData::Audio, blockLength == 2368   ? SubData::Q
                                       : blockLength == 2448 ? SubData::Raw
                                                             : SubData::None};
        return ReadSectors(r, static_cast<std::int32_t>(Be32(r.cdb + 2)), Be16(r.cdb + 7), format);
    }

    CommandResult PlayAudioMsf(const Request& r)
    {
        // A start of FF FF FF plays from the head, that is, from where the last read, seek or play
        // left off.
        const bool fromHere = r[3] == 0xFF && r[4] == 0xFF && r[5] == 0xFF;
        const std::int64_t start = fromHere ? head : MsfFrames(r.cdb + 3) - kLeadInFrames;
        return StartPlay(start, MsfFrames(r.cdb + 6) - kLeadInFrames);
    }

    CommandResult PlayAudio12(const Request& r)
    {
        // The length is a 32-bit value in bytes 6-9, added to the signed start.
        const std::int64_t start = static_cast<std::int32_t>(Be32(r.cdb + 2));
        return StartPlay(start, start + Be32(r.cdb + 6));
    }

    CommandResult PauseResume(const Request& r)
    {
        // Asking for the state already in force succeeds. Otherwise play must be in the opposite
        // state. Resuming restarts the clock from the current position, so the time spent paused
        // is skipped.
        const bool resume = r[8] & 0x01;
        if (play.status == (resume ? audio_status::kPlaying : audio_status::kPaused))
            return Good();
        if (play.status != (resume ? audio_status::kPaused : audio_status::kPlaying))
            return Check(kSequenceError); // no play to pause or resume
        play.status = resume ? audio_status::kPlaying : audio_status::kPaused;
        if (resume) {
            play.originSample = play.position;
            play.originMs = clock();
        }
        return Good();
    }

    CommandResult StopPlayScan(const Request&)
    {
        StopPlay();
        return Good();
    }

    CommandResult ReadSubChannel(const Request& r)
    {
        // Only format 1, the current position, is supported. Without the SubQ bit the answer is
        // just the 4-byte header with the audio status.
        const bool msf = r[1] & 0x02, subQ = r[2] & 0x40;
        if (subQ && r[3] != 1)
            return Check(kInvalidField); // only the current position
        std::vector<std::uint8_t> data(subQ ? 16 : 4, 0);
        // Taken once per answer, so a completed or error status appears in exactly one reply.
        data[1] = TakeStatus();
        if (subQ) {
            const QPosition q = QAt(head);
            data[3] = 12;
            data[4] = 1;
            data[5] = static_cast<std::uint8_t>(q.adr << 4 | q.control);
            data[6] = q.track;
            data[7] = q.index;
            if (msf) {
                PutMsf(data.data() + 9, q.absoluteFrames);
                // Relative time counts down in a pre-gap, as a negative value. MSF shows its
                // magnitude, while the LBA form keeps the sign.
                PutMsf(data.data() + 13, q.relativeFrames < 0 ? -q.relativeFrames : q.relativeFrames);
            } else {
                PutBe32(data.data() + 8,
                        static_cast<std::uint32_t>(static_cast<std::int32_t>(q.absoluteFrames - kLeadInFrames)));
                PutBe32(data.data() + 12, static_cast<std::uint32_t>(static_cast<std::int32_t>(q.relativeFrames)));
            }
        }
        return Reply(r, data, Be16(r.cdb + 7));
    }

    CommandResult Seek(const Request& r)
    {
        const std::int64_t lba = static_cast<std::int32_t>(Be32(r.cdb + 2));
        // Seeks may go as far as reads may, including the overread sectors past the lead-out.
        if (lba < 0 || lba >= disc->LeadOut() + options.overread)
            return Check(kLbaOutOfRange);
        StopPlay();
        head = lba;
        return Good();
    }

    CommandResult SetCdSpeed(const Request& r)
    {
        if (options.ignoreSpeed)
            return Good();
        // Picks the fastest listed speed not above the request, or the slowest when all are above
        // it. With speeds 176, 352 and 706, a request of 500 gives 352, 100 gives 176 and FFFF
        // gives 706.
        const std::uint32_t asked = Be16(r.cdb + 2); // FFFF: as fast as it goes
        const auto above = std::upper_bound(options.speeds.begin(), options.speeds.end(), asked);
        readSpeed = above == options.speeds.begin() ? options.speeds.front() : *std::prev(above);
        return Good();
    }

    // ---- mode pages ----

    // pageControl: 0 current values, 1 the changeable bits, 2 the defaults.
    void AudioControlPage(std::vector<std::uint8_t>& data, int pageControl) const
    {
        // Values 0 and 2 report the current and default ports. Value 1 reports the mask of
        // changeable bits: 4 select bits and 8 volume bits per port.
        const std::array<Port, 4>& values = pageControl == 2 ? kDefaultPorts : ports;
        std::uint8_t page[16] = {0x0E, 14, static_cast<std::uint8_t>(pageControl == 1 ? 0 : 0x04)}; // Immed set
        for (std::size_t i = 0; i < values.size(); ++i) {
            page[8 + 2 * i] = pageControl == 1 ? 0x0F : values[i].select;
            page[9 + 2 * i] = pageControl == 1 ? 0xFF : values[i].volume;
        }
        data.insert(data.end(), std::begin(page), std::end(page));
    }

    void CapabilitiesPage(std::vector<std::uint8_t>& data, int pageControl) const
    {
        // Page 2A, 20 bytes after the header. Nothing in it can be changed, so the mask for value
        // 1 is all zero.
        std::uint8_t page[22] = {0x2A, 20};
        if (pageControl != 1) {
            page[4] = 0x41; // audio play, multi-session
            page[5] = 0x0F; // CD-DA commands, accurate stream, R-W, R-W de-interleaved and corrected
            page[6] = static_cast<std::uint8_t>(0x29 | (locked ? 0x02 : 0)); // tray, eject, lock (state)
            page[7] = 0x03;                                                  // separate volume and mute per channel
            PutBe16(page + 8, static_cast<std::uint32_t>(options.speeds.back()));
            PutBe16(page + 10, 256); // volume levels
            PutBe16(page + 12, 512); // buffer, kB
            PutBe16(page + 14, static_cast<std::uint32_t>(pageControl == 2 ? options.speeds.back() : readSpeed));
        }
        data.insert(data.end(), std::begin(page), std::end(page));
    }

    CommandResult ModeSense(const Request& r)
    {
        // The 6-byte form has a 4-byte header and the 10-byte form an 8-byte one. Page 3F returns
        // both pages, audio control first.
        const bool six = r[0] == 0x1A;
        const int pageControl = r[2] >> 6, page = r[2] & 0x3F;
        if (pageControl == 3)
            return Check(kSavingNotSupported);
        if (page != 0x0E && page != 0x2A && page != 0x3F)
            return Check(kInvalidField);
        std::vector<std::uint8_t> data(six ? 4 : 8, 0);
        if (!(r[1] & 0x08)) { // one block descriptor unless DBD
            // The descriptor is density then a 24-bit block length in its last three bytes, and
            // the header records its length as 8.
            data[six ? 3 : 7] = 8;
            data.insert(data.end(),
                        {density, 0, 0, 0, 0, static_cast<std::uint8_t>(blockLength >> 16),
                         static_cast<std::uint8_t>(blockLength >> 8), static_cast<std::uint8_t>(blockLength)});
        }
        if (page != 0x2A)
            AudioControlPage(data, pageControl);
        if (page != 0x0E)
            CapabilitiesPage(data, pageControl);
        // The mode data length counts the bytes after itself: 1 byte in the 6-byte form, 2 in the
        // 10-byte form.
        if (six)
            data[0] = static_cast<std::uint8_t>(data.size() - 1);
        else
            PutBe16(data.data(), static_cast<std::uint32_t>(data.size() - 2));
        return Reply(r, data, six ? r[4] : Be16(r.cdb + 7));
    }

    CommandResult ModeSelect(const Request& r)
    {
        const bool six = r[0] == 0x15;
        // The SP bit asks to save the values, which is refused.
        if (r[1] & 0x01)
            return Check(kSavingNotSupported);
        const std::size_t length = six ? r[4] : Be16(r.cdb + 7);
        if (length == 0)
            return Good();
        if (r.direction != Direction::Out || !r.buffer || r.length < length)
            return Check(kInvalidField);
        // The whole parameter list is checked before anything is stored, so a refused MODE SELECT
        // changes nothing.
        const std::uint8_t* p = r.buffer;
        const std::size_t header = six ? 4 : 8;
        if (length < header)
            return Check(kParameterLength);
        const std::size_t descriptors = six ? p[3] : Be16(p + 6);
        if (header + descriptors > length)
            return Check(kParameterLength);
        if (descriptors % 8 != 0)
            return Check(kInvalidParameter);
        std::uint8_t newDensity = density;
        std::uint32_t newBlock = blockLength;
        if (descriptors > 0) {
            newDensity = p[header];
            newBlock = Be24(p + header + 5);
            // Density 0 with 2048-byte blocks is always accepted. CD-DA density needs the Toshiba
            // family and a block length of 2352, 2368 or 2448.
            const bool cdda = newDensity == kDensityCdda && (options.families & family::kToshiba) &&
                              (newBlock == 2352 || newBlock == 2368 || newBlock == 2448);
            if (!cdda && !(newDensity == 0 && newBlock == kDataBlock))
                return Check(kInvalidParameter);
        }
        std::array<Port, 4> newPorts = ports;
        for (std::size_t at = header + descriptors; at < length;) {
            // The page header and its stated length must both fit in the list.
            if (at + 2 > length || at + 2 + p[at + 1] > length)
                return Check(kParameterLength);
            // Pages must be 14 bytes or more so that all four port pairs at offsets 8-15 are
            // present.
            if ((p[at] & 0x3F) != 0x0E || p[at + 1] < 14)
                return Check(kInvalidParameter); // only the audio control page can be changed
            for (std::size_t i = 0; i < newPorts.size(); ++i)
                newPorts[i] = {static_cast<std::uint8_t>(p[at + 8 + 2 * i] & 0x0F), p[at + 9 + 2 * i]};
            // Moves to the next page; several audio control pages may follow, and the last one
            // wins.
            at += 2 + p[at + 1];
        }
        density = newDensity;
        blockLength = newBlock;
        ports = newPorts;
        // Reports the whole parameter list as transferred.
        return Good(length);
    }

    // Raw P-W of the sectors from the play position on (the analog engine's CD+G source).
    CommandResult ReadSubCode(const Request& r)
    {
        // The count comes from 32 bits, so count × kSubBytes cannot overflow 64 bits. The head
        // does not move, so repeated calls return the same sectors.
        const std::uint64_t count = Be32(r.cdb + 6);
        if (count * kSubBytes > r.Room())
            return Check(kInvalidField);
        for (std::uint64_t i = 0; i < count; ++i)
            if (!disc->ReadSubchannel(head + static_cast<std::int64_t>(i), r.buffer + i * kSubBytes))
                return Check(kUnrecoveredRead, i * kSubBytes);
        return Good(count * kSubBytes);
    }
};

const VirtualDrive::Impl::Command* VirtualDrive::Impl::Find(std::uint8_t opcode)
{
    // Columns: opcode, least CDB length, family (0 for every drive), needs a disc, and read
    // (delayed by options.delayMs).
    static constexpr Command kCommands[] = {
        {0x00, 6, 0, true, false, &Impl::TestUnitReady},
        {0x03, 6, 0, false, false, &Impl::RequestSense},
        {0x12, 6, 0, false, false, &Impl::Inquiry},
        {0x15, 6, 0, false, false, &Impl::ModeSelect},
        {0x1A, 6, 0, false, false, &Impl::ModeSense},
        {0x1B, 6, 0, false, false, &Impl::StartStopUnit},
        {0x1E, 6, 0, false, false, &Impl::PreventAllow},
        {0x28, 10, 0, true, true, &Impl::Read10},
        {0x2B, 10, 0, true, false, &Impl::Seek},
        {0x42, 10, 0, true, false, &Impl::ReadSubChannel},
        {0x43, 10, 0, true, false, &Impl::ReadToc},
        {0x47, 10, 0, true, false, &Impl::PlayAudioMsf},
        {0x4B, 10, 0, true, false, &Impl::PauseResume},
        {0x4E, 10, 0, true, false, &Impl::StopPlayScan},
        {0x55, 10, 0, false, false, &Impl::ModeSelect},
        {0x5A, 10, 0, false, false, &Impl::ModeSense},
        {0xA5, 12, 0, true, false, &Impl::PlayAudio12},
        {0xB9, 12, family::kMsf, true, true, &Impl::ReadCdMsf},
        {0xBB, 12, 0, false, false, &Impl::SetCdSpeed},
        {0xBE, 12, family::kMmc, true, true, &Impl::ReadCd},
        {0xD8, 12, family::kSony, true, true, &Impl::ReadCdda},
        {0xD9, 12, family::kSony, true, true, &Impl::ReadCddaMsf},
        {0xDF, 12, family::kDf, true, false, &Impl::ReadSubCode},
    };
    const auto* found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                     [opcode](const Command& c) { return c.opcode == opcode; });
    return found == std::end(kCommands) ? nullptr : found;
}

VirtualDrive::VirtualDrive(DriveOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

VirtualDrive::~VirtualDrive() = default;

void VirtualDrive::Raise(const std::vector<bool>& events)
{
    // Calls the handler once per event in order, and does nothing when no handler is set.
    if (OnMediaChange)
        for (const bool inserted : events)
            OnMediaChange(inserted);
}

void VirtualDrive::Insert(std::shared_ptr<const Disc> disc)
{
    // CD-Text packs are built before locking, so building them never holds the drive's mutex.
    std::vector<std::uint8_t> text = disc ? CdTextOf(*disc) : std::vector<std::uint8_t>{};
    std::vector<bool> events;
    {
        std::scoped_lock lock(impl_->mutex);
        impl_->Load(std::move(disc), std::move(text));
        // Events are taken out under the lock and raised only after it is released.
        events.swap(impl_->events);
    }
    Raise(events);
}

void VirtualDrive::Remove()
{
    Insert(nullptr);
}

bool VirtualDrive::HasDisc() const
{
    std::scoped_lock lock(impl_->mutex);
    return impl_->Loaded();
}

bool VirtualDrive::TrayOpen() const
{
    std::scoped_lock lock(impl_->mutex);
    return impl_->trayOpen;
}

CommandResult VirtualDrive::Execute(const std::uint8_t* cdb, std::size_t cdbLength, Direction direction,
                                    std::uint8_t* buffer, std::size_t length, std::stop_token stop)
{
    // A null buffer counts as zero length, so Room is 0 and no answer is copied.
    const Request request{cdb, cdbLength, direction, buffer, buffer ? length : 0};
    CommandResult result;
    std::vector<bool> events;
    int delayMs = 0;
    Sleep sleep;
    {
        std::scoped_lock lock(impl_->mutex);
        result = impl_->Run(request);
        // REQUEST SENSE leaves lastSense alone so it reports the previous command's sense, not its
        // own.
        if (!cdb || cdbLength == 0 || cdb[0] != 0x03)
            impl_->lastSense = result.sense;
        events.swap(impl_->events);
        // The delay applies to every read command in the table, refused or not. It runs after the
        // lock is released, so other commands go on meanwhile; a test's sleep replaces the real
        // wait, which stops early on a stop request.
        const Impl::Command* command = cdb && cdbLength > 0 ? Impl::Find(cdb[0]) : nullptr;
        if (command && command->read) {
            delayMs = impl_->options.delayMs;
            sleep = impl_->sleep;
        }
    }
    // A slow drive: the data comes late, while other commands may go on.
    if (delayMs > 0 && sleep)
        sleep(delayMs);
    else if (delayMs > 0)
        WaitUnlessStopped(delayMs, stop);
    Raise(events);
    return result;
}

void VirtualDrive::SetLineOut(ILineOut* lineOut)
{
    // Both locks are taken, so no render is running and no play update is queueing while lineOut
    // changes; the old queue is dropped.
    std::scoped_lock lock(impl_->lineOutMutex, impl_->mutex);
    impl_->lineOut = lineOut;
    impl_->unheard.clear();
}

void VirtualDrive::AdvanceLineOut()
{
    std::vector<bool> events;
    {
        // lineOutMutex stays held through rendering so SetLineOut waits for it to finish. The main
        // lock is held only long enough to take the queue, the disc and the ports. Holding the
        // disc as a shared_ptr keeps it alive if Insert replaces it during rendering.
        std::scoped_lock out(impl_->lineOutMutex);
        std::deque<std::pair<std::int64_t, std::int64_t>> played;
        std::shared_ptr<const Disc> disc;
        std::array<Port, 4> ports;
        {
            std::scoped_lock lock(impl_->mutex);
            impl_->UpdatePlay();
            played.swap(impl_->unheard);
            disc = impl_->disc;
            ports = impl_->ports;
            events.swap(impl_->events);
        }
        if (ILineOut* const sink = impl_->lineOut; sink && disc) // stable while lineOutMutex is held
            for (const auto& [from, to] : played)
                PlayOut(*disc, ports, from, to, *sink);
    }
    Raise(events);
}

void VirtualDrive::SetClock(Clock clock)
{
    std::scoped_lock lock(impl_->mutex);
    // An empty clock restores the steady clock.
    impl_->clock = clock ? std::move(clock) : Clock(SteadyMilliseconds);
}

void VirtualDrive::SetSleep(Sleep sleep)
{
    std::scoped_lock lock(impl_->mutex);
    impl_->sleep = std::move(sleep);
}

const DriveOptions& VirtualDrive::Options() const
{
    // Only Impl's constructor writes options, so the reference is read without the lock.
    return impl_->options;
}

} // namespace vantrel::vdrive
