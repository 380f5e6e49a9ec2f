// TfrmBaseGene: the generic job form. It owns the connection to the application server and the
// host's automation objects, knows the module it belongs to, lays out the two option pages,
// drives keyboard navigation, shows messages by code, and defines the virtual operations through
// which the option form, the report form and the module's own form plug in their options.
//
// The virtual operations keep a fixed slot order (they follow the two of TQMForm, slots 56 and
// 57); descendants override them and call the inherited operation first.
#pragma once

#include "framework/QMForm.h"
#include "platform/Variant.h"

#include <QHash>
#include <QPointer>

#include <vector>

namespace qm {

class TBitBtn;
class TCustomComboBox;
class TListItem;
class TStringGrid;
class TClientDataSet;
class TDBLabel;
class TExtPageControl;
class TF2Button;
class TImageList;
class TLabel;
class TListView;
class TMaskEdit;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TSimpleObjectBroker;
class TSocketConnection;
class TSplitter;
class TStrings;
class TTabSheet;
class TToolBar;
class TToolButton;
struct TPanelRow;

// Bit values of TfrmBaseGene::ServerObjectFlags.
inline constexpr quint8 kServerObjectLookup = 4;


class TfrmBaseGene : public TQMForm {
  Q_OBJECT
  Q_PROPERTY(qm::TNotifyEvent OnDateFieldEnter READ OnDateFieldEnter)
  Q_PROPERTY(qm::TNotifyEvent OnDateFieldExit READ OnDateFieldExit)
  Q_PROPERTY(qm::TNotifyEvent OnRequiredExit READ OnRequiredExit)
  Q_PROPERTY(bool WantLog READ WantLog WRITE SetWantLog)

 public:
  explicit TfrmBaseGene(TComponent* owner);
  ~TfrmBaseGene() override;
  // Makes every lookup button of the whole form flat, then fires OnCreate.
  void AfterConstruction() override;

  // --- Components, as the form designer declares them.
  TExtPageControl* pgOption = nullptr;
  TTabSheet* tsOption1 = nullptr;
  TTabSheet* tsOption2 = nullptr;
  TDBLabel* lblToday = nullptr;
  TMaskEdit* edPrintDate = nullptr;
  TF2Button* btnPrintDate = nullptr;
  TPanel* Panel1 = nullptr;
  TBitBtn* btnOk = nullptr;
  TBitBtn* btnCancel = nullptr;
  TPanel* pnlCondition = nullptr;
  TLabel* lblCondition = nullptr;
  TToolBar* ToolBar1 = nullptr;
  TToolButton* btnInsert = nullptr;
  TToolButton* btnOpen = nullptr;
  TToolButton* btnDelete = nullptr;
  TToolButton* ToolButton1 = nullptr;
  TListView* lstCondition = nullptr;
  TPopupMenu* muOperation = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* N3 = nullptr;
  TPopupMenu* mnList = nullptr;
  TMenuItem* N7 = nullptr;
  TMenuItem* N8 = nullptr;
  TMenuItem* N9 = nullptr;
  TMenuItem* N10 = nullptr;
  TImageList* ImageList1 = nullptr;
  TImageList* ImageList2 = nullptr;
  TSplitter* Splitter1 = nullptr;
  TSocketConnection* MainMidas = nullptr;
  TSimpleObjectBroker* ObjBroker = nullptr;
  TClientDataSet* ClientDataSet1 = nullptr;

