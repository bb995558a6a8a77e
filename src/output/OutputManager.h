// The last station of digital playback: takes chunks of raw CD audio, converts them to the
// internal sample type, runs the signal stages, cuts the result into blocks of one output
// buffer and hands each block, in the output's sample type, to the chosen audio output.
#pragma once

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dsp/SignalStage.h"
#include "dsp/WaveDataConverter.h"
#include "dsp/WaveDataType.h"
#include "output/AudioOut.h"
#include "output/DiskOut.h"

namespace vantrel {

enum TOutputMode : int {
    omWaveOut = 0,
    omDirectSound = 1,
    omAsio = 2,
    omDisk = 3,
};

// Calling order: every setter, then Open on the thread that starts playback; after that
// every call comes from the playback thread: Write per chunk, Pause/Restart around a pause,
// Reset after a seek or on stop, Flush once after the end of the play range, then Close.
//
// An output that leaves its queue to the manager (a sound server's stream, which holds
// little audio of its own) is fed by a hand-over thread of the manager: full blocks wait in
// a queue of numBuffers blocks with only the per-chunk stages applied, and the hand-over
// thread runs the block stages (equalizer, normalizer) on a slice of a block at a time just
// before it gives that slice to the output. A change of the equalizer is then heard after at
// most a slice and the little the output keeps, not after the whole queue. That thread
// makes every call to the output between Open and Close; Write waits while the queue is
// full, which paces the playback thread as the device does for the other outputs.
//
// Setters return false and change nothing while the manager is open; otherwise they store
// the value and return true. They are kept across Open/Close cycles.
class TOutputManager {
public:
    TOutputManager();
    ~TOutputManager();
    TOutputManager(const TOutputManager&) = delete;
    TOutputManager& operator=(const TOutputManager&) = delete;

    // omWaveOut .. omDisk; Open takes any other value as omWaveOut and stores 0.
    bool SetOutputMode(int mode);
    // Pass-through copies the disc's bytes (AC3/DTS over S/PDIF) to the output untouched;
    // force48k labels that stream 48000 Hz.
    bool SetAc3Params(bool passThrough, bool force48k);
    bool SetAsioParams(int bufSizeStep, int channelShift, int priority, bool directMonitor);
    // The frames handed to Write: 2 channels of this type (wdInt16, 44100 from the player).
    bool SetInputFormat(TWaveDataType type, int sampleRate);
    // The type the signal stages work in.
    bool SetInternalFormat(TWaveDataType type);
    bool SetOutputFormat(TWaveDataType type, int sampleRate, bool extensible);
    bool SetBuffers(unsigned lengthMs, std::uint8_t count);
    bool SetDevIndex(int index);
    bool SetFileName(const std::string& path);
    bool SetDiskFiles(const TDiskFiles& files);

    // The stages are owned by the caller and must outlive the open period; null detaches.
    bool SetDeEmphasizer(TChunkStage* stage);
    bool SetVolumeChanger(TChunkStage* stage);
    bool SetStereoChanger(TChunkStage* stage);
    bool SetSpeedChanger(TSpeedStage* stage);
    bool SetCompressor(TBlockStage* stage);
    bool SetEqualizer(TBlockStage* stage);

    // Puts an output in the slot of a mode (omWaveOut .. omAsio; the WAV file output is
    // built in and omDisk is refused), replacing what was there. A mode whose slot is
    // empty cannot be opened. Refused while open.
    bool InstallOutput(int mode, std::unique_ptr<TAudioOut> output);

    // Chooses and sets up the output, opens it and prepares the converters and stages
    // (their Init). False, with nothing left open, when any step fails; GetLastError says
    // why.
    bool Open();
    // frames interleaved frames of the input type, 2 channels (4-byte frames in
    // pass-through). False when not open, and when the output failed for good (a write
    // error on the WAV file: see GetLastError); a block that a device merely refuses is
    // dropped and does not count as a failure.
    bool Write(const void* data, std::size_t frames);
    // Sends the partial block (also when it is empty). Same results as Write.
    bool Flush();
    // Forwarded to the output; 0 when no output is chosen, 1 on success else 0. An output
    // that failed for good (a device that stopped answering) leaves its reason in
    // GetLastError, as a failed Write does.
    int Pause();
    int Restart();
    // Drops the partial block and the equalizer's filter history, then resets the output.
    int Reset();
    // Frees the block buffers, drains and closes the output. False when nothing is open,
    // and when the output reports a failure (the WAV file could not be completed, or
    // a write failed earlier: its header then describes the bytes that reached the disk).
    bool Close();

