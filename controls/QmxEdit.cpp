/*
 * Implements three labelled edits stacked by inheritance: a plain edit that owns a caption label,
 * a data-aware edit that shows and writes back a field of a client data set, and a data-aware edit
 * with a lookup button. Changes of geometry, parent, enabled state and visibility all end in two
 * virtual hooks, PlaceParts and FollowEdit, which the button edit extends so its button tracks the
 * edit too. The parts are held in QPointer, so each hook checks for a freed part first.
 */
#include "controls/QmxEdit.h"

#if QM_FRAMEWORK_GENERATION >= 2

#include "controls/F2Button.h"
#include "platform/widgets/Dialogs.h"

namespace qm {

// ------------------------------------------------------------------------------------ TQmEdit

TQmEdit::TQmEdit(TComponent* owner, TWinControl* parent)
    : TEdit(owner, parent), label_(new TLabel(this, parent)) {
  label_->SetName(QStringLiteral("EditLabel"));
  label_->SetFocusControl(this);
  // Placed once here so the label starts beside the edit before any move or resize arrives.
  PlaceParts();
}

QString TQmEdit::Caption() const { return label_ ? label_->Caption() : QString(); }

void TQmEdit::SetCaption(const QString& caption) {
  if (!label_) return;
  label_->SetCaption(caption);
  // PlaceParts reads the label's width and height, so the label is placed again after its text
  // changes.
  PlaceParts();
}

void TQmEdit::SetLabelPosition(TLabelPosition value) {
  labelPosition_ = value;
  PlaceParts();
}

void TQmEdit::SetLabelSpacing(int value) {
  // A negative spacing leaves the previous spacing and position untouched.
  if (value < 0) return;
  labelSpacing_ = value;
  PlaceParts();
}

// The position comes from the edit's geometry in its parent, which the label shares through
// FollowEdit. For example, with the edit at (100,50) sized 120x24, a label of 40x16 and a gap of
// 4, lpLeft puts the label at (56,54) and lpAbove at (100,30).
void TQmEdit::PlaceParts() {
  if (!label_) return;
  const QRect e = geometry();
  const int w = label_->Width(), h = label_->Height(), gap = labelSpacing_;
  const int besideTop = e.top() + (e.height() - h) / 2;
  QPoint at;
  switch (labelPosition_) {
    case lpAbove: at = {e.left(), e.top() - h - gap}; break;
    case lpBelow: at = {e.left(), e.top() + e.height() + gap}; break;
    case lpLeft: at = {e.left() - w - gap, besideTop}; break;
    case lpRight: at = {e.left() + e.width() + gap, besideTop}; break;
  }
  label_->SetBounds(at.x(), at.y(), w, h);
}

void TQmEdit::FollowEdit(TControl* part) {
  if (!part) return;
  // The part is reparented only when its parent differs.
  if (part->Parent() != Parent()) part->SetParent(Parent());
  part->SetEnabled(Enabled());
  part->SetVisible(Visible());
}

void TQmEdit::FollowEdit() { FollowEdit(label_); }

void TQmEdit::SetBounds(int left, int top, int width, int height) {
  TEdit::SetBounds(left, top, width, height);
  PlaceParts();
}

void TQmEdit::SetParent(TWinControl* parent) {
  // The label follows the new parent first, so PlaceParts then works in that parent's coordinates.
  TEdit::SetParent(parent);
  FollowEdit();
  PlaceParts();
}

void TQmEdit::SetEnabled(bool value) {
  TEdit::SetEnabled(value);
  FollowEdit();
}

void TQmEdit::SetVisible(bool value) {
  TEdit::SetVisible(value);
  FollowEdit();
}

// Moves and resizes made through Qt events rather than SetBounds also carry the label along.
void TQmEdit::moveEvent(QMoveEvent* event) {
  TEdit::moveEvent(event);
  PlaceParts();
}

void TQmEdit::resizeEvent(QResizeEvent* event) {
  TEdit::resizeEvent(event);
  PlaceParts();
}

// ---------------------------------------------------------------------------------- TQmDBEdit

TQmDBEdit::TQmDBEdit(TComponent* owner, TWinControl* parent) : TQmEdit(owner, parent) {}

void TQmDBEdit::SetDataSource(TDataSource* source) {
  dataSource_ = source;
  DataChange();
}

void TQmDBEdit::SetDataField(const QString& field) {
  dataField_ = field;
  DataChange();
}

TField* TQmDBEdit::Field() const {
  // Null when there is no source, no data set, an empty field name or no field of that name.
  TClientDataSet* set = dataSource_ ? dataSource_->DataSet() : nullptr;
  return set && !dataField_.isEmpty() ? set->FindField(dataField_) : nullptr;
}

void TQmDBEdit::DataChange() {
  TField* field = Field();
  // The data set is taken as the field's Qt parent.
  auto* set = field ? static_cast<TClientDataSet*>(field->parent()) : nullptr;
  SetText(set && set->Active() && !set->Eof() ? field->Text() : QString());
}

void TQmDBEdit::DoExit() {
  TField* field = Field();
  auto* set = field ? static_cast<TClientDataSet*>(field->parent()) : nullptr;
  // Nothing is written when the text is unchanged, so merely leaving the edit does not put the set
  // into edit mode.
  if (set && set->Active() && !set->Eof() && field->Text() != GetText()) {
    try {
      // Edit mode is entered only when needed. An exception from Edit or SetText is shown as an
      // error dialog, and the exit still goes on.
      if (!set->Editing()) set->Edit();
      field->SetText(GetText());
    } catch (const std::exception& error) {
      MessageDlg(QString::fromUtf8(error.what()), mtError, mbOK);
    }
  }
  TQmEdit::DoExit();
}

// ------------------------------------------------------------------------------- TQmBtnDBEdit

TQmBtnDBEdit::TQmBtnDBEdit(TComponent* owner, TWinControl* parent)
    : TQmDBEdit(owner, parent), button_(new TGSpeedButton(this, parent)) {
  button_->SetName(QStringLiteral("F2Button"));
  button_->SetFlat(true);
  button_->SetGlyphIndex(glyphIndex_);
  // The button is owned by this edit, so the captured this outlives it.
  button_->SetOnClick(TNotifyEvent::Of([this](QObject*) { ButtonClick(); }));
  PlaceParts();
}

void TQmBtnDBEdit::SetButtonSpacing(int value) {
  buttonSpacing_ = value;
  PlaceParts();
}

QString TQmBtnDBEdit::ButtonHint() const { return button_ ? button_->Hint() : QString(); }

void TQmBtnDBEdit::SetButtonHint(const QString& hint) {
  if (button_) button_->SetHint(hint);
}

void TQmBtnDBEdit::SetGlyphIndex(int index) {
  glyphIndex_ = index;
  if (button_) button_->SetGlyphIndex(index);
}

void TQmBtnDBEdit::PlaceParts() {
  TQmDBEdit::PlaceParts();
  // The button is a square as tall as the edit, right of it by the spacing and top-aligned. An
  // edit at left 10, width 100 and height 24 with spacing 2 gets its button at x 112, sized 24x24.
  if (button_) button_->SetBounds(Left() + Width() + buttonSpacing_, Top(), Height(), Height());
}

void TQmBtnDBEdit::FollowEdit() {
  TQmDBEdit::FollowEdit();
  FollowEdit(button_);
}

void TQmBtnDBEdit::ButtonClick() {
  if (onDialog_.Assigned()) {
    onDialog_(this);
    return;
  }
  if (CanFocus()) SetFocus();
  // The lookup is asked only if the focus really arrived; a hidden or disabled edit asks nothing.
  if (Focused()) RequestLookup(this);
}

}  // namespace qm

#endif
