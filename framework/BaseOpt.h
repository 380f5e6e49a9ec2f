// TfrmBaseOpt: the option form, the framework class of every batch job program. On top of the
// generic form it chooses when the job is generated (at once, through the work queue or at a
// set time), makes it periodic, names who is told when it ends, offers two OK modes (close
// after submitting, or stay) and submits the job package to the application server, whose
// answer, the job identifier, becomes the form's outcome.
#pragma once

#include "framework/BaseGene.h"

namespace qm {

class TCheckBox;
class TGroupBox;
class TRadioButton;
class TSpeedButton;
class TSpinEdit;

class TfrmBaseOpt : public TfrmBaseGene {
  Q_OBJECT

 public:
  explicit TfrmBaseOpt(TComponent* owner);
  ~TfrmBaseOpt() override;

  // --- Components, as the form designer declares them.
  TGroupBox* grpGenTime = nullptr;
  TRadioButton* rdoRealTime = nullptr;
  TRadioButton* rdoQueue = nullptr;
  TRadioButton* rdoExceptTime = nullptr;
  TPanel* pnlTime = nullptr;
  TMaskEdit* edDate = nullptr;
  TF2Button* btnDate = nullptr;
  TSpinEdit* edHour = nullptr;
  TSpinEdit* edMin = nullptr;
  TSpinEdit* edSec = nullptr;
  TLabel* lalHour = nullptr;
  TLabel* lblMin = nullptr;
  TLabel* lblSec = nullptr;
  TCheckBox* chkNotify = nullptr;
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
  virtual void BuildSchemeProperties();  // 87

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

  // Whether the period is switched on (btnPeriod down).
  bool PeriodOn() const;
  // The environment's generation moment: the day at the time of edHour, edMin and edSec.
  // Raises when a time field cannot be read.
  double GenerationMoment(const QString& day);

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

 private:
  void CreateOptionComponents();
  void CreateGenerationTime();
  void CreateNotification();
  void CreateOkModes();
  void LayOutGenerationTime();
  void AppendSchemeProperties(TWinControl* parent);
};

}  // namespace qm