    bool IsOpen() const { return opened_; }
    int GetOutputMode() const { return outputMode_; }
    // Why the last Open, Write, Flush, Pause, Restart, Reset or Close failed for good; empty
    // after a successful Open. Kept
    // after Close, so the caller can read it once the output is gone.
    const std::string& GetLastError() const { return lastError_; }
    // Frames of one block (the open output's buffer) and frames waiting in the partial
    // block.
    unsigned GetBlockFrames() const { return blockFrames_; }
    unsigned GetFilledFrames() const { return filledFrames_; }
    // Whether the open output is fed by the hand-over thread, and the frames of the slices
    // it hands over (a block when it is not).
    bool IsQueued() const { return queued_; }
    unsigned GetSliceFrames() const { return queued_ ? sliceFrames_ : blockFrames_; }

private:
    // What the playback thread asks of the hand-over thread.
    enum class Command { None, Pause, Restart, Reset, Drain };
    struct QueuedBlock {
        std::vector<std::uint8_t> left, right;
        unsigned frames = 0;
    };
    TAudioOut* OutputOfMode(int mode);
    bool SetUpOutput(TAudioOut& out);
    bool WritePassThrough(const std::uint8_t* data, std::size_t frames);
    bool SendBlock(unsigned frames);
    bool CheckOutput(bool written);
    int Answer(bool ok);  // an output's answer to Pause, Restart or Reset as 1 or 0
    void FreeBuffers();
    // Queued hand-over.
    bool StartFeeder();
    void StopFeeder(bool drain); // drain: after handing over what waits
    bool QueueBlock(unsigned frames);
    int Ask(Command command); // waits for the hand-over thread to carry it out
    void FeederMain();
    bool HandOverSlice(QueuedBlock& block, unsigned from, unsigned frames);
    int Carry(Command command); // on the hand-over thread

    bool opened_ = false;
    int outputMode_ = omWaveOut;
    std::unique_ptr<TAudioOut> waveOut_;
    std::unique_ptr<TAudioOut> directSoundOut_;
    TDiskOut diskOut_;
    std::unique_ptr<TAudioOut> asioOut_;
    TAudioOut* current_ = nullptr;
    TWaveDataType inputType_ = wdInt16;
    int inputRate_ = 44100;
    TWaveDataType internalType_ = wdInt24In32;
    std::vector<std::uint8_t> blockLeft_;
    std::vector<std::uint8_t> blockRight_;
    unsigned blockFrames_ = 0;
    unsigned filledFrames_ = 0;
    std::vector<std::uint8_t> outBuffer_;
    unsigned outBytes_ = 0;
    TWaveDataConverter inConverter_;
    TWaveDataConverter outConverter_;
    TWaveDataType outputType_ = wdInt16;
    int outputRate_ = 44100;
    bool extensible_ = false;
    bool ac3PassThrough_ = false;
    bool ac3Force48k_ = false;
    int asioBufSize_ = 0;
    int asioChShift_ = 0;
    bool asioDirectMonitor_ = false;
    int asioPriority_ = 0;
    unsigned bufLength_ = 500;
    std::uint8_t numBuffers_ = 2;
    int devIndex_ = 0;
    std::string fileName_;
    TChunkStage* deEmphasizer_ = nullptr;
    TChunkStage* volumeChanger_ = nullptr;
    TChunkStage* stereoChanger_ = nullptr;
    TSpeedStage* speedChanger_ = nullptr;
    TBlockStage* compressor_ = nullptr;
    TBlockStage* equalizer_ = nullptr;
    std::string lastError_;
    // Chunk temporaries, kept between Writes so a steady stream of chunks allocates nothing.
    std::vector<std::uint8_t> chunk_[4];

    // Queued hand-over: the ring of blocks and what the two threads share, under feedMutex_.
    bool queued_ = false;
    unsigned sliceFrames_ = 0;
    std::vector<QueuedBlock> queue_;
    std::size_t queueHead_ = 0, queueCount_ = 0;
    unsigned headDone_ = 0; // frames of the head block already handed over
    Command command_ = Command::None;
    bool commandDone_ = false;
    int commandResult_ = 0;
    bool feedPaused_ = false;
    bool feedStop_ = false;
    bool feedFailed_ = false; // the output failed for good; feedError_ says why
    std::string feedError_;
    std::vector<std::uint8_t> feedOut_; // the hand-over thread's interleaved slice
    std::mutex feedMutex_;
    std::condition_variable feedCv_;
    std::thread feeder_;
};

} // namespace vantrel
