// TfrmGeneCondition: the dialog that names a condition scheme before it is saved. It checks
// through the job form whether the user already has a scheme of that name (and asks whether to
// replace it), and lets the user give each date condition of the job form a date rule, so that
// the scheme stores a date computed from the one on the screen (the first day of the next
// month, the Saturday of the week before, ...). The rules live in the job form's DateRules, one
// per date condition in the order of its date-control list; saving the scheme reads them.
#pragma once

#include "framework/QMForm.h"
#include "platform/Variant.h"

#include <optional>

namespace qm {

class TBitBtn;
class TBitCheckBox;
class TComboBox;
class TDBLabel;
class TEdit;
class TGroupBox;
class TLabel;
class TPanel;
class TQmSpinEdit;
class TfrmBaseGene;

class TfrmGeneCondition : public TQMForm {
  Q_OBJECT

 public:
  // The dialog of `jobForm` (its owner) for the date conditions named in `dateControls` (comma
  // separated), of which the last `skipCount` get no rule. Call AfterConstruction (or use
  // CreateForm) before showing it: that builds the rules.
  TfrmGeneCondition(TfrmBaseGene* jobForm, const QString& dateControls, int skipCount);

  // Runs the dialog modally and frees it. The answer is [name as typed, `dateControls`,
  // replace flag] after OK, three empty texts after Cancel. An error while the rules are built
  // reaches the caller, and no dialog is shown.
  static Variant Execute(TfrmBaseGene* jobForm, const QString& dateControls, int skipCount);

  // --- Components.
  TDBLabel* lblCondition = nullptr;
  TEdit* edConName = nullptr;
  TGroupBox* gbDateFields = nullptr;
  TLabel* lblDateCondition = nullptr;
  TComboBox* cbodatecondition = nullptr;
  TPanel* pnSp = nullptr;
  TBitCheckBox* spDate_B = nullptr;
  TQmSpinEdit* seSetDay_B1 = nullptr;
  TComboBox* cboSetDay_B1 = nullptr;
  TComboBox* cboSetDay_B2 = nullptr;
  TQmSpinEdit* seSetDay_B2 = nullptr;
  TBitCheckBox* spDate_E = nullptr;
  TQmSpinEdit* seSetDay_E1 = nullptr;
  TComboBox* cboSetDay_E1 = nullptr;
  TComboBox* cboSetDay_E2 = nullptr;
  TQmSpinEdit* seSetDay_E2 = nullptr;
  TPanel* pnEdit = nullptr;
  TBitCheckBox* edSetDate = nullptr;
  TQmSpinEdit* seSetDay1 = nullptr;
  TComboBox* cboSetDay1 = nullptr;
  TComboBox* cboSetDay2 = nullptr;
  TQmSpinEdit* seSetDay2 = nullptr;
  TBitBtn* btnOk = nullptr;
  TBitBtn* btnCancel = nullptr;

  // --- State.
  QString DateControlList;  // the list the dialog was opened with
  int SkipCount = 0;
  bool Editing = false;  // the user entered a rule control since a condition was selected
  bool Replace = false;  // the user chose to replace the scheme of the same name

  TfrmBaseGene* JobForm() const { return jobForm_; }

 protected:
  void FormCreate(QObject* sender) override;
  virtual void FormKeyDown(QObject* sender, int& key, TShiftState shift);
  virtual void FormKeyPress(QObject* sender, QChar& key);
  virtual void cbodateconditionChange(QObject* sender);
  virtual void spDate_BClick(QObject* sender);
  virtual void spDate_EClick(QObject* sender);
  virtual void edSetDateClick(QObject* sender);
  virtual void cboSetDay_B2Change(QObject* sender);
  virtual void cboSetDay_E2Change(QObject* sender);
  virtual void cboSetDay2Change(QObject* sender);
  virtual void RuleControlEnter(QObject* sender);
  virtual void RuleControlChange(QObject* sender);
  virtual void RuleNumberExit(QObject* sender);
  virtual void btnOkClick(QObject* sender);

 private:
  // The controls of one date of a rule: its switch, count, unit, mode and days.
  struct Row {
    TBitCheckBox* Box;
    TQmSpinEdit* Count;
    TComboBox* Unit;
    TComboBox* Mode;
    TQmSpinEdit* Days;
  };
  Row BeginRow() const;
  Row FinalRow() const;
  Row SingleRow() const;

  void CreateComponents();
  void CreateRow(TPanel* panel, int top, const Row& row, const char* runLabel,
                 const char* daysLabel);
  Row MakeRow(TPanel* panel, const char* box, const char* caption, const char* count,
              const char* unit, const char* mode, const char* days);
  void WireHandlers();
  // Fills the combo and the job form's rule list from the date-control list.
  void BuildDateRules();
  // The combo entry of a date condition; none when it takes no rule.
  std::optional<QString> ConditionCaption(QObject* control, const Variant& captions,
                                          int moduleCount) const;
  void LoadRule();
  void StoreRule();
  // The check box rule and the mode rule of one row.
  void FollowBox(const Row& row, bool finalOfRange);
  void FollowMode(const Row& row);
  QString SelectedKind() const;
  void FocusName();

  TfrmBaseGene* jobForm_;
};

}  // namespace qm
