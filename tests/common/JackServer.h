// A private JACK server on the dummy backend for sound tests, and a second client that
// records what reaches its input ports. The server has a name of its own, which the
// fixture makes the default for this process, so tests running side by side never meet.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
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
        name_ = "vantrel-test-" + std::to_string(::getpid());
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        server_ = Child({"jackd", "-n", name_, "--no-realtime", "-d", "dummy", "-r", std::to_string(rate), "-p",
                         std::to_string(period)});
        ready_ = CommandSucceeds("jack_wait -s " + name_ + " -w -t 5");
    }
    bool Ready() const { return ready_; }
    // Ends the server as if it had gone away under its clients.
    void Stop() { server_.Stop(); }

private:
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
        client_ = jack_client_open("recorder", JackNoStartServer, nullptr);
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
    // Connects output port "from" (a full name) to input in_<n>.
    bool Connect(const std::string& from, int n)
    {
        return jack_connect(client_, from.c_str(), (std::string(jack_get_client_name(client_)) + ":in_" +
                                                    std::to_string(n)).c_str()) == 0;
    }
    // Connects output port "from" to input in_<n> as soon as that port appears; false when
    // it did not appear within the time-out.
    bool ConnectWhenThere(const std::string& from, int n, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!jack_port_by_name(client_, from.c_str())) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Connect(from, n);
    }
    // The frames recorded so far on input n (1-based).
    std::vector<float> Samples(int n) const
    {
        const auto& all = samples_[static_cast<std::size_t>(n - 1)];
        return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count_.load())};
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
    bool active_ = false;
    std::vector<jack_port_t*> ports_;
    std::vector<std::vector<float>> samples_;
    std::atomic<std::size_t> count_{0};
};

}  // namespace vantrel::testing
