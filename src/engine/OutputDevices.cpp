// The sound-device lists the player component shows: one enumerator per output kind for
// the whole process, asked under a lock so any window may ask at any time.
#include <mutex>

#include "engine/KsCdPlayer.h"
#include "output/AsioOut.h"
#include "output/DirectSoundOut.h"
#include "output/WaveOut.h"

namespace vantrel {

namespace {
std::mutex& EnumeratorLock()
{
    static std::mutex lock;
    return lock;
}
TWaveOut& WaveOutEnumerator()
{
    static TWaveOut enumerator;
    return enumerator;
}
TDirectSoundOut& DxOutEnumerator()
{
    static TDirectSoundOut enumerator;
    return enumerator;
}
TAsioOut& AsioOutEnumerator()
{
    static TAsioOut enumerator;
    return enumerator;
}
}  // namespace

int TKsCdPlayer::GetWaveOutNumDevs()
{
    std::scoped_lock lock(EnumeratorLock());
    return WaveOutEnumerator().GetNumDevs();
}

std::string TKsCdPlayer::GetWaveOutDevName(int index)
{
    std::scoped_lock lock(EnumeratorLock());
    WaveOutEnumerator().GetNumDevs();
    return WaveOutEnumerator().GetDevName(index);
}

int TKsCdPlayer::GetDxOutNumDevs()
{
    std::scoped_lock lock(EnumeratorLock());
    return DxOutEnumerator().GetNumDevs();
}

std::string TKsCdPlayer::GetDxOutDevName(int index)
{
    std::scoped_lock lock(EnumeratorLock());
    DxOutEnumerator().GetNumDevs();
    return DxOutEnumerator().GetDevName(index);
}

int TKsCdPlayer::GetAsioOutNumDevs()
{
    std::scoped_lock lock(EnumeratorLock());
    return AsioOutEnumerator().GetNumDevs();
}

std::string TKsCdPlayer::GetAsioOutDevName(int index)
{
    std::scoped_lock lock(EnumeratorLock());
    return AsioOutEnumerator().GetDevName(index);
}

}  // namespace vantrel
