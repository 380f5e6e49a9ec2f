// TfrmBaseOpt: the option form, the framework class of every batch job program. On top of the
// generic form it chooses when the job is generated (at once, through the work queue or at a
// set time), makes it periodic, names who is told when it ends, offers two OK modes (close
// after submitting, or stay) and submits the job package to the application server, whose
// answer, the job identifier, becomes the form's outcome.
#pragma once

#include "framework/BaseGene.h"

namespace qm {

class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TQmRadioButton;
class TQmSpinEdit;
class TBitCheckBox;
class TSpeedButton;
class TSpinEdit;

class TfrmBaseOpt : public TfrmBaseGene {
  Q_OBJECT
#if QM_FRAMEWORK_GENERATION >= 2
  // The recipients text, as the recipients dialog leaves it (a host shell without a display
  // hands it over this way).
  Q_PROPERTY(QString NotifyRecipients MEMBER NotifyRecipients)
#endif

 public:
  explicit TfrmBaseOpt(TComponent* owner);
  ~TfrmBaseOpt() override;

  // --- Components, as the form designer declares them.
  TGroupBox* grpGenTime = nullptr;
  TQmRadioButton* rdoRealTime = nullptr;
  TQmRadioButton* rdoQueue = nullptr;
  TQmRadioButton* rdoExceptTime = nullptr;
  TPanel* pnlTime = nullptr;
  TMaskEdit* edDate = nullptr;
  TF2Button* btnDate = nullptr;
  TSpinEdit* edHour = nullptr;
  TSpinEdit* edMin = nullptr;
  TSpinEdit* edSec = nullptr;
  TLabel* lalHour = nullptr;
  TLabel* lblMin = nullptr;
  TLabel* lblSec = nullptr;
  TBitCheckBox* chkNotify = nullptr;
  TF2Button* btnNotify = nullptr;
  TGroupBox* grpAlarm = nullptr;
  TCheckBox* chkAlarm = nullptr;
  TCheckBox* chkDsPager = nullptr;
  TTabSheet* tsPeriodOption = nullptr;
  TSpeedButton* btnPeriod = nullptr;
  TSpeedButton* btnSpd = nullptr;
  TPopupMenu* pmOKExit = nullptr;
  TMenuItem* miOKExit = nullptr;
  TMenuItem* miOKNoExit = nullptr;
  TBitBtn* btnOK01 = nullptr;
  TBitBtn* btnOK02 = nullptr;

  // The period page.
  TLabel* lblRunTime = nullptr;
  TSpinEdit* sePeriodHour = nullptr;
  TSpinEdit* sePeriodMin = nullptr;
  TLabel* lblPeriodHour = nullptr;
  TLabel* lblPeriodMin = nullptr;
  TGroupBox* gbCycleStyle = nullptr;
  TQmRadioButton* rdoEveryday = nullptr;
  TQmRadioButton* rdoEveryWeek = nullptr;
  TQmRadioButton* rdoEveryMonth = nullptr;
  TQmRadioButton* rbEveryHour = nullptr;  // the current generation only
  TPanel* pnDay = nullptr;
  TSpinEdit* meDay = nullptr;
  TPanel* pnWeek = nullptr;
  TSpinEdit* meWeek = nullptr;
  TComboBox* cboDayofWeek = nullptr;
  TPanel* pnMonth = nullptr;
  TQmRadioButton* rdomonth_1 = nullptr;
  TQmRadioButton* rdomonth_2 = nullptr;
  TSpinEdit* meMonth_M1 = nullptr;
  TSpinEdit* meMonth_D = nullptr;
  TSpinEdit* meMonth_M2 = nullptr;
  TComboBox* cbo1Month_M2 = nullptr;
  TComboBox* cbo2Month_M2 = nullptr;
  TPanel* pnEveryHour = nullptr;  // the current generation only
  TEdit* edEveryHour = nullptr;   // the current generation only
  TGroupBox* gbCycleRang = nullptr;
  TLabel* lblStartDate = nullptr;
  TMaskEdit* meStartDate = nullptr;
  TF2Button* btnStartDate = nullptr;
  TQmRadioButton* rbCycleRang_1 = nullptr;
  TQmRadioButton* rbCycleRang_2 = nullptr;
  TSpinEdit* meCycleRang_2 = nullptr;
  TQmRadioButton* rbCycleRang_3 = nullptr;
  TMaskEdit* meEndDate = nullptr;
  TF2Button* btnEndDate = nullptr;
  TGroupBox* gbDynamicFields = nullptr;
  TLabel* lblDynamicCondition = nullptr;
  TComboBox* cbocondition = nullptr;
  TPanel* pnEdit = nullptr;
  TCheckBox* edChangeDate = nullptr;
  TSpinEdit* seDay1 = nullptr;
  TComboBox* cboDay1 = nullptr;
  TComboBox* cboDay2 = nullptr;
  TSpinEdit* seDay2 = nullptr;
  TPanel* pnSp = nullptr;
  TCheckBox* spChangeDate_B = nullptr;
  TSpinEdit* seDay_B1 = nullptr;
  TComboBox* cboDay_B1 = nullptr;
  TComboBox* cboDay_B2 = nullptr;
  TSpinEdit* seDay_B2 = nullptr;
  TCheckBox* spChangeDate_E = nullptr;
  TSpinEdit* seDay_E1 = nullptr;
  TComboBox* cboDay_E1 = nullptr;
  TComboBox* cboDay_E2 = nullptr;
  TSpinEdit* seDay_E2 = nullptr;

