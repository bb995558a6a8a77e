/*
 * Maps ASIO sample types to their byte widths and keeps the process-wide driver list behind one
 * mutex. The list starts with a JACK entry, and Add appends further entries and returns their
 * index, which Count, Name and Create then accept. Create copies the factory under the lock and
 * calls it after releasing it, so a slow factory, or one that calls back into the list, does not
 * block other callers.
 */
#include "output/AsioDriver.h"

#include "output/JackAsioDriver.h"

namespace vantrel {

int AsioSampleBytes(TAsioSampleType type)
{
    struct Row {
        TAsioSampleType type;
        int bytes;
    };
    static constexpr Row kRows[] = {
        {astInt16MSB, 2},   {astInt24MSB, 3},   {astInt32MSB, 4},   {astFloat32MSB, 4},  {astFloat64MSB, 8},
        {astInt32MSB16, 4}, {astInt32MSB18, 4}, {astInt32MSB20, 4}, {astInt32MSB24, 4},  {astInt16LSB, 2},
        {astInt24LSB, 3},   {astInt32LSB, 4},   {astFloat32LSB, 4}, {astFloat64LSB, 8},  {astInt32LSB16, 4},
        {astInt32LSB18, 4}, {astInt32LSB20, 4}, {astInt32LSB24, 4},
    };
    // Linear search, because the enum values have gaps; any number outside the table, such as 5,
    // yields 0.
    for (const Row& row : kRows)
        if (row.type == type)
            return row.bytes;
    return 0;
}

TAsioDrivers::TAsioDrivers()
{
    entries_.push_back({"JACK", [] { return std::make_unique<TJackAsioDriver>(); }});
}

TAsioDrivers& TAsioDrivers::Instance()
{
    // A function-local static is built once, on the first call, even when several threads call at
    // once.
    static TAsioDrivers drivers;
    return drivers;
}

int TAsioDrivers::Count() const
{
    std::scoped_lock lock(mutex_);
    return static_cast<int>(entries_.size());
}

std::string TAsioDrivers::Name(int index) const
{
    std::scoped_lock lock(mutex_);
    return index >= 0 && index < static_cast<int>(entries_.size()) ? entries_[static_cast<std::size_t>(index)].name
                                                                    : std::string();
}

std::unique_ptr<TAsioDriver> TAsioDrivers::Create(int index) const
{
    Factory factory;
    {
        std::scoped_lock lock(mutex_);
        if (index < 0 || index >= static_cast<int>(entries_.size()))
            return nullptr;
        factory = entries_[static_cast<std::size_t>(index)].factory;
    }
    return factory();
}

int TAsioDrivers::Add(const std::string& name, Factory factory)
{
    std::scoped_lock lock(mutex_);
    entries_.push_back({name, std::move(factory)});
    return static_cast<int>(entries_.size()) - 1;
}

}  // namespace vantrel
