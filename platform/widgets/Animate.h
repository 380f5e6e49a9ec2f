// TAnimate: a small animation control. Of the system's common animations it plays the one a
// busy program shows while it looks for something ("find file": a magnifying glass passing
// over a sheet of paper), drawn frame by frame on a timer while Active.
#pragma once

#include "platform/widgets/Controls.h"

#include <QTimer>

#include <algorithm>

namespace qm {

enum TCommonAVI { aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles,
                  aviCopyFile, aviRecycleFile, aviEmptyRecycle, aviDeleteFile };

class TAnimate : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(bool Active READ Active WRITE SetActive)
  Q_PROPERTY(int CommonAVI READ CommonAVI WRITE SetCommonAVI)
  Q_PROPERTY(int StartFrame READ StartFrame WRITE SetStartFrame)
  Q_PROPERTY(int StopFrame READ StopFrame WRITE SetStopFrame)

 public:
  static constexpr int kFrameCount = 8;
  static constexpr int kFrameMs = 100;

  TAnimate(TComponent* owner, TWinControl* parent);

  bool Active() const { return timer_.isActive(); }
  // Starts at StartFrame and runs to StopFrame, again and again; stopping keeps the frame.
  void SetActive(bool value);
  int CommonAVI() const { return avi_; }
  void SetCommonAVI(int value);
  int StartFrame() const { return startFrame_; }
  void SetStartFrame(int value) { startFrame_ = std::clamp(value, 1, kFrameCount); }
  int StopFrame() const { return stopFrame_; }
  void SetStopFrame(int value) { stopFrame_ = std::clamp(value, 1, kFrameCount); }
  // The frame shown now, from 1.
  int Frame() const { return frame_; }
  // Shows the next frame, as the timer does.
  void Step();
  // The picture of a frame of the find-file animation.
  static QImage FrameImage(int frame, const QSize& size);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer timer_;
  int avi_ = aviNone;
  int startFrame_ = 1;
  int stopFrame_ = kFrameCount;
  int frame_ = 1;
};

}  // namespace qm
