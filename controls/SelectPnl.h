// TSelectPanel: one selection condition of a job form, a captioned group box that offers a
// range (begin and final value, each with its lookup button), a list of chosen values (filled
// by lookups, thinned out by delete and clear), or the user's own choice between the two. Its
// logic (exit check, dates, rows, saved value) is SelectPanelModel.h; this is the control.
#pragma once

#include "controls/BtChkBox.h"
#include "controls/SelectPanelModel.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/StdCtrls.h"

namespace qm {

class TF2Button;
class TGSpeedButton;
class TPanel;

// A masked edit whose change notification can be held back while its mask is replaced.
class TKivMaskEdit : public TMaskEdit {
  Q_OBJECT

 public:
  TKivMaskEdit(TComponent* owner, TWinControl* parent) : TMaskEdit(owner, parent) {}
  bool Suppressed = false;

 protected:
  void Change() override;
};

// The panel's list: report style, with the rows kept as the panel's model says.
class TKivListView : public TListView {
  Q_OBJECT
  Q_PROPERTY(bool ColumnsAutoSize READ ColumnsAutoSize WRITE SetColumnsAutoSize)

 public:
  TKivListView(TComponent* owner, TWinControl* parent);
  bool ColumnsAutoSize() const { return autoSize_; }
  void SetColumnsAutoSize(bool value) { autoSize_ = value; }
  // The rows and column captions as they are shown, and back.
  TPanelRows Rows() const;
  void SetRows(const TPanelRows& rows);
  // Adds a row from texts (caption first); false for none.
  bool AddRow(const QStringList& texts);
  // Adds several rows with one rebuild of the list; false when none was added.
  bool AddRows(const std::vector<QStringList>& rows);
  TCheckDuplicate Duplicates = cd_None;
  int SortColumn = -1;  // -1: not sorted
  bool Ascending = true;

 private:
  void AutoSizeColumns();
  bool autoSize_ = true;
};

// The type check box: a glyph check box with nothing added.
class TKivCheckBox : public TBitCheckBox {
  Q_OBJECT

 public:
  TKivCheckBox(TComponent* owner, TWinControl* parent) : TBitCheckBox(owner, parent) {}
};

QM_DECLARE_EVENT(TStyleChangingEvent, QObject*, TSelectStyle, TSelectStyle&, bool&);
QM_DECLARE_EVENT(TStyleChangeEvent, QObject*, TSelectStyle, TSelectStyle);
QM_DECLARE_EVENT(TOpenWinClickEvent, QObject*, QObject*);
QM_DECLARE_EVENT(TDeleteClickEvent, QObject*, bool&);
// A row selected or unselected: the list, the row, its index, whether it is selected now.
QM_DECLARE_EVENT(TListViewSelectItemEvent, QObject*, qm::TListItem*, int, bool);

class TSelectPanel : public TCustomGroupBox {
  Q_OBJECT
  Q_PROPERTY(qm::TSelectPanelTypes::TSelectStyle Style READ Style WRITE SetStyle)
  Q_PROPERTY(bool UserChoice READ UserChoice WRITE SetUserChoice)
  Q_PROPERTY(QString HintWord READ HintWord WRITE SetHintWord)
  Q_PROPERTY(qm::TStrings* BeginWords READ BeginWordsList WRITE SetBeginWordsList)
  Q_PROPERTY(qm::TStrings* FinalWords READ FinalWordsList WRITE SetFinalWordsList)
  Q_PROPERTY(qm::TStrings* ChildHints READ ChildHintsList WRITE SetChildHintsList)
  Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
  Q_PROPERTY(qm::TSelectPanelTypes::TValueType ValueType READ ValueType WRITE SetValueType)
  Q_PROPERTY(qm::TSelectPanelTypes::TDateType DateType READ DateType WRITE SetDateType)
  Q_PROPERTY(QString DateSign READ DateSign WRITE SetDateSign)
  Q_PROPERTY(bool AutoChangeDateSite READ AutoChangeDateSite WRITE SetAutoChangeDateSite)
  Q_PROPERTY(QString Discard READ Discard WRITE SetDiscard)
  Q_PROPERTY(bool UseDiscard READ UseDiscard WRITE SetUseDiscard)
  Q_PROPERTY(bool CanOpenWin READ CanOpenWin WRITE SetCanOpenWin)
  Q_PROPERTY(int GlyphIndex READ GlyphIndex WRITE SetGlyphIndex)
  Q_PROPERTY(bool UseVertical READ UseVertical WRITE SetUseVertical)
  Q_PROPERTY(int OtherWidth READ OtherWidth WRITE SetOtherWidth)
  Q_PROPERTY(int OtherHeight READ OtherHeight WRITE SetOtherHeight)
  Q_PROPERTY(qm::TSelectPanelTypes::TCheckDuplicate CheckDuplicate READ CheckDuplicate WRITE
                 SetCheckDuplicate)
  Q_PROPERTY(bool SortListBox READ SortListBox WRITE SetSortListBox)
  Q_PROPERTY(qm::TListColumns* Columns READ Columns)
  Q_PROPERTY(qm::TStrings* ColumnCaptions READ ColumnCaptions WRITE SetColumnCaptions)
  Q_PROPERTY(bool ShowColumnHeader READ ShowColumnHeader WRITE SetShowColumnHeader)
  Q_PROPERTY(bool ColumnsAutoSize READ ColumnsAutoSize WRITE SetColumnsAutoSize)
  Q_PROPERTY(bool HideSelection READ HideSelection WRITE SetHideSelection)
  Q_PROPERTY(QString Text READ Caption WRITE SetCaption)
  Q_PROPERTY(qm::TNotifyEvent OnExit READ OnExit WRITE SetOnExit)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(qm::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)
  Q_PROPERTY(qm::TMouseEvent OnMouseDown READ OnMouseDown WRITE SetOnMouseDown)
  Q_PROPERTY(qm::TMouseMoveEvent OnMouseMove READ OnMouseMove WRITE SetOnMouseMove)
  Q_PROPERTY(qm::TMouseEvent OnMouseUp READ OnMouseUp WRITE SetOnMouseUp)