  // --- State that the framework's other forms and the controller rely on.
  Variant HostObject;
  Variant LookupObject;
  Variant ValidatorObject;
  Variant CounterObject;
  quint8 ServerObjectFlags = 0;
  QString UserID;
  QString RightsText;
  QString CompanyID;
  QString CompanyName;
  QString DbName;
  QString ProgramVersion;
  TStrings* SystemSettings = nullptr;  // name=value
  QString ServerClassName;
  int EnvCount = 0;
  QString ProgramName;
  int OptionCount = 0;
  QString ModuleCode;
  QString ProgramTitle;
  std::vector<QPointer<TControl>> PageEndControls;
  QString ProgramType;
  int FrameworkOptionCount = 0;
  Variant JobPackage;
  QString MessageCodes;  // every code shown or recorded, each followed by "; "
  QString MessageTexts;  // every resolved text not yet in it, each followed by "; "
  Variant LastExternalParameters;
  bool ByNameFlag = true;
  bool AutoRun = false;
  WId HostWindow = 0;
  bool Handled = false;  // set by a handler that refused an exit
  QPointer<TWinControl> LastFocused;
  bool PageChanging = false;
  Variant OutcomeValue;
  int OutcomeCode = 0;
  bool SystemPageBuilt = false;
  Variant AppServer;
  Variant HostValue;
  int ProductID = 3;
  bool ParameterMode = true;  // the last external parameter mode was 0 or 1
  QString ModulePath;
  bool LocalMode = false;

  TNotifyEvent OnDateFieldEnter() const { return onDateFieldEnter_; }
  TNotifyEvent OnDateFieldExit() const { return onDateFieldExit_; }
  TNotifyEvent OnRequiredExit() const { return onRequiredExit_; }
  bool WantLog() const { return wantLog_; }
  void SetWantLog(bool value) { wantLog_ = value; }

  // --- Virtual operations, slots 58 to 82.
  virtual void BuildSystemPage();                                          // 58
  virtual bool BuildJobPackage();                                          // 59
  virtual void DefineModule();                                             // 60
  virtual void LoadPhrase(TControl* control);                              // 61
  virtual void SetRequiredControls(const QString& list);                   // 62
  virtual bool RunOnLocalServer(const QString& jobId, const QString& moduleCode,
                                const QString& runId, int mode, const Variant& values,
                                const QString& dbName, const QString& programType,
                                const QString& serverClass, const QString& userId,
                                const QString& companyId, const QString& reportText);  // 63
  virtual void ConvertDataSetTexts();                                      // 64
  virtual void ConnectHost();                                              // 65
  virtual bool InitWithParams(const Variant& params);                      // 66
#if QM_FRAMEWORK_GENERATION >= 2
  virtual void Reserved67() {}                                             // 67, never called
#endif
  virtual bool GetOptionValues(Variant& values, int moduleCount);          // 68
  virtual bool ApplyParamValues(const Variant& values);                    // 69
  virtual void UpdateOutputOptions();                                      // 70
  virtual bool GetEnvironmentValues(Variant& environment, int count);      // 71
  virtual bool GetOptionCaptions(Variant& captions, int moduleCount);      // 72
  virtual void AfterRightsLoaded();                                        // 73
  virtual void ShowLookupWindow(const Variant& kind, const Variant& key,
                                const Variant& parameter, Variant& result, bool flag,
                                const QString& text);                      // 74
  virtual void AfterConnectionSetup(TSocketConnection* connection);        // 75
  virtual bool SaveScheme(const QString& names, const QString& name, bool replace);  // 76
  // Why a scheme name that is not blank cannot be taken, as the message shown for it (a
  // language text of TfrmBaseGene); empty when it can: longer than 20 bytes in the client code
  // page, or holding characters that the database cannot keep exactly.
  QString SchemeNameFault(const QString& name) const;
  virtual bool ApplySavedValues(const QString& names, const QString& values);       // 77
  virtual bool LoadSchemeList();                                           // 78
  virtual bool AfterSchemeOpened();                                        // 79
  virtual bool RunKind(int kind);                                          // 80
  virtual void BeforeApplyValue(TControl* control, const QString& value);  // 81
  virtual void AfterApplyValue(TControl* control, const QString& value);   // 82

  // --- Dynamic operations.
  virtual void F2KeyAction(int key, TWinControl* control);
  virtual void CreateServerObjects();
  virtual void CreateLookupObject();