  // --- State of the option form.
  TStrings* PeriodFieldRecords = nullptr;  // one date rule per entry of cbocondition
  QString RequiredBase;   // the required controls in force when the period was first set up
  QString TimeRequired;   // "edDate" while rdoExceptTime is chosen
  QString CycleRequired;  // required controls of the chosen cycle style
  QString RangeRequired;  // required controls of the chosen cycle range
  Variant PeriodMode;     // [cycle kind, cycle parameters]
  bool EditingDynamicField = false;
  bool RequiredUpdating = false;  // the form itself recomputes its required controls
  bool FirstPeriodSetup = false;
  QString FirstRunDate;  // "YYYYMMDD"
  bool ShowOkModes = true;
  bool CloseAfterOk = true;
  QString NotifyRecipients;  // environment element 12 while chkNotify is checked
  QString PortalServiceUrl;
  QString PortalStarted;
  // Component and property names, each followed by ";", that a saved scheme stores.
  QString SchemeProperties;

  // --- Virtual operations, slots 83 to 87.
  virtual void LoadRights();             // 83
  virtual void PreparePeriodPage();      // 84
  virtual void BuildPeriodMode();        // 85
  virtual void StoreDynamicField();      // 86
  virtual void BuildSchemeProperties();  // 87

  // The runs the period set on the form would make: the job package is built as OK builds it
  // and its next `count` runs are listed, one "run<TAB>moment<TAB>option values" line each
  // (after a "# note" line when the schedule has one), or the reason the schedule cannot run.
  // Nothing is submitted.
  Q_INVOKABLE QString PreviewRuns(int count);

  // --- Overrides of the generic form.
  void BuildSystemPage() override;
  bool BuildJobPackage() override;
  void DefineModule() override;
  void SetRequiredControls(const QString& list) override;
  bool RunOnLocalServer(const QString& jobId, const QString& moduleCode, const QString& runId,
                        int mode, const Variant& values, const QString& dbName,
                        const QString& programType, const QString& serverClass,
                        const QString& userId, const QString& companyId,
                        const QString& reportText) override;
  bool InitWithParams(const Variant& params) override;
  bool GetEnvironmentValues(Variant& environment, int count) override;
  void AfterRightsLoaded() override;
  void AfterConnectionSetup(TSocketConnection* connection) override;
  void F2KeyAction(int key, TWinControl* control) override;

#if QM_FRAMEWORK_GENERATION >= 2
  // Runs the recipients dialog on the recipients text `current`, with the portal's settings
  // ("Y" when the company runs its portal, and its web service's address): the dialog's text
  // when it is confirmed, else `current`.
  QString EditRecipients(const QString& current, const QString& portalStarted,
                         const QString& portalServiceUrl);
#endif

  // The computer's network name, at most 15 characters.
  static QString LocalComputerName();
  // Whether the period is switched on (btnPeriod down).
  bool PeriodOn() const;
  // The environment's generation moment: the day at the time of edHour, edMin and edSec.
  // Raises when a time field cannot be read.
  double GenerationMoment(double day);

 protected:
  void FormCreate(QObject* sender) override;
  void FormShow(QObject* sender) override;
  void FormDestroy(QObject* sender) override;
  void btnOkClick(QObject* sender) override;
  void btnCancelClick(QObject* sender) override;
  virtual void btnSpdClick(QObject* sender);
  virtual void miOKExitClick(QObject* sender);
  virtual void miOKNoExitClick(QObject* sender);
  virtual void rdoQueueClick(QObject* sender);
  virtual void rdoExceptTimeClick(QObject* sender);
  virtual void edDateEnter(QObject* sender);
  virtual void edDateExit(QObject* sender);
  virtual void chkNotifyClick(QObject* sender);
#if QM_FRAMEWORK_GENERATION >= 2
  // Reads the portal's settings and lets the user choose the recipients.
  virtual void btnNotifyClick(QObject* sender);
#endif
  void pgOptionChange(QObject* sender) override;
  // Saves the conditions as a scheme named in the condition-scheme dialog, with the dates its
  // rules give, and lists the schemes again.
  void btnInsertClick(QObject* sender) override;

