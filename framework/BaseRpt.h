// TfrmBaseRpt: the report form, the framework class of every report program. On top of the
// option form it chooses the outputs of the report (file, web page, direct print), the date
// type of the printed report, a page footer and a sign-off block from the company's tables,
// and offers three ways to the report besides background processing: a direct query run in the
// module's server library on this computer, report design through the report queue manager,
// and a web report in the browser. TfrmRunningWinC tells the user that a report is opening.
#pragma once

#include "framework/BaseOpt.h"
#include "framework/RunningWinCF.h"

namespace qm {

class TBitBtn;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;

class TfrmBaseRpt : public TfrmBaseOpt {
  Q_OBJECT

 public:
  explicit TfrmBaseRpt(TComponent* owner);
  ~TfrmBaseRpt() override;

  // --- Components, as the form designer declares them.
  TLabel* lblDateType = nullptr;
  TComboBox* cboDateType = nullptr;
  TGroupBox* grpGenType = nullptr;
  TBitCheckBox* chkView = nullptr;
  TBitCheckBox* chkHTML = nullptr;
  TBitCheckBox* chkDirectPrint = nullptr;
  TGroupBox* grpNote = nullptr;
  TLabel* lblNoteID = nullptr;
  TEdit* edNoteID = nullptr;
  TF2Button* btnNote = nullptr;
  TLabel* lblNote1 = nullptr;
  TLabel* lblNote2 = nullptr;
  TLabel* lblNote3 = nullptr;
  TEdit* edNote1 = nullptr;
  TEdit* edNote2 = nullptr;
  TEdit* edNote3 = nullptr;
  TCheckBox* chkNoteEPPrint = nullptr;
  TGroupBox* grpSignIn = nullptr;
  TLabel* lblSignInID = nullptr;
  TEdit* edSignInID = nullptr;
  TF2Button* btnSignIn = nullptr;
  TLabel* lblSignIn1 = nullptr;
  TLabel* lblSignIn2 = nullptr;
  TLabel* lblSignIn3 = nullptr;
  TEdit* edSignIn1 = nullptr;
  TEdit* edSignIn2 = nullptr;
  TEdit* edSignIn3 = nullptr;
  TCheckBox* chkSignInEPPrint = nullptr;
  TBitBtn* btnQuery = nullptr;
  TBitBtn* btnDesign = nullptr;
  TBitBtn* btnWebDesign = nullptr;  // shown in the current generation only

  // --- State of the report form.
  quint8 OutputFlags = 0;  // 1 report file, 2 web page, 4 direct print
  QString ReportExtName;
  QString ReportFontName;
  qint32 ReportFontSize = 0;
  qint32 ReportPrintWidth = 0;
  QString CodeOnEnter;

  // --- Overrides of the option form.
  void BuildSystemPage() override;
  void DefineModule() override;
  bool InitWithParams(const Variant& params) override;
  bool GetOptionValues(Variant& values, int moduleCount) override;
  void UpdateOutputOptions() override;
  bool GetEnvironmentValues(Variant& environment, int count) override;
  bool GetOptionCaptions(Variant& captions, int moduleCount) override;
  bool RunKind(int kind) override;
  void BuildSchemeProperties() override;
  void F2KeyAction(int key, TWinControl* control) override;

  // --- Its own operations.
  void LoadReportDefaults();
  bool LoadNote(const QString& code, bool report);
  bool LoadSignIn(const QString& code, bool report);
  void ChooseReportFont();
  void ShowRunningWindow();
  void CloseRunningWindow();
  void OpenWebReport(const QString& url);
  // The report key of a job: the first eight characters of its identifier and "0001".
  static QString ReportKey(const QString& jobId);
  // The web report's address for a job, in the order the report page expects its keys, each
  // value URL-encoded; the moment is the send key, the ticket (from the application server)
  // lets the page show the report to this user alone.
  QString WebReportUrl(const QString& site, const QString& jobId, double moment,
                       const QString& ticket) const;
  TfrmRunningWinC* RunningWindow() const { return runningWindow_; }

 protected:
  void FormCreate(QObject* sender) override;
  void FormShow(QObject* sender) override;
  void btnPeriodClick(QObject* sender) override;
  virtual void chkViewClick(QObject* sender);
  virtual void edNoteIDEnter(QObject* sender);
  virtual void edNoteIDExit(QObject* sender);
  virtual void edSignInIDExit(QObject* sender);
  virtual void btnQueryClick(QObject* sender);
  virtual void btnDesignClick(QObject* sender);
  virtual void btnWebDesignClick(QObject* sender);

 private:
  void CreateReportComponents();
  void CreateCodeBlock(const char* group, const char* caption, const char* prefix,
                       const char* lineCaption, const char* everyPage, TGroupBox*& box,
                       TLabel*& idLabel, TEdit*& id, TF2Button*& button, TLabel* (&labels)[3],
                       TEdit* (&lines)[3], TCheckBox*& eachPage);
  bool LoadCode(const QString& kind, const QString& code, bool report, TEdit* id,
                TEdit* const (&lines)[3], const char* missingText);
  void ApplyProgramCheck();
  // The report buttons after the period or local mode changed.
  void EnableReportButtons();
  // Submits the package for a design or web run: the job identifier, or "ERROR" after showing
  // the server's reason.
  QString SubmitForReport();
  bool SubmitAndRunHere(const QString& runType, QString& jobId);
  // Runs the job on this computer; false after showing why not.
  bool RunHere(const QString& jobId);
  void ShowFailure(const QString& key, const QString& def, bool withTexts);
  QString MessageListText() const;
  QString MainTable(const QString& jobId) const;

  TfrmRunningWinC* runningWindow_ = nullptr;
};

}  // namespace qm
