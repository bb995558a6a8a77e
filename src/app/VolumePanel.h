// The two volume sliders beside the display panel: a knob per channel on a track of 16
// steps (0 loudest, at the top). Dragging a knob moves the other channel with it unless
// Shift was held at the press; a right click on a track sets that channel alone.
#pragma once

#include <QWidget>

namespace vantrel {

class TVolumePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStep = 3, kLevels = 16;

    explicit TVolumePanel(QWidget* parent = nullptr);

    // Stores the levels and moves the knobs; LevelsChanged follows when they differ.
    void SetLevels(int left, int right);
    int Level(int channel) const { return level_[channel]; }
    // Channel 0 left, 1 right, in the panel's coordinates.
    QRect Track(int channel) const;
    QRect Knob(int channel) const;
    QSize sizeHint() const override { return {65, 79}; }

signals:
    void LevelsChanged(int left, int right);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int LevelAt(int channel, int y) const;
    void SetChannel(int channel, int level, bool follow);

    int level_[2] = {0, 0};
    int dragging_ = -1; // the channel whose knob is dragged
    bool follow_ = true;
};

} // namespace vantrel