  // The period page's handlers.
  virtual void btnPeriodClick(QObject* sender);
  virtual void tsPeriodOptionShow(QObject* sender);
  virtual void rdoEverydayClick(QObject* sender);
  virtual void rdoEveryWeekClick(QObject* sender);
  virtual void rdoEveryMonthClick(QObject* sender);
  virtual void rdomonth_1Click(QObject* sender);
  virtual void rdomonth_2Click(QObject* sender);
  virtual void rbEveryHourClick(QObject* sender);
  virtual void rbCycleRang_1Click(QObject* sender);
  virtual void rbCycleRang_2Click(QObject* sender);
  virtual void rbCycleRang_3Click(QObject* sender);
  virtual void meCycleRang_2Change(QObject* sender);
  virtual void meEndDateChange(QObject* sender);
  virtual void meEndDateExit(QObject* sender);
  virtual void meDayExit(QObject* sender);
  virtual void meMonth_DExit(QObject* sender);
  virtual void sePeriodHourExit(QObject* sender);
  virtual void edEveryHourExit(QObject* sender);
  virtual void edEveryHourKeyPress(QObject* sender, QChar& key);
  virtual void seDay_B1Exit(QObject* sender);
  virtual void cboconditionChange(QObject* sender);
  virtual void edChangeDateClick(QObject* sender);
  virtual void spChangeDate_BClick(QObject* sender);
  virtual void spChangeDate_EClick(QObject* sender);
  virtual void cboDay2Change(QObject* sender);
  virtual void cboDay_B2Change(QObject* sender);
  virtual void cboDay_E2Change(QObject* sender);
  virtual void seDay1Change(QObject* sender);
  virtual void seDay_B1Change(QObject* sender);
  virtual void seDay1Enter(QObject* sender);
  virtual void seDay_B1Enter(QObject* sender);

  // Sends the built package; the job identifier, or "ERROR" when the call fails.
  QString SubmitPackage();
  // Recomputes the required controls from the cycle, range and generation-time parts; the
  // period page's handlers put RequiredBase in front.
  void RecomputeRequired(bool withBase);
  // Sets the required controls as the form's own recomputation.
  void UpdateRequired(const QString& list);
  // Environment element 10, and 11 for a job generated at a set time; false (with E;000005
  // shown) when the set time cannot be read.
  bool FillGenerationTime(Variant& environment);
  // The notification element 12.
  Variant NotificationValue() const;
  void SetOkMode(bool closeAfterOk);
#if QM_FRAMEWORK_GENERATION >= 2
  // A company setting (MA003) of the integration table through the counter's "SimpleSQL"
  // query; `current` when the query answers nothing.
  QString IntegrationSetting(const QString& statement, const QString& current);
#endif
  // Package elements 3 and 4 of a periodic job, and its option values moved to the first run.
  void ExtendPeriodicPackage();

 private:
  void CreateOptionComponents();
  void CreateGenerationTime();
  void CreateNotification();
  void CreateOkModes();
  void CreatePeriodPage();
  void CreateCycleStyle();
  void CreateCycleRange();
  void CreateDynamicFields();
  // The date rule of the selected condition, as the editors show it.
  QString RuleFromEditors(const QString& stored) const;
  void AddDynamicField(const QString& name, const QString& kind, const Variant& captions,
                       int moduleCount);
  // Shows one cycle panel and sets the cycle's required controls.
  void ShowCycle(TPanel* panel, const QString& required);
  void SetRangeRequired(const QString& required);
  // The kind ("D" or "M") of the selected date rule.
  QString SelectedRuleKind() const;
  // The editors of one date of a rule follow its check box.
  void FollowMode(TComboBox* mode, TSpinEdit* days);
  void FollowChangeDate(TCheckBox* box, TSpinEdit* count, TComboBox* unit, TComboBox* mode,
                        TSpinEdit* days, TComboBox* modeForDays);
  bool loadingRule_ = false;  // cboconditionChange is filling the editors
  void LayOutGenerationTime();
  void AppendSchemeProperties(TWinControl* parent);
};

}  // namespace qm
