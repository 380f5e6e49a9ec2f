// TDBLabel: a label attached to another control ("挂靠标签"). It places itself beside that
// control and can take its caption from the control's data field.
#pragma once

#include "platform/widgets/StdCtrls.h"

namespace qm {

class TDBLabel : public TLabel {
  Q_OBJECT
  Q_PROPERTY(qm::TWinControl* FocusControl READ FocusControl WRITE SetFocusControl)
  Q_PROPERTY(bool AutoAlign READ AutoAlign WRITE SetAutoAlign)
  Q_PROPERTY(bool AutoCaption READ AutoCaption WRITE SetAutoCaption)
  Q_PROPERTY(TPos Pos READ Pos WRITE SetPos)
  Q_PROPERTY(int Gap READ Gap WRITE SetGap)

 public:
  enum TPos { psTop, psLeft, psRight, psBottom };
  Q_ENUM(TPos)

  TDBLabel(TComponent* owner, TWinControl* parent);

  // Attaches the label; a control that another TDBLabel of the same parent is attached to is
  // refused with an error box.
  void SetFocusControl(TWinControl* control);
  TWinControl* FocusControl() const { return TLabel::FocusControl(); }
  bool AutoAlign() const { return autoAlign_; }
  void SetAutoAlign(bool value);
  bool AutoCaption() const { return autoCaption_; }
  void SetAutoCaption(bool value);
  TPos Pos() const { return pos_; }
  void SetPos(TPos value);
  int Gap() const { return gap_; }
  void SetGap(int value);

  // Takes the caption from the data field (when AutoCaption) and places the label beside its
  // control (when AutoAlign).
  void Realign();

 private:
  void CaptionFromData();
  bool autoAlign_ = true;
  bool autoCaption_ = true;
  TPos pos_ = psLeft;
  int gap_ = 4;
};

}  // namespace qm