  // --- Messages (message codes resolved to texts by the host).
  void ShowMessageCode(const QString& code);
  void RecordErrorText(const QString& text);
  QString GetMessageText(const QString& type, const QString& number);
  TModalResult ShowMessageByNumber(const QString& type, const QString& number,
                                   const VariantList& args, TMsgDlgButtons buttons = {});
  TModalResult ShowMessageDialog(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);

  // --- Connection and remote calls.
  bool ConfigureConnection();
  bool ConnectAppServer();
  // The host's session ticket (GetSessionTicket of the host object), empty without one.
  QString HostSessionTicket() const;
  QString SystemSetting(const QString& name);
  // The program's display name from the program table; `wantLog` its log flag.
  QString ReadProgramEntry(const QString& moduleCode, bool& wantLog);
  bool ValidateOrQuery(const QString& table, const QString& key, bool query, Variant& result,
                       const Variant& parameters);
  bool ValidateWithMessage(const QString& table, const QString& key, const QString& typeLetter,
                           int index, Variant& value, const Variant& parameters);
  void StoreRights(const Variant& answer);
  QString RightsRestriction;  // passed to the validator and the lookup window
  bool LookupFlagA = false;  // rights flag string character 7 is not "N"
  bool LookupFlagB = false;  // character 8 is not "N"
  bool CaptionsBuilt = false;  // set by GetOptionCaptions, cleared by the report form

  // --- Option values, dates and required controls.
  int DateKind();
  QString DateSeparator();
  QString DateMask();
  QString YearMonthMask();
  QString BlankDateText();
  QString BlankYearMonthText();
  QString DisplayDateToKey(const QString& text, bool useDefault, const QString& def);
  QString DisplayYearMonthToKey(const QString& text);
  void SetDateControls(const QString& names);
  QString DateControls() const { return dateControls_; }
  QString YearMonthControls;  // comma list; a module form fills it
  QString RequiredControls() const { return requiredControls_; }
  bool CheckRequired(const QString& list);
  bool CheckDate(TControl* control, bool entering);
  bool CheckYearMonth(TControl* control, bool entering);
  QString ShowDateWindow(const QString& text);
  QString ReadPropertyText(TComponent* component, const QString& property);
  bool IsControlEmpty(TControl* control);
  // The date-rule list of the condition-scheme dialog: one rule per date condition.
  TStrings* DateRules = nullptr;

  // The module's server library for a run on this computer, after the program-update step.
  QString FindServerLibrary(const QString& moduleCode);
  bool ServerLibraryUsable(const QString& path);

  // --- Operations other forms use.
  void SetModulePath(const QString& path);
  void ApplyExternalParameters(const Variant& payload);
  void SetModuleOptionCount(int count);
  bool IsPageEndControl(TControl* control) const;
  void SetProgramCaption(const QString& name);
  bool StandAlone() const { return standAlone_; }
  // The upper-case module code of a module file: max(6, n - e - 1) characters of its name
  // (n - e - 2 stand-alone), e the length of the extension with its dot.
  static QString ModuleCodeOf(const QString& fileName, bool standAlone);

 protected:
  void FormCreate(QObject* sender) override;
  void FormShow(QObject* sender) override;
  virtual void FormKeyDown(QObject* sender, int& key, TShiftState shift);
  virtual void FormKeyPress(QObject* sender, QChar& key);
  virtual void FormClose(QObject* sender, TCloseAction& action);
  virtual void FormDestroy(QObject* sender);
  virtual void pgOptionChange(QObject* sender);
  virtual void pgOptionChanging(QObject* sender, bool& allowChange);
  virtual void tsOption2Show(QObject* sender);
  virtual void btnOkClick(QObject* sender);
  virtual void btnCancelClick(QObject* sender);

