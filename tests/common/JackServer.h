// A private JACK server on the dummy backend for sound tests, and a second client that
// records what reaches its input ports. The server has a name of its own, which the
// fixture makes the default for this process, so tests running side by side never meet.
#pragma once

#include <jack/jack.h>
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/PulseServer.h"

namespace vantrel::testing {

class JackServer {
public:
    explicit JackServer(int rate = 44100, int period = 512)
    {
        if (!CommandSucceeds("command -v jackd") || !CommandSucceeds("command -v jack_wait"))
            return;
        name_ = "vantrel-test-" + std::to_string(slot_.Number());
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        const FileLock starting("/tmp/vantrel-test-jackd.lock");
        // Synchronous: each cycle waits for every client to finish, so a client slowed down
        // (by a sanitizer, a busy machine) delays the sound instead of leaving a port's
        // last period to be heard again.
        server_ = Child({"jackd", "-n", name_, "--no-realtime", "--sync", "-d", "dummy", "-r", std::to_string(rate), "-p",
                         std::to_string(period)});
        ready_ = CommandSucceeds("jack_wait -s " + name_ + " -w -t 5") && ClientCanOpen();
    }
    bool Ready() const { return ready_; }
    // Ends the server as if it had gone away under its clients.
    void Stop() { server_.Stop(); }

private:
    // An exclusive lock on a file, across processes, held while the object lives.
    class FileLock {
    public:
        explicit FileLock(const std::string& path, bool wait = true)
            : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
        {
            locked_ = fd_ >= 0 && ::flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0;
        }
        ~FileLock()
        {
            if (fd_ >= 0)
                ::close(fd_);
        }
        FileLock(const FileLock&) = delete;
        FileLock& operator=(const FileLock&) = delete;
        bool Locked() const { return locked_; }

    private:
        int fd_;
        bool locked_ = false;
    };
    // JACK keeps the servers of the machine in a registry of eight entries in /dev/shm and
    // takes back the entry of a server that went away only for a new one of the same name.
    // So test servers use a few fixed names, one process at a time each: a server that
    // died without cleaning up never takes a place for good.
    class Slot {
    public:
        Slot()
        {
            for (int n = 0; n < kSlots && !lock_; ++n) {
                auto lock = std::make_unique<FileLock>(Path(n), false);
                if (lock->Locked()) {
                    lock_ = std::move(lock);
                    number_ = n;
                }
            }
            if (!lock_) {
                number_ = ::getpid() % kSlots;
                lock_ = std::make_unique<FileLock>(Path(number_));
            }
        }
        int Number() const { return number_; }

    private:
        static constexpr int kSlots = 4;
        static std::string Path(int n) { return "/tmp/vantrel-test-jackd-" + std::to_string(n) + ".lock"; }
        std::unique_ptr<FileLock> lock_;
        int number_ = 0;
    };
    // Servers started side by side can spoil each other's registry entries, after which
    // no client reaches them; so they start in turn, and a server counts as ready once a
    // client got in.
    bool ClientCanOpen() const
    {
        jack_client_t* probe = jack_client_open("probe", JackNoStartServer, nullptr);
        if (probe)
            jack_client_close(probe);
        return probe != nullptr;
    }

    Slot slot_;  // before the server, which ends first
    std::string name_;
    Child server_;
    bool ready_ = false;
};

// A client with input ports "in_1" .. "in_N" that keeps every sample it is given (up to
// a fixed length, allocated up front: the process callback allocates nothing).
class JackRecorder {
public:
    JackRecorder(int ports, std::size_t capacity) : samples_(static_cast<std::size_t>(ports))
    {
        client_ = jack_client_open("recorder", JackNoStartServer, &status_);
        if (!client_)
            return;
        for (int i = 0; i < ports; ++i) {
            ports_.push_back(jack_port_register(client_, ("in_" + std::to_string(i + 1)).c_str(),
                                                JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
            samples_[static_cast<std::size_t>(i)].assign(capacity, 0.0f);
        }
        jack_set_process_callback(client_, OnProcess, this);
        active_ = jack_activate(client_) == 0;
    }
    ~JackRecorder()
    {
        if (client_)
            jack_client_close(client_);
    }
    bool Active() const { return active_; }
    // The status bits of opening the client (JackFailure, JackServerFailed, ...).
    int Status() const { return static_cast<int>(status_); }
    // Connects output port "from" (a full name) to input in_<n>.
    bool Connect(const std::string& from, int n)
    {
        return jack_connect(client_, from.c_str(), (std::string(jack_get_client_name(client_)) + ":in_" +
                                                    std::to_string(n)).c_str()) == 0;
    }
    // Connects output port "from" to input in_<n> as soon as that port can be connected
    // (its client registers it before it activates); false when that did not happen
    // within the time-out.
    bool ConnectWhenThere(const std::string& from, int n, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!jack_port_by_name(client_, from.c_str()) || !Connect(from, n)) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Connects the ports out_1 .. out_<count> of a client to in_1 .. in_<count>, each as
    // soon as it can be; false when one could not be within the time-out.
    bool ConnectPortsWhenThere(const std::string& client, int count, std::chrono::milliseconds timeout)
    {
        for (int n = 1; n <= count; ++n)
            if (!ConnectWhenThere(client + ":out_" + std::to_string(n), n, timeout))
                return false;
        return true;
    }
    // The frames recorded so far on input n (1-based).
    std::vector<float> Samples(int n) const
    {
        const auto& all = samples_[static_cast<std::size_t>(n - 1)];
        return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count_.load())};
    }
    // What two inputs heard, back as 16-bit stereo frames (left in the low half).
    std::vector<std::uint32_t> Frames(int left, int right) const
    {
        const std::vector<float> l = Samples(left), r = Samples(right);
        std::vector<std::uint32_t> frames(std::min(l.size(), r.size()));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto a = static_cast<std::uint16_t>(static_cast<std::int16_t>(l[i] * 32768.0f));
            const auto b = static_cast<std::uint16_t>(static_cast<std::int16_t>(r[i] * 32768.0f));
            frames[i] = a | (std::uint32_t{b} << 16);
        }
        return frames;
    }

private:
    static int OnProcess(jack_nframes_t frames, void* self)
    {
        auto* recorder = static_cast<JackRecorder*>(self);
        const std::size_t at = recorder->count_.load();
        const std::size_t take = std::min<std::size_t>(frames, recorder->samples_[0].size() - at);
        for (std::size_t p = 0; p < recorder->ports_.size(); ++p) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(recorder->ports_[p], frames));
            std::copy(in, in + take, recorder->samples_[p].begin() + static_cast<std::ptrdiff_t>(at));
        }
        recorder->count_.store(at + take);
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_status_t status_{};
    bool active_ = false;
    std::vector<jack_port_t*> ports_;
    std::vector<std::vector<float>> samples_;
    std::atomic<std::size_t> count_{0};
};

}  // namespace vantrel::testing
