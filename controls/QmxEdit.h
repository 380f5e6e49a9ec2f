// Labelled edits: TQmEdit (plain), TQmDBEdit (data-aware) and TQmBtnDBEdit (data-aware, with a
// lookup button). Each carries its own caption label ("EditLabel") that stays beside it.
#pragma once

#if QM_FRAMEWORK_GENERATION >= 2

#include "controls/GSpdBtn.h"
#include "platform/widgets/DBClient.h"
#include "platform/widgets/StdCtrls.h"

#include <QPointer>

namespace qm {

class TQmEdit : public TEdit {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(qm::TLabel* EditLabel READ EditLabel)
  Q_PROPERTY(TLabelPosition LabelPosition READ LabelPosition WRITE SetLabelPosition)
  Q_PROPERTY(int LabelSpacing READ LabelSpacing WRITE SetLabelSpacing)

 public:
  enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };
  Q_ENUM(TLabelPosition)

  TQmEdit(TComponent* owner, TWinControl* parent);

  // The caption label, or null once it was freed.
  TLabel* EditLabel() const { return label_; }
  // The label's text (the edit's own text is Text).
  QString Caption() const;
  void SetCaption(const QString& caption);
  TLabelPosition LabelPosition() const { return labelPosition_; }
  void SetLabelPosition(TLabelPosition value);
  int LabelSpacing() const { return labelSpacing_; }
  // Negative values are ignored.
  void SetLabelSpacing(int value);

  // The label (and a lookup button) follow the edit's place, parent, enabled state and
  // visibility.
  void SetBounds(int left, int top, int width, int height) override;
  void SetParent(TWinControl* parent) override;
  void SetEnabled(bool value) override;
  void SetVisible(bool value) override;

 protected:
  // Puts the edit's parts beside it.
  virtual void PlaceParts();
  // Gives the parts the edit's parent, enabled state and visibility.
  virtual void FollowEdit();
  void FollowEdit(TControl* part);
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<TLabel> label_;
  TLabelPosition labelPosition_ = lpLeft;
  int labelSpacing_ = 4;
};

// A labelled edit showing a field of the data set behind its DataSource; what the user typed
// goes back to the field when the edit is left.
class TQmDBEdit : public TQmEdit {
  Q_OBJECT
  Q_PROPERTY(qm::TDataSource* DataSource READ DataSource WRITE SetDataSource)
  Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)

 public:
  TQmDBEdit(TComponent* owner, TWinControl* parent);

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  QString DataField() const { return dataField_; }
  void SetDataField(const QString& field);
  // The field of the current record, or null without one.
  TField* Field() const;
  // Shows the field's text of the current record.
  void DataChange();

 protected:
  void DoExit() override;

 private:
  QPointer<TDataSource> dataSource_;
  QString dataField_;
};

// A data-aware labelled edit with a lookup button ("F2Button") on its right.
class TQmBtnDBEdit : public TQmDBEdit {
  Q_OBJECT
  Q_PROPERTY(int ButtonSpacing READ ButtonSpacing WRITE SetButtonSpacing)
  Q_PROPERTY(QString ButtonHint READ ButtonHint WRITE SetButtonHint)
  Q_PROPERTY(int GlyphIndex READ GlyphIndex WRITE SetGlyphIndex)
  Q_PROPERTY(qm::TNotifyEvent OnDialog READ OnDialog WRITE SetOnDialog)

 public:
  TQmBtnDBEdit(TComponent* owner, TWinControl* parent);

  // The lookup button, or null once it was freed.
  TGSpeedButton* Button() const { return button_; }
  int ButtonSpacing() const { return buttonSpacing_; }
  void SetButtonSpacing(int value);
  QString ButtonHint() const;
  void SetButtonHint(const QString& hint);
  int GlyphIndex() const { return glyphIndex_; }
  // Loads image n of the image library into the button.
  void SetGlyphIndex(int index);
  TNotifyEvent OnDialog() const { return onDialog_; }
  void SetOnDialog(const TNotifyEvent& handler) { onDialog_ = handler; }

  // The button's click: OnDialog when assigned; otherwise the edit takes the focus and asks
  // its form for the lookup, as F2 does.
  void ButtonClick();

 protected:
  void PlaceParts() override;
  using TQmDBEdit::FollowEdit;
  void FollowEdit() override;

 private:
  QPointer<TGSpeedButton> button_;
  int buttonSpacing_ = 2;
  int glyphIndex_ = 8;
  TNotifyEvent onDialog_;
};

}  // namespace qm

#endif
