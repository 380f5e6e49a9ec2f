// Panels and splitters.
#pragma once

#include "platform/widgets/Controls.h"

namespace qm {

// A container that paints its own bevels and centred caption.
class TCustomPanel : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
  Q_PROPERTY(qm::TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(qm::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(qm::TBevelCut BevelInner READ BevelInner WRITE SetBevelInner)
  Q_PROPERTY(qm::TBevelCut BevelOuter READ BevelOuter WRITE SetBevelOuter)
  Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
  Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(qm::TNotifyEvent OnResize READ OnResize WRITE SetOnResize)

 public:
  TCustomPanel(TComponent* owner, TWinControl* parent);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut value);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return borderWidth_; }
  // Negative values are stored as 0. This gap sits between the outer and inner bevels.
  void SetBorderWidth(int value);
  TNotifyEvent OnResize() const { return onResize_; }
  // Called after each resize, once the base class has handled it.
  void SetOnResize(const TNotifyEvent& handler) { onResize_ = handler; }

 protected:
  // paintEvent draws the caption, so a text change only needs a repaint.
  void TextChanged() override { update(); }
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Defaults: centred caption, raised outer bevel, no inner bevel, one-pixel bevels and no border
  // gap.
  TAlignment alignment_ = taCenter;
  TBevelCut bevelInner_ = bvNone;
  TBevelCut bevelOuter_ = bvRaised;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  TNotifyEvent onResize_;
};

// Adds no members to TCustomPanel beyond its own meta-object.
class TPanel : public TCustomPanel {
  Q_OBJECT

 public:
  TPanel(TComponent* owner, TWinControl* parent) : TCustomPanel(owner, parent) {}
};

// A bar between aligned controls; dragging it resizes the control before it.
class TSplitter : public TControl {
  Q_OBJECT
  Q_PROPERTY(qm::TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(int MinSize READ MinSize WRITE SetMinSize)
  Q_PROPERTY(qm::TNotifyEvent OnMoved READ OnMoved WRITE SetOnMoved)

 public:
  TSplitter(TComponent* owner, TWinControl* parent);
  int MinSize() const { return minSize_; }
  // Stored without clamping; MoveBy keeps the resized control at least this large.
  void SetMinSize(int value) { minSize_ = value; }
  TNotifyEvent OnMoved() const { return onMoved_; }
  // Fired after MoveBy resizes the neighbour.
  void SetOnMoved(const TNotifyEvent& handler) { onMoved_ = handler; }
  // The control that the splitter resizes: the aligned neighbour on its aligned side.
  TControl* ResizeControl() const;
  // Moves the splitter by `delta` pixels along its axis, resizing its control.
  void MoveBy(int delta);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int minSize_ = 30;
  // True from a left-button press until the next release.
  bool dragging_ = false;
  // Last global x for left and right splitters, or y for top and bottom ones.
  int lastPosition_ = 0;
  TNotifyEvent onMoved_;
};

}  // namespace qm
