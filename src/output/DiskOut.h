// The output that writes the processed audio into a RIFF WAVE file instead of a device:
// Open creates the file with a header, Write appends, Close puts the final sizes into the
// header. It never waits, so in file mode playback runs as fast as the drive delivers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/AudioOut.h"

namespace vantrel {

// Sees each file of a play and every byte that reaches it, as it is written (on the thread
// that writes).
class TDiskTap {
public:
    virtual ~TDiskTap() = default;
    virtual void Begun(std::size_t file, const std::string& path) = 0;
    virtual void Written(std::size_t file, const std::uint8_t* data, std::size_t bytes) = 0;
};

// One play written into several files one after the other: file i takes frames[i] frames
// (the last one all that is left) and is named by pathOf(i) when its first frame comes, so
// the files join without a frame lost or doubled. Without frames the play goes into the
// one file of SetDevice.
struct TDiskFiles {
    std::vector<std::uint64_t> frames;
    std::function<std::string(std::size_t)> pathOf;
    TDiskTap* tap = nullptr; // must outlive the open period
    // For the player ahead of the output: per file, whether its samples are de-emphasized
    // (joined tracks whose pre-emphasis differs). Empty: the player's setting for all.
    std::vector<bool> deEmphasize;
};

// The header form follows the format tag at Open: PCM (44 bytes, any tag but 3 and
// 0xFFFE), IEEE float (46 bytes, with the extra-size field, no "fact" chunk) or extensible
// (68 bytes, the whole 40-byte record). The sizes in it stay placeholders (data size 0)
// until Close.
//
// A write error (disk full, file size limit, I/O error) is remembered: that Write and every
// later one return false, GetLastError says what happened, the file is cut back to whole
// frames, and Close still writes a header whose sizes describe exactly the bytes in the
// file, then returns false. No Write may take the file beyond the 4 GiB that the 32-bit
// RIFF sizes can describe; one that would is refused the same way.
//
// Used by one thread at a time (the playback thread after Open); no lock, no thread.
class TDiskOut final : public TAudioOut {
public:
    // PCM, 2 channels, 16 bits, 44100 Hz; buffers of 1000 ms.
    TDiskOut();
    // Completes the header of an open file.
    ~TDiskOut() override;

    // Refused while a file is open.
    bool SetFormat(int channels, int bits, int sampleRate) override;
    // Allowed at any time; an open file keeps the header form it was created with.
    bool SetFormatEx(TWaveDataType type, bool extensible, int sampleRate, int channels,
                     std::uint32_t channelMask) override;
    // Stores the length (the count does not matter for a file); refused while open.
    bool SetBuffer(unsigned lengthMs, std::uint8_t count) override;
    unsigned GetBufferBytes() const override { return bufBytes_; }
    unsigned GetBufferFrames() const override { return bufFrames_; }
    // The path of the file; refused while open. A device index is refused.
    using TAudioOut::SetDevice;
    bool SetDevice(const std::string& path) override;
    // Refused while open; kept across Open/Close cycles.
    bool SetFiles(TDiskFiles files);
    // Creates (or replaces) the (first) file and writes the header; refused while open.
    bool Open() override;
    bool Close() override;
    bool Write(const void* data, std::size_t bytes) override;
    bool Reset() override { return true; }
    bool Pause() override { return true; }
    bool Restart() override { return true; }
    int GetNumDevs() override { return 1; }
    std::string GetDevName(int) override { return {}; }

    bool IsOpen() const { return fd_ >= 0; }
    const TWaveFormat& GetFormat() const { return format_; }
    const std::string& GetFileName() const { return fileName_; }

private:
    void Recompute();
    bool OpenFile();
    bool CloseFile();
    bool WriteFile(const std::uint8_t* data, std::size_t bytes);
    bool Fail(const char* what, int error);

    TWaveFormat format_;
    unsigned bufLength_ = 1000;
    unsigned bufBytes_ = 0;
    unsigned bufFrames_ = 0;
    int fd_ = -1;
    std::string fileName_;
    std::string openPath_;
    // Of the open file: where its header ends, the bytes of whole frames, and the sample
    // data written so far.
    std::uint32_t headerBytes_ = 0;
    std::uint16_t fileBlockAlign_ = 0;
    std::uint64_t dataBytes_ = 0;
    bool failed_ = false;
    TDiskFiles files_;
    std::size_t file_ = 0; // of files_: the one open
};

} // namespace vantrel
