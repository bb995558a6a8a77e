// Fuzz entry for the lyrics reader: any bytes, read as a per-track file and as a per-disc
// file, must load without a crash, and what loads must hang together: every event names a
// display line, the events' lines rise in file order, times are never negative, and the
// highlight only ever stands on a line that has an event.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lyrics/LyricsFiles.h"
#include "lyrics/LyricsText.h"

namespace {

void Check(bool rule)
{
    if (!rule)
        __builtin_trap();
}

void CheckLoaded(const std::vector<std::string>& fileLines, std::int32_t settingOffset)
{
    vantrel::TLyricsText text;
    text.Load(fileLines, settingOffset);
    Check(text.Lines().size() <= fileLines.size());
    Check(text.TimeRatio() > 0);
    Check(text.HasTimeTags() == !text.Events().empty());
    std::int32_t last = -1;
    for (const vantrel::TTagEvent& event : text.Events()) {
        Check(event.Line > last && event.Line < static_cast<std::int32_t>(text.Lines().size()));
        Check(event.Time >= 0);
        last = event.Line;
    }
    vantrel::TLyricsHighlight highlight;
    for (const std::int32_t position : {0, 150, 99999, 3000, -5, 2147483647, 100}) {
        highlight.Update(text, position);
        const std::int32_t line = highlight.CurrentLine();
        bool onEvent = line == -1;
        for (const vantrel::TTagEvent& event : text.Events())
            onEvent = onEvent || event.Line == line;
        Check(onEvent);
    }
}

} // namespace

int LyricsFuzzOne(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> lines =
        vantrel::SplitLyricsLines(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckLoaded(lines, 0);
    CheckLoaded(lines, -10000);
    for (const int track : {1, 2, 12}) {
        if (const auto section = vantrel::TrackSection(lines, track)) {
            Check(section->size() < lines.size());
            CheckLoaded(*section, 250);
        }
    }
    return 0;
}

#ifdef VANTREL_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return LyricsFuzzOne(data, size);
}
#endif
