/*
 * Draws two vertical tracks with a knob on each and turns mouse presses and drags into channel
 * levels. Track and Knob build their rectangles from the constants below, and LevelAt maps a y
 * coordinate back to a level. SetChannel decides whether the other channel follows, then SetLevels
 * stores the levels, repaints and signals. A left press on a knob starts a drag, kept in dragging_
 * and follow_ until any release; a press elsewhere on a track sets the level at once.
 */
#include "app/VolumePanel.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vantrel {

namespace {
constexpr int kTrackTop = 10, kKnobHeight = 9, kKnobWidth = 20, kTrackX[2] = {8, 36};
// 3 * 15 + 9 = 54 pixels, so a knob's top runs from y 10 at level 0 to y 55 at level 15, and its
// bottom then meets the track's bottom at 64.
constexpr int kTrackHeight = TVolumePanel::kStep * (TVolumePanel::kLevels - 1) + kKnobHeight;
} // namespace

TVolumePanel::TVolumePanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VolPanel"));
    setFixedSize(sizeHint());
}

QRect TVolumePanel::Track(int channel) const
{
    return {kTrackX[channel], kTrackTop, kKnobWidth, kTrackHeight};
}

QRect TVolumePanel::Knob(int channel) const
{
    // The knob moves down 3 pixels a level: level 4 on channel 1 gives the rectangle (36, 22, 20,
    // 9).
    return {kTrackX[channel], kTrackTop + kStep * level_[channel], kKnobWidth, kKnobHeight};
}

void TVolumePanel::SetLevels(int left, int right)
{
    // Unchanged levels return here with no repaint and no LevelsChanged, so a press on the current
    // level emits nothing.
    if (left == level_[0] && right == level_[1])
        return;
    level_[0] = left;
    level_[1] = right;
    update();
    emit LevelsChanged(left, right);
}

int TVolumePanel::LevelAt(int channel, int y) const
{
    // Whole steps from the track's top: y 40 gives (40 - 10) / 3 = 10. Points above the top or
    // past level 15 clamp to 0 or 15.
    return std::clamp((y - Track(channel).top()) / kStep, 0, kLevels - 1);
}

void TVolumePanel::SetChannel(int channel, int level, bool follow)
{
    // Without follow, the other channel keeps its stored level.
    if (follow)
        SetLevels(level, level);
    else
        SetLevels(channel == 0 ? level : level_[0], channel == 1 ? level : level_[1]);
}

void TVolumePanel::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // The knob test comes first for each channel, so a left press on a knob starts a drag instead
    // of jumping. A right press on a knob fails that test and sets the level through the track
    // test below.
    for (int channel = 0; channel < 2; ++channel) {
        if (Knob(channel).contains(at) && event->button() == Qt::LeftButton) {
            dragging_ = channel;
            // Fixed at the press: with Shift held, only this channel moves for the whole drag.
            follow_ = !shift;
            return;
        }
        if (!Track(channel).contains(at))
            continue;
        if (event->button() == Qt::LeftButton)
            SetChannel(channel, LevelAt(channel, at.y()), !shift);
        else if (event->button() == Qt::RightButton)
            SetChannel(channel, LevelAt(channel, at.y()), false);
        // One channel per press; the tracks do not overlap (x 8-27 and 36-55).
        return;
    }
}

void TVolumePanel::mouseMoveEvent(QMouseEvent* event)
{
    // Moves outside a drag are ignored.
    if (dragging_ >= 0)
        SetChannel(dragging_, LevelAt(dragging_, event->position().toPoint().y()), follow_);
}

void TVolumePanel::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = -1;
}

void TVolumePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    for (int channel = 0; channel < 2; ++channel) {
        const QRect track = Track(channel);
        // A 4-pixel groove centred in the track, with the knob painted over it.
        p.fillRect(track.center().x() - 2, track.top(), 4, track.height(), pal.color(QPalette::Dark));
        p.fillRect(Knob(channel), pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Shadow));
        p.drawRect(Knob(channel).adjusted(0, 0, -1, -1));
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(QRect(track.left(), track.bottom() + 2, track.width(), 14), Qt::AlignCenter,
                   channel == 0 ? QStringLiteral("L") : QStringLiteral("R"));
    }
}

} // namespace vantrel