  void WndProc(TMessage& message) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  bool CheckParameterControls(const Variant& values);
  bool ApplyNamedParameters(const Variant& values);
  bool ApplyParameterSetting(QObject* control, const Variant& setting);
  bool SelectComboItem(TCustomComboBox* combo, const QString& value);
  TWinControl* FocusTargetOf(TWinControl* control) const;
  int LastVisiblePageIndex() const;
  void MoveGridCell(TStringGrid* grid);
  void ShowModuleFileProperties();
  void FocusChanged(TWinControl* from, TWinControl* to) override;

  // Scheme pane.
  void SetUpSchemeColumns();
  virtual void btnOpenClick(QObject* sender);
  virtual void btnDeleteClick(QObject* sender);
  virtual void btnInsertClick(QObject* sender);
  virtual void lstConditionEdited(QObject* sender, TListItem* item, QString& text);
  virtual void ToolButton1Click(QObject* sender);
  Q_INVOKABLE virtual void ViewIconExecute(QObject* sender);
  Q_INVOKABLE virtual void ViewSmallIconExecute(QObject* sender);
  Q_INVOKABLE virtual void ViewListExecute(QObject* sender);
  Q_INVOKABLE virtual void ViewReportExecute(QObject* sender);
  void SetSchemeView(TViewStyle style, TMenuItem* item);
  QString SchemeText(const char* key, const char* def) const;
  Variant SchemeKey(const QString& name) const;

  // Framework handlers of date fields and action buttons.
  void DateFieldEnter(QObject* sender);
  void DateFieldExit(QObject* sender);
  void DateFieldEvent(QObject* sender, bool entering);
  bool CheckDateField(TControl* control, bool entering, bool yearMonth);
  void RequiredExit(QObject* sender);
  void ColorRequired(QObject* control, int part);
  void HookActionButtons();
  bool CheckPackageArray(const Variant& array, int count, const QString& kindKey,
                         const QString& kindDefault);
  QString StringPropertyText(QObject* control, const QString& text);
  QString PanelValueFields(QObject* panel);
  bool ApplyPropertyValue(TControl* control, const QString& property, const QString& value);
  QString DisplayValueOf(TControl* control, const QString& value);
  void ApplyPanelValue(TControl* panel, const QString& value);
  void RebuildPanelRows(TControl* panel, const std::vector<TPanelRow>& rows);
  // Focuses the first enabled control of the active page in tab order.
  void FocusFirstControl();
  // Runs the OnExit handler of the active control as a page change does; false when a handler
  // refused (the handled flag).
  bool RunExitCheck();
  void SelectPage(bool forward);
  void ShowHelp();
  void RepaintHostWindow();

 private:
  void CreateComponents();
  void CreateSchemePane();
  void WireSchemePane();  // the scheme pane's buttons and menu items to their handlers
  void CreatePages();
  void CreateButtons();
  void KeepHintsVisible();
  bool HandleEnter(TWinControl* control);
  void ResetForInit();
  bool OpenConnection();
  void ClearOptionLists();
  void ClearMemories();
  void RememberColors();
  void RestoreColors();
  void HookDateControls(const QString& names);
  void UnhookDateControls(const QString& names);
  void CreateDateRuleList();
  // The form's own handler of a control's event, saved when the framework replaced it.
  TMethod SavedHandler(const QHash<QString, TMethod>& memory, const QString& name,
                       const QString& event) const;

  QString dateControls_;
  QString requiredControls_;
  QHash<QString, TMethod> dateHandlerMemory_;    // "name.OnEnter" -> the control's handler
  QHash<QString, TMethod> buttonHandlerMemory_;  // "name.OnClick" -> the button's handler
  QHash<QString, TColor> colorMemory_;           // "name" / "panel.edBegin" -> colour

  TNotifyEvent onDateFieldEnter_;
  TNotifyEvent onDateFieldExit_;
  TNotifyEvent onRequiredExit_;
  bool wantLog_ = false;
  bool standAlone_ = false;
};

}  // namespace qm
