/*
 * Keeps a label attached to one control. Each setter stores its value and calls Realign. Realign
 * first refreshes the caption from the control's data field, then, when AutoAlign is on, moves the
 * label beside the control. The caption comes from the control's DataSource, DataSet and DataField
 * properties, read by name, and is asked of the data set through its DisplayLabelOf method.
 */
#include "controls/DBLabel.h"

#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Properties.h"

namespace qm {

TDBLabel::TDBLabel(TComponent* owner, TWinControl* parent) : TLabel(owner, parent) {
  SetCaption(QStringLiteral("挂靠标签"));
}

void TDBLabel::SetFocusControl(TWinControl* control) {
  if (control == FocusControl()) return;
  // The search covers only the components owned by the parent. On refusal the label keeps its
  // current control and nothing is realigned.
  if (control && Parent()) {
    for (TComponent* c : Parent()->OwnedComponents()) {
      auto* other = qobject_cast<TDBLabel*>(c->Object());
      if (other && other != this && other->FocusControl() == control) {
        MessageDlg(QStringLiteral("不能同时有两个 DBLabel 指到同一个 Control."), mtError, mbOK);
        return;
      }
    }
  }
  TLabel::SetFocusControl(control);
  Realign();
}

void TDBLabel::SetAutoAlign(bool value) {
  autoAlign_ = value;
  Realign();
}

void TDBLabel::SetAutoCaption(bool value) {
  autoCaption_ = value;
  Realign();
}

void TDBLabel::SetPos(TPos value) {
  if (value == pos_) return;
  pos_ = value;
  Realign();
}

void TDBLabel::SetGap(int value) {
  // E.g. 300 becomes 255 and -3 becomes 0; an unchanged gap skips the realignment.
  value = std::clamp(value, 0, 255);
  if (value == gap_) return;
  gap_ = value;
  Realign();
}

// The display label of the control's data field, when the control is data-aware.
void TDBLabel::CaptionFromData() {
  TWinControl* control = FocusControl();
  if (!autoCaption_ || !control) return;
  QObject* source = GetObjectPropByName(control, QStringLiteral("DataSource"));
  QObject* dataSet = GetObjectPropByName(source, QStringLiteral("DataSet"));
  const QString field = GetStrPropByName(control, QStringLiteral("DataField"));
  if (!dataSet || field.isEmpty()) return;
  QString label;
  // The caption stays as it is when the data set has no DisplayLabelOf method or that method
  // returns an empty label.
  const bool found = QMetaObject::invokeMethod(dataSet, "DisplayLabelOf", Qt::DirectConnection,
                                               Q_RETURN_ARG(QString, label), Q_ARG(QString, field));
  if (found && !label.isEmpty()) SetCaption(label);
}

void TDBLabel::Realign() {
  TWinControl* c = FocusControl();
  if (!c) return;
  CaptionFromData();
  if (!autoAlign_) return;
  // Side positions centre the label vertically on the control: control top 100, control height 21
  // and label height 13 give 100 + 10 - 6 = 104. Equal heights share the top.
  const int sideTop = c->Height() == Height()
                          ? c->Top()
                          : std::max(0, c->Top() + c->Height() / 2 - Height() / 2);
  int left = c->Left(), top = c->Top();
  switch (pos_) {
    // Top and bottom positions keep the control's left edge. Every coordinate is clamped at 0, so
    // psLeft with control left 30, label width 60 and gap 4 gives 0 rather than -34.
    case psTop: top = std::max(0, c->Top() - Height() - gap_); break;
    case psBottom: top = std::max(0, c->Top() + c->Height() + gap_); break;
    case psLeft:
      top = sideTop;
      left = std::max(0, c->Left() - Width() - gap_);
      break;
    case psRight:
      top = sideTop;
      left = std::max(0, c->Left() + c->Width() + gap_);
      break;
  }
  SetBounds(left, top, Width(), Height());
}

}  // namespace qm
