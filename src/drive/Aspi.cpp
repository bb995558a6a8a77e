/*
 * Implements the host adapters and the manager that runs each request block on a thread of its
 * own. Execute copies the block's command and outgoing data into a shared Job and starts a jthread
 * that calls the adapter. It then waits on the job's event for at most the manager's wait. If the
 * command finishes in time, the thread is joined and incoming data, sense and status are copied
 * back into the block. If not, the thread and job move to a mutex-guarded aborted list, which
 * later Execute calls prune through JoinReturned and which the destructor stops and joins.
 */
#include "drive/Aspi.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <system_error>

#include "platform/Event.h"

namespace vantrel {

// ---- adapters ----

int TSgHostAdapter::MaxTargets() const
{
    // The highest target plus one, so devices at targets 0, 2 and 5 give 6; an empty list gives 0.
    int most = 0;
    for (const Device& d : devices_)
        most = std::max(most, d.target + 1);
    return most;
}

int TSgHostAdapter::DeviceType(int target, int lun) const
{
    // A linear search in which the first device matching both target and LUN wins.
    for (const Device& d : devices_)
        if (d.target == target && d.lun == lun)
            return d.type;
    return -1;
}

bool TSgHostAdapter::Execute(int target, int lun, const ScsiRequest& request, ScsiSense& sense)
{
    for (const Device& d : devices_) {
        if (d.target != target || d.lun != lun)
            continue;
        // The request's timeoutMs and stop token are not passed on; the fixed 10000 ms wait goes
        // to the kernel, and only the result's ok flag is reported.
        const auto direction = request.direction == ScsiDirection::In    ? platform::SgDirection::In
                               : request.direction == ScsiDirection::Out ? platform::SgDirection::Out
                                                                         : platform::SgDirection::None;
        // The kernel gives up at the same wait as the manager, so the thread of an aborted
        // command returns by then (SG_IO cannot be stopped from here).
        return platform::SgExecutePath(d.node, request.cdb, request.cdbLength, direction, request.buffer,
                                       request.length, 10000, sense.bytes.data())
            .ok;
    }
    // With no device at that target and LUN, sense is left as it was.
    return false;
}

int TVirtualHostAdapter::Add(IScsiDevice* device)
{
    // Targets follow the order of adding: the first device is target 0 and the third is target 2.
    devices_.push_back(device);
    return static_cast<int>(devices_.size() - 1);
}

int TVirtualHostAdapter::DeviceType(int target, int lun) const
{
    // Besides reporting the type, this serves as the bounds check that Execute relies on before
    // indexing devices_.
    return lun == 0 && target >= 0 && target < static_cast<int>(devices_.size()) ? kCdromDeviceType : -1;
}

bool TVirtualHostAdapter::Execute(int target, int lun, const ScsiRequest& request, ScsiSense& sense)
{
    if (DeviceType(target, lun) < 0)
        return false;
    return devices_[static_cast<std::size_t>(target)]->Execute(request, sense);
}

// ---- the manager ----

// One request on its way, on its own thread: the command runs into the job's own buffer,
// which reaches the caller only if it was still waiting when the command returned.
struct TAspiManager::Job {
    // Borrowed from the manager's adapters_. The manager joins every aborted thread before its
    // members are destroyed, so this pointer never outlives its adapter.
    IHostAdapter* adapter = nullptr;
    int target = 0, lun = 0;
    // The job keeps its own copy of the command, so an aborted block's memory may go away while
    // the command still runs.
    std::vector<std::uint8_t> cdb;
    ScsiDirection direction = ScsiDirection::None;
    // For Out, this holds the outgoing bytes; for In, its size sets how much may be read. It is
    // empty when there is no buffer or no direction.
    std::vector<std::uint8_t> data;
    ScsiSense sense;
    // Written before done is set and read only after the wait has succeeded and the thread is
    // joined.
    bool ok = false;
    // Manual reset, so the event stays set once the command returns; JoinReturned depends on this
    // when it tests IsSet.
    platform::Event done{platform::Event::Reset::Manual};

