// Standard controls: labels, edits, buttons (and, further on, memos, combo boxes, check
// boxes, radio buttons and group boxes).
#pragma once

#include "platform/widgets/Controls.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

// A text that cannot take the focus; it may name the control that its accelerator focuses.
class TCustomLabel : public TControl {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(qm::TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(qm::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(qm::TTextLayout Layout READ Layout WRITE SetLayout)
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
  Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
  Q_PROPERTY(qm::TWinControl* FocusControl READ FocusControl WRITE SetFocusControl)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(qm::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)

 public:
  TCustomLabel(TComponent* owner, TWinControl* parent);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value) { transparent_ = value; }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* control) { focusControl_ = control; }
  // Sizes the label to its text when AutoSize is on.
  void AdjustBounds();
  // The caption as shown: "&&" is one "&", a single "&" marks the accelerator and is hidden.
  static QString DisplayText(const QString& caption);

 protected:
  void TextChanged() override;
  void FontChanged() override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ApplyAlignment();
  QLabel* label_;
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool autoSize_ = true;
  bool transparent_ = false;
  bool wordWrap_ = false;
  QPointer<TWinControl> focusControl_;
};

class TLabel : public TCustomLabel {
  Q_OBJECT

 public:
  TLabel(TComponent* owner, TWinControl* parent) : TCustomLabel(owner, parent) {}
};

// A single-line edit.
class TCustomEdit : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(QString Text READ GetText WRITE SetText)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(qm::TEditCharCase CharCase READ CharCase WRITE SetCharCase)
  Q_PROPERTY(bool AutoSelect READ AutoSelect WRITE SetAutoSelect)
  Q_PROPERTY(QString ImeName READ ImeName WRITE SetImeName)
  Q_PROPERTY(qm::TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(qm::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)

 public:
  TCustomEdit(TComponent* owner, TWinControl* parent);

  QString GetText() const override;
  void SetText(const QString& text) override;
  int MaxLength() const;
  void SetMaxLength(int value);
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase value);
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool value) { autoSelect_ = value; }
  QString ImeName() const { return imeName_; }
  void SetImeName(const QString& value) { imeName_ = value; }
  int SelStart() const;
  void SetSelStart(int value);
  int SelLength() const;
  void SetSelLength(int value);
  void SelectAll();
  void Clear() { SetText(QString()); }

  TNotifyEvent OnChange() const { return onChange_; }
  void SetOnChange(const TNotifyEvent& handler) { onChange_ = handler; }

  QLineEdit* LineEdit() const { return edit_; }

 protected:
  // Runs OnChange; called whenever the text changes, by the user or by the program.
  virtual void Change();
  void DoEnter() override;

 private:
  QLineEdit* edit_;
  TEditCharCase charCase_ = ecNormal;
  bool autoSelect_ = true;
  QString imeName_;
  TNotifyEvent onChange_;
};

class TEdit : public TCustomEdit {
  Q_OBJECT

 public:
  TEdit(TComponent* owner, TWinControl* parent) : TCustomEdit(owner, parent) {}
};

// A push button; its modal result, when set, becomes the form's on a click.
class TButton : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
  Q_PROPERTY(bool Default READ Default WRITE SetDefault)
  Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)

 public:
  TButton(TComponent* owner, TWinControl* parent);

  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }
  bool Default() const { return default_; }
  void SetDefault(bool value) { default_ = value; }
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult value) { modalResult_ = value; }
  void Click() override;

  QPushButton* PushButton() const { return button_; }

 protected:
  void TextChanged() override;

 private:
  QPushButton* button_;
  bool cancel_ = false;
  bool default_ = false;
  TModalResult modalResult_ = mrNone;
};

}  // namespace qm
