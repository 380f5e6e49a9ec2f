// Standard controls: labels, edits, memos, combo boxes, buttons, check boxes, radio buttons
// and group boxes.
#pragma once

#include "platform/widgets/Classes.h"
#include "platform/widgets/Controls.h"

#include <QPalette>
#include <QPoint>

#include <algorithm>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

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
  // For edits inside another widget (a spin box): `face` fills the control, `edit` holds the text.
  TCustomEdit(TComponent* owner, TWinControl* parent, QWidget* face, QLineEdit* edit);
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
  // For buttons that paint their own face (a bit button).
  TButton(TComponent* owner, TWinControl* parent, QPushButton* face);
  void TextChanged() override;

 private:
  QPushButton* button_;
  bool cancel_ = false;
  bool default_ = false;
  TModalResult modalResult_ = mrNone;
};

// A multi-line edit. Lines and the shown text follow each other both ways.
class TCustomMemo : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(qm::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(QString ImeName READ ImeName WRITE SetImeName)
  Q_PROPERTY(qm::TStrings* Lines READ Lines WRITE SetLines)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(qm::TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
  Q_PROPERTY(bool WantReturns READ WantReturns WRITE SetWantReturns)
  Q_PROPERTY(bool WantTabs READ WantTabs WRITE SetWantTabs)
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
  Q_PROPERTY(qm::TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(qm::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)

 public:
  TCustomMemo(TComponent* owner, TWinControl* parent);

  TStrings* Lines() const { return lines_; }
  void SetLines(TStrings* lines);
  // The whole text, lines separated by CR LF.
  QString GetText() const override;
  void SetText(const QString& text) override;
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool value) { wantReturns_ = value; }
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool value);
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  // 0: no limit.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int value) { maxLength_ = std::max(0, value); }
  QString ImeName() const { return imeName_; }
  void SetImeName(const QString& value) { imeName_ = value; }
  // Caret position: x the column, y the zero-based line.
  QPoint CaretPos() const;
  void SetCaretPos(const QPoint& position);
  void Clear() { SetText(QString()); }
  bool WantsKey(int key, TShiftState shift) const override;

  TNotifyEvent OnChange() const { return onChange_; }
  void SetOnChange(const TNotifyEvent& handler) { onChange_ = handler; }

  QPlainTextEdit* PlainTextEdit() const { return edit_; }

 protected:
  // Runs OnChange; called whenever the text changes, by the user or by the program.
  virtual void Change();
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowLines();
  void FaceChanged();
  void ApplyScrollBars();
  QPlainTextEdit* edit_;
  TStrings* lines_;
  TAlignment alignment_ = taLeftJustify;
  TScrollStyle scrollBars_ = ssNone;
  bool wordWrap_ = true;
  bool wantReturns_ = true;
  bool wantTabs_ = false;
  int maxLength_ = 0;
  QString imeName_;
  QString lastText_;
  bool syncing_ = false;
  bool settingText_ = false;
  bool reverting_ = false;
  TNotifyEvent onChange_;
};

class TMemo : public TCustomMemo {
  Q_OBJECT

 public:
  TMemo(TComponent* owner, TWinControl* parent) : TCustomMemo(owner, parent) {}
};