    void Run(std::stop_token stop)
    {
        ScsiRequest request{cdb.data(), cdb.size(), direction, data.empty() ? nullptr : data.data(), data.size(),
                            10000};
        request.stop = std::move(stop);
        ok = adapter->Execute(target, lun, request, sense);
        // Set last, so a waiter that sees the event finds ok, sense and data already filled.
        done.Set();
    }
};

TAspiManager::TAspiManager(std::chrono::milliseconds wait) : wait_(wait) {}

TAspiManager::~TAspiManager()
{
    std::vector<Aborted> aborted;
    {
        std::scoped_lock lock(abortedMutex_);
        // The whole list is taken under the lock. The local vector is destroyed at the end of the
        // body, where each jthread is joined, before any member such as adapters_ goes away.
        aborted.swap(aborted_);
    }
    // All asked first, then joined (by the jthreads' destructors), so the waits overlap.
    for (Aborted& a : aborted)
        a.thread.request_stop();
}

void TAspiManager::JoinReturned()
{
    std::vector<Aborted> returned;
    {
        std::scoped_lock lock(abortedMutex_);
        // Commands still running move to the front and returned ones to the tail; partition does
        // not keep their order.
        const auto firstReturned = std::partition(aborted_.begin(), aborted_.end(),
                                                  [](const Aborted& a) { return !a.job->done.IsSet(); });
        std::move(firstReturned, aborted_.end(), std::back_inserter(returned));
        aborted_.erase(firstReturned, aborted_.end());
    }
}  // joined here, outside the lock: each has returned, so joining waits only for its end

int TAspiManager::AddAdapter(std::unique_ptr<IHostAdapter> adapter)
{
    // Execute reads adapters_ without a lock, which is why adapters must all be added before the
    // first request.
    adapters_.push_back(std::move(adapter));
    return static_cast<int>(adapters_.size() - 1);
}

void TAspiManager::AddSystemAdapters(const std::string& sysfsRoot)
{
    // A std::map keyed by (host, channel) numbers the adapters in ascending order. For example,
    // (1,0) and (0,0) become numbers n and n+1 for (0,0) and (1,0), where n is the count of
    // adapters added before.
    std::map<std::pair<int, int>, std::vector<TSgHostAdapter::Device>> byHost;
    for (const platform::SysfsDevice& d : platform::ListScsiGeneric(sysfsRoot))
        byHost[{d.address.host, d.address.channel}].push_back({d.address.target, d.address.lun, d.type, d.node});
    for (auto& [hostChannel, devices] : byHost) {
        const int number = AddAdapter(std::make_unique<TSgHostAdapter>(std::move(devices)));
        // Target and LUN are stored as 0; AdapterOf compares only host and channel.
        systemAdapters_.push_back({platform::ScsiAddress{hostChannel.first, hostChannel.second, 0, 0}, number});
    }
}

int TAspiManager::AdapterOf(const platform::ScsiAddress& address) const
{
    for (const auto& [hostChannel, number] : systemAdapters_)
        if (hostChannel.host == address.host && hostChannel.channel == address.channel)
            return number;
    return -1;
}

std::uint32_t TAspiManager::SupportInfo() const
{
    const std::uint32_t status = adapters_.empty() ? SS_NO_ADAPTERS : SS_COMP;
    // With 3 adapters this gives 0x0103; with none, 0xE800. The count is capped at 255 so it stays
    // within bits 0..7.
    return status << 8 | static_cast<std::uint32_t>(std::min<std::size_t>(adapters_.size(), 255));
}

std::uint8_t TAspiManager::AdapterInquiry(int adapter, int& maxTargets) const
{
    if (adapter < 0 || adapter >= static_cast<int>(adapters_.size()))
        return SS_INVALID_HA;
    // maxTargets is written only when the adapter number is valid.
    maxTargets = adapters_[static_cast<std::size_t>(adapter)]->MaxTargets();
    return SS_COMP;
}

std::uint8_t TAspiManager::DeviceType(int adapter, int target, int lun, int& type) const
{
    if (adapter < 0 || adapter >= static_cast<int>(adapters_.size()))
        return SS_INVALID_HA;
    // type is written even when it is -1.
    type = adapters_[static_cast<std::size_t>(adapter)]->DeviceType(target, lun);
    return type < 0 ? SS_NO_DEVICE : SS_COMP;
}

std::uint8_t TAspiManager::Execute(SrbExecScsiCmd& srb)
{
    // hostAdapter is unsigned 8-bit, so only the upper bound needs a check.
    if (srb.hostAdapter >= adapters_.size()) {
        srb.status = SS_INVALID_HA;
        return srb.status;
    }
    // Each new request first reclaims the threads of aborted commands that have since returned.
    JoinReturned();
    // Both the thread's lambda and the manager hold the job, so it lives until whichever side
    // finishes last.
    auto job = std::make_shared<Job>();
    job->adapter = adapters_[srb.hostAdapter].get();
    job->target = srb.target;
    job->lun = srb.lun;
    // The length is capped at the 16 bytes of srb.cdb: a cdbLength of 20 copies 16.
    job->cdb.assign(srb.cdb, srb.cdb + std::min<std::size_t>(srb.cdbLength, sizeof srb.cdb));
    job->direction = (srb.flags & SRB_DIR_IN) ? ScsiDirection::In
                     : (srb.flags & SRB_DIR_OUT) ? ScsiDirection::Out
                                                 : ScsiDirection::None;
    if (job->direction != ScsiDirection::None && srb.buffer)
        job->data.assign(srb.buffer, srb.buffer + srb.bufferLength);
    srb.status = SS_PENDING;
    std::jthread thread;
    try {
        // If the thread cannot start, the request fails before completion is ever set.
        thread = std::jthread([job](std::stop_token stop) { job->Run(std::move(stop)); });
    } catch (const std::system_error&) {
        srb.status = SS_ERR;  // no thread to run it on
        return srb.status;
    }
    // completion points at the job's event only during the wait and is cleared afterwards.
    srb.completion = &job->done;
    // False means the wait ran out before the event was set.
    const bool finished = job->done.WaitFor(wait_);
    srb.completion = nullptr;
    if (!finished) {
        // Abort: the command is asked to stop; whatever it still does reaches only the
        // job's buffer. Its thread is joined once it returns.
        thread.request_stop();
        std::scoped_lock lock(abortedMutex_);
        // On abort, the caller's buffer, sense and targetStatus are left untouched.
        aborted_.push_back({std::move(thread), std::move(job)});
        srb.status = SS_ABORTED;
        return 0;
    }
    // The event is already set here, so the join waits only for Run to return.
    thread.join();
    // Incoming data is copied back only for In; the copy is exactly bufferLength bytes, the size
    // data was given.
    if (job->direction == ScsiDirection::In && srb.buffer)
        std::copy(job->data.begin(), job->data.end(), srb.buffer);
    std::copy(job->sense.bytes.begin(), job->sense.bytes.end(), srb.sense);
    // 2 is the SCSI CHECK CONDITION status, reported only for a failed command that returned a
    // nonzero sense key.
    srb.targetStatus = job->ok ? 0 : (job->sense.Key() ? 2 : 0);
    srb.status = job->ok ? SS_COMP : SS_ERR;
    return srb.status;
}

bool TAspiTransport::Execute(const TKsCdRom& drive, const ScsiRequest& request, ScsiSense& sense)
{
    SrbExecScsiCmd srb;
    srb.hostAdapter = drive.HostAdapter;
    srb.target = drive.Target;
    srb.lun = drive.Lun;
    // The request's timeoutMs is not carried into the block; the manager's wait governs how long
    // it runs.
    srb.flags = SRB_EVENT_NOTIFY | (request.direction == ScsiDirection::In    ? SRB_DIR_IN
                                    : request.direction == ScsiDirection::Out ? SRB_DIR_OUT
                                                                              : 0);
    srb.buffer = request.buffer;
    srb.bufferLength = static_cast<std::uint32_t>(request.length);
    // The length is capped before the copy, so copying the command cannot overrun srb.cdb.
    srb.cdbLength = static_cast<std::uint8_t>(std::min<std::size_t>(request.cdbLength, sizeof srb.cdb));
    std::copy(request.cdb, request.cdb + srb.cdbLength, srb.cdb);
    const std::uint8_t status = manager_.Execute(srb);
    // An aborted block's sense is still all zero from its initialisation, so sense reads as zero.
    std::copy(srb.sense, srb.sense + kSenseBytes, sense.bytes.begin());
    // SS_COMP is the only success; an abort returns 0 and so gives false.
    return status == SS_COMP;
}

}  // namespace vantrel