 public:
  TSelectPanel(TComponent* owner, TWinControl* parent);
  ~TSelectPanel() override;

  // --- Parts, owned by the panel and found by these names.
  TKivCheckBox* chkType = nullptr;
  TPanel* pnlRange = nullptr;
  TLabel* lblBegin = nullptr;
  TKivMaskEdit* edBegin = nullptr;
  TF2Button* btnBegin = nullptr;
  TLabel* lblFinal = nullptr;
  TKivMaskEdit* edFinal = nullptr;
  TF2Button* btnFinal = nullptr;
  TPanel* pnlList = nullptr;
  TKivListView* ListBox = nullptr;
  TF2Button* btnList = nullptr;
  TGSpeedButton* btnDelete = nullptr;
  TGSpeedButton* btnClear = nullptr;

  TSelectStyle Style() const { return style_; }
  void SetStyle(TSelectStyle style);
  bool UserChoice() const { return userChoice_; }
  void SetUserChoice(bool value);
  QString HintWord() const { return hintWord_; }
  void SetHintWord(const QString& value);
  QStringList BeginWords() const { return beginWords_->Lines(); }
  void SetBeginWords(const QStringList& words);
  QStringList FinalWords() const { return finalWords_->Lines(); }
  void SetFinalWords(const QStringList& words);
  // The word and hint lists as published: assigning copies the given list.
  TStrings* BeginWordsList() const { return beginWords_; }
  void SetBeginWordsList(TStrings* words) { SetBeginWords(words ? words->Lines() : QStringList()); }
  TStrings* FinalWordsList() const { return finalWords_; }
  void SetFinalWordsList(TStrings* words) { SetFinalWords(words ? words->Lines() : QStringList()); }
  TStrings* ChildHintsList() const { return childHints_; }
  void SetChildHintsList(TStrings* hints) { SetChildHints(hints ? hints->Lines() : QStringList()); }
  QString EditMask() const { return editMask_; }
  void SetEditMask(const QString& mask);
  QString EmptyMaskText() const { return emptyMaskText_; }
  TValueType ValueType() const { return rules_.ValueType; }
  void SetValueType(TValueType value) { rules_.ValueType = value; }
  TDateType DateType() const { return rules_.DateType; }
  void SetDateType(TDateType value) { rules_.DateType = value; }
  QString DateSign() const { return rules_.DateSign; }
  void SetDateSign(const QString& value) { rules_.DateSign = value; }
  bool AutoChangeDateSite() const { return rules_.AutoChangeDateSite; }
  void SetAutoChangeDateSite(bool value) { rules_.AutoChangeDateSite = value; }
  QString Discard() const { return rules_.Discard; }
  void SetDiscard(const QString& value) { rules_.Discard = value; }
  bool UseDiscard() const { return rules_.UseDiscard; }
  void SetUseDiscard(bool value) { rules_.UseDiscard = value; }
  bool CanOpenWin() const { return canOpenWin_; }
  void SetCanOpenWin(bool value);
  int GlyphIndex() const { return glyphIndex_; }
  void SetGlyphIndex(int index);
  bool UseVertical() const { return useVertical_; }
  void SetUseVertical(bool value);
  int OtherWidth() const { return otherWidth_; }
  void SetOtherWidth(int value) { otherWidth_ = value; }
  int OtherHeight() const { return otherHeight_; }
  void SetOtherHeight(int value) { otherHeight_ = value; }
  TCheckDuplicate CheckDuplicate() const { return ListBox->Duplicates; }
  void SetCheckDuplicate(TCheckDuplicate value);
  bool SortListBox() const { return ListBox->SortColumn >= 0; }
  void SetSortListBox(bool value);
  bool ShowColumnHeader() const { return ListBox->ShowColumnHeaders(); }
  void SetShowColumnHeader(bool value) { ListBox->SetShowColumnHeaders(value); }
  bool ColumnsAutoSize() const { return ListBox->ColumnsAutoSize(); }
  void SetColumnsAutoSize(bool value) { ListBox->SetColumnsAutoSize(value); }
  bool HideSelection() const { return ListBox->HideSelection(); }
  void SetHideSelection(bool value) { ListBox->SetHideSelection(value); }
  QStringList ChildHints() const { return childHints_->Lines(); }
  TListColumns* Columns() const { return ListBox->Columns(); }
  // Read: the captions of the list's columns now. Write: one column per caption, each as wide
  // as its caption.
  TStrings* ColumnCaptions() const;
  void SetColumnCaptions(TStrings* captions);
  void SetChildHints(const QStringList& hints);

