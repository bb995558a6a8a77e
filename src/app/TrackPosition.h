// The start and end of a track list row as the track position dialog edits them: absolute
// frames, held within the row's movement limits and never crossing each other, typed as
// frames or as minutes:seconds:frames.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

class TTrackPosition {
public:
    TTrackPosition(std::int64_t start, std::int64_t end, std::int64_t lower, std::int64_t upper);

    std::int64_t Start() const { return start_; }
    std::int64_t End() const { return end_; }
    std::int64_t Length() const { return end_ - start_; }

    // Held within lower..end and start..upper.
    void SetStart(std::int64_t frames);
    void SetEnd(std::int64_t frames);
    // One frame up (+1) or down (-1), within the same limits.
    void StepStart(int direction) { SetStart(start_ + direction); }
    void StepEnd(int direction) { SetEnd(end_ + direction); }

    // A frames text: its number, or old when it is not a number.
    static std::int64_t ParseFrames(const std::string& text, std::int64_t old);
    // "mm:ss:ff" read at the fixed places 1-2, 4-5, 7-8; seconds above 59 count as 59,
    // frames above 74 as 74. A missing or non-digit field counts as 0.
    static std::int64_t ParseMsf(const std::string& text);
    static std::string FramesText(std::int64_t frames); // "%.7d"
    static std::string MsfText(std::int64_t frames);    // "%.2d:%.2d:%.2d"

private:
    std::int64_t start_, end_, lower_, upper_;
};

} // namespace vantrel