// A combo box: an edit or a fixed choice with a drop-down list of Items. The selection
// (ItemIndex) follows the library's rules: a new whole list clears it, adding lines keeps it,
// the user's typing selects the item whose text it matches. Style csDropDown and csSimple are
// editable; csDropDownList and the owner-drawn styles are fixed choices whose Text is the
// selected item's text.
class TCustomComboBox : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TComboBoxStyle Style READ Style WRITE SetStyle)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(int DropDownCount READ DropDownCount WRITE SetDropDownCount)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(QString ImeName READ ImeName WRITE SetImeName)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
  Q_PROPERTY(QString Text READ GetText WRITE SetText)
  Q_PROPERTY(qm::TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(qm::TNotifyEvent OnDropDown READ OnDropDown WRITE SetOnDropDown)
  Q_PROPERTY(qm::TStrings* Items READ Items WRITE SetItems)

 public:
  TCustomComboBox(TComponent* owner, TWinControl* parent);

  TStrings* Items() const { return items_; }
  void SetItems(TStrings* items);
  // Selected item, -1 for none; a value out of range selects none.
  int ItemIndex() const;
  void SetItemIndex(int index);
  QString GetText() const override;
  // Editable styles show the text and select the item it matches; the others select the
  // item with that text (none when there is none).
  void SetText(const QString& text) override;
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  bool Editable() const { return style_ == csDropDown || style_ == csSimple; }
  int DropDownCount() const;
  void SetDropDownCount(int value);
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int value);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  QString ImeName() const { return imeName_; }
  void SetImeName(const QString& value) { imeName_ = value; }
  void Clear();

  TNotifyEvent OnChange() const { return onChange_; }
  void SetOnChange(const TNotifyEvent& handler) { onChange_ = handler; }
  TNotifyEvent OnDropDown() const { return onDropDown_; }
  void SetOnDropDown(const TNotifyEvent& handler) { onDropDown_ = handler; }

  QComboBox* ComboBox() const;

 protected:
  // OnChange: the user typed or chose an item.
  virtual void Change();
  // OnDropDown: the list is about to open.
  virtual void DropDown();

 private:
  void ItemsChanged(TStrings::Change change, int index);
  int ItemInserted(int index);
  void RebuildFace();
  int SortedPosition(const QString& text) const;
  void SortItems();
  void SelectFace(int index);
  void UserEdited(const QString& text);
  void UserSelected(int index);
  void ConnectEditor();
  void RealizeEditor() const;
  QComboBox* combo_;
  // The editable styles' editor is still to be made, in this palette.
  mutable bool editorPending_ = true;
  QPalette editorPalette_;
  TStrings* items_;
  TComboBoxStyle style_ = csDropDown;
  int maxLength_ = 0;
  bool sorted_ = false;
  bool sortingItems_ = false;
  QString imeName_;
  TNotifyEvent onChange_;
  TNotifyEvent onDropDown_;
};

class TComboBox : public TCustomComboBox {
  Q_OBJECT

 public:
  TComboBox(TComponent* owner, TWinControl* parent) : TCustomComboBox(owner, parent) {}
};

// A check box. Every change of State runs OnClick, by the user or by the program.
class TCustomCheckBox : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(qm::TCheckBoxState State READ State WRITE SetState)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)

 public:
  TCustomCheckBox(TComponent* owner, TWinControl* parent);

  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState state);
  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool value) { allowGrayed_ = value; }
  // taRightJustify: box left, caption right of it; taLeftJustify: the other way round.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  // The user's click: unchecked -> grayed (when allowed) or checked -> unchecked;
  // grayed -> checked.
  virtual void Toggle();

  QCheckBox* CheckBox() const { return box_; }

 protected:
  void TextChanged() override;

 private:
  QCheckBox* box_;
  TCheckBoxState state_ = cbUnchecked;
  bool allowGrayed_ = false;
  TAlignment alignment_ = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
  Q_OBJECT

 public:
  TCheckBox(TComponent* owner, TWinControl* parent) : TCustomCheckBox(owner, parent) {}
};

// A radio button. Checking it unchecks the other radio buttons of its parent and runs
// OnClick; it is a tab stop only while checked.
class TRadioButton : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)

 public:
  TRadioButton(TComponent* owner, TWinControl* parent);

  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);

  QRadioButton* RadioButton() const { return button_; }

 protected:
  void TextChanged() override;

 private:
  QRadioButton* button_;
  bool checked_ = false;
  TAlignment alignment_ = taRightJustify;
};

// A container with a captioned frame; the frame lies under the controls placed in it.
class TCustomGroupBox : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(qm::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)

 public:
  TCustomGroupBox(TComponent* owner, TWinControl* parent);
  QGroupBox* GroupBox() const { return box_; }

 protected:
  void TextChanged() override;

 private:
  QGroupBox* box_;
};

class TGroupBox : public TCustomGroupBox {
  Q_OBJECT

 public:
  TGroupBox(TComponent* owner, TWinControl* parent) : TCustomGroupBox(owner, parent) {}
};

}  // namespace qm