  // Whether the list is in use (the discrete style, or the user's choice of the list).
  bool ListInUse() const;
  // The exit check: trims and reorders a reversed range, then OnExit.
  void ExitCheck();
  void SetFocus() override;
  void SetEnabled(bool value) override;

  TStyleChangingEvent OnStyleChanging;
  TStyleChangeEvent OnStyleChange;
  TNotifyEvent OnTypeClick;
  TOpenWinClickEvent OnOpenWinClick;
  TDeleteClickEvent OnDeleteClick;
  TNotifyEvent OnClearClick;
  TListViewSelectItemEvent OnItemSelect;
  TLVChangeEvent OnItemChange;
  TLVChangingEvent OnItemChanging;
  TNotifyEvent OnExit() const { return onExit_; }
  void SetOnExit(const TNotifyEvent& handler) { onExit_ = handler; }

  // Lays the parts out for the style and size.
  void Arrange();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetVisibility();
  void ArrangeOneRow();
  void ArrangeTwoRows();
  void ArrangeList();
  void Lookup(TWinControl* part);
  // Passes a part's mouse events on to the panel's handlers.
  void ForwardMouse(TControl* part, bool asPanel);
  void DeleteClick();
  void ClearClick();
  void TypeClick();
  int CaptionHeight() const;

  TSelectStyle style_ = sp_Range;
  bool userChoice_ = true;
  QString hintWord_;
  TStrings* beginWords_;
  TStrings* finalWords_;
  QString editMask_;
  QString emptyMaskText_;
  TRangeRules rules_;
  bool canOpenWin_ = true;
  int glyphIndex_ = 8;
  bool useVertical_ = false;
  int otherWidth_ = 200;
  int otherHeight_ = 105;
  TStrings* childHints_;
  TStrings* columnCaptions_;
  void ApplyHints();
  TNotifyEvent onExit_;
  bool arranging_ = false;
  QMetaObject::Connection focusWatch_;
};

}  // namespace qm
