// TfrmBaseGene: messages by code, the connection to the application server, the host's
// sub-objects and the remote calls made through them.
#include "framework/BaseGene.h"

#include "environment/CorvaneINI.h"
#include "environment/LibStrs.h"
#include "language/CodeConverter.h"
#include "platform/Automation.h"
#include "platform/Format.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Classes.h"
#include "platform/widgets/DBClient.h"
#include "platform/widgets/Dialogs.h"

#include <QApplication>

namespace qm {

namespace {

char16_t FirstLetter(const QString& letter) {
  // An empty letter gives NUL, which falls to the default case of both switches. Otherwise only
  // the first character counts, uppercased, so a letter given as w acts as W.
  return letter.isEmpty() ? u'\0' : letter[0].toUpper().unicode();
}

// Dialog type of a message shown by code, by its type letter.
TMsgDlgType CodeDialogType(const QString& letter) {
  switch (FirstLetter(letter)) {
    case 'C': case 'D': case 'W': return mtWarning;
    case 'E': return mtError;
    case 'I': return mtInformation;
    case 'Q': return mtConfirmation;
    default: return mtCustom;
  }
}

// Default buttons of a message shown by number.
TMsgDlgButtons NumberButtons(const QString& letter) {
  // These are only defaults; ShowMessageByNumber uses them when its caller passes no buttons.
  switch (FirstLetter(letter)) {
    case 'C': case 'Q': case 'W': return mbOK | mbCancel;
    case 'D': return mbYes | mbNo | mbCancel;
    default: return mbOK;
  }
}

// The platform's Format over string arguments; on a mismatch the raw text followed by the
// arguments, each ended by ";".
QString FormatMessage(const QString& text, const QStringList& args) {
  VariantList values;
  for (const QString& a : args) values.emplace_back(a);
  while (values.size() < 10) values.emplace_back(QString());
  try {
    return Format(text, values);
  } catch (const EConvertError&) {
    // A text the formatter rejects is shown raw, then CR, then each argument followed by ';'. For
    // example, arguments A and B give the text, CR, then A;B;.
    QString raw = text + QLatin1Char('\r');
    for (const QString& a : args) raw += a + QLatin1Char(';');
    return raw;
  }
}

}  // namespace

// -------------------------------------------------------------------------------- messages

QString TfrmBaseGene::GetMessageText(const QString& type, const QString& number) {
  // Without a dispatch host, or when the host call fails, a fallback naming the type and number is
  // used. Either way the result is converted to the UI code page.
  QString text;
  try {
    if (HostObject.Type() != VarType::Dispatch) throw EOleError(QStringLiteral("no host"));
    text = VarToStr(OleCall(HostObject, QStringLiteral("GetMessage"), {type, number}));
  } catch (const std::exception&) {
    text = Format(QStringLiteral("Can not Get Message\rType= %s, ID= %s "), {type, number});
  }
  return VarToStr(QmConverter->ConvertToUI(text));
}

void TfrmBaseGene::ShowMessageCode(const QString& code) {
  // Nothing is recorded or shown while the Cancel button has focus.
  if (btnCancel && btnCancel->Focused()) return;
  // An empty code resets both accumulated strings.
  if (code.isEmpty()) {
    MessageCodes.clear();
    MessageTexts.clear();
    return;
  }
  MessageCodes += code + QStringLiteral("; ");
  // The code reads type;number;arguments, with at most ten arguments kept. For example,
  // E;000012;Qty gives type E, number 000012 and the single argument Qty.
  QStringList fields = code.split(QLatin1Char(';'));
  const QString type = fields.value(0);
  QString number = fields.value(1);
  const QStringList args = fields.mid(2, 10);
  bool isNumber = false;
  // Only a number that parses as a positive integer opens a dialog. Any other number only has its
  // text recorded, after its first character is dropped, so X123 looks up 123 and -5 looks up 5.
  const bool shown = number.toInt(&isNumber) > 0 && isNumber;
  if (!shown) number.remove(0, 1);
  const QString text = FormatMessage(GetMessageText(type, number), args);
  // A text already found within MessageTexts is not appended a second time.
  if (!MessageTexts.contains(text)) MessageTexts += text + QStringLiteral("; ");
  if (shown) ShowMessageDialog(text, CodeDialogType(type), mbOK);
}

void TfrmBaseGene::RecordErrorText(const QString& text) {
  if (btnCancel && btnCancel->Focused()) return;
  if (text.trimmed().isEmpty()) {
    MessageCodes.clear();
    MessageTexts.clear();
    return;
  }
  // Free text is recorded under the code E;-1. ShowMessageCode treats that number as not shown.
  MessageCodes += QStringLiteral("E;-1; ");
  if (!MessageTexts.contains(text)) MessageTexts += text + QStringLiteral("; ");
}

TModalResult TfrmBaseGene::ShowMessageByNumber(const QString& type, const QString& number,
                                               const VariantList& args,
                                               TMsgDlgButtons buttons) {
  QStringList texts;
  for (const Variant& a : args) texts << VarToStr(a);
  const QString text = FormatMessage(GetMessageText(type, number), texts);
  // Buttons given by the caller win; zero buttons means the defaults for the type letter.
  return ShowMessageDialog(text, CodeDialogType(type),
                           buttons ? buttons : NumberButtons(type));
}

TModalResult TfrmBaseGene::ShowMessageDialog(const QString& text, TMsgDlgType type,
                                             TMsgDlgButtons buttons) {
  // While a page is changing only error dialogs appear; any other type returns mrNone without
  // showing.
  if (PageChanging && type != mtError) return mrNone;
  MessageDialogRequest request;
  request.Text = text;
  request.Type = type;
  request.Buttons = buttons;
  request.Caption = Caption();
  request.Owner = this;
  // Under code page 437 the dialog keeps its own button captions. Otherwise each button's caption
  // comes from the language table, converted to the UI code page.
  if (LanguageCodePage() != QLatin1String("437")) {
    for (TMsgDlgBtn b : ButtonsOf(buttons))
      request.ButtonCaptions.insert(
          b, VarToStr(QmConverter->ConvertToUI(ButtonCaption(ButtonName(b)))));
  }
  TFont font;
  // The dialog's font name and charset are taken from a font set up for the converter's UI mode.
  TCodeConverter::SetChineseFont(QmConverter->UIConvertMode, &font);
  request.FontName = font.Name();
  request.FontCharset = font.Charset();
  const TModalResult result = Dialogs().ShowMessageDialog(request);
  if (ActiveControl()) PostMessage(ActiveControl(), WM_LBUTTONUP);
  // After an error, focus goes back to the last control FocusChanged recorded, if that control can
  // still take focus.
  if (type == mtError && LastFocused && LastFocused->CanFocus()) LastFocused->SetFocus();
  return result;
}

void TfrmBaseGene::FocusChanged(TWinControl*, TWinControl* to) {
  // Only non-null targets are stored, so LastFocused keeps the last real control when focus leaves
  // the form.
  if (to) LastFocused = to;
}

}  // namespace qm

namespace qm {

// ------------------------------------------------------------------ host sub-objects

void TfrmBaseGene::CreateServerObjects() {
  // Only a standalone form creates its own host object. Each later step has its own catch, so a
  // failing step leaves just its own object empty while the next one is still tried.
  if (StandAlone()) {
    try {
      HostObject = Variant(CreateOleObject(QStringLiteral("PellarWorkCenter.Manager")));
    } catch (const std::exception&) {
      HostObject = Variant();
    }
  }
  try {
    CounterObject = OleCall(HostObject, QStringLiteral("Com_Counter"));
    // An empty name makes SystemSetting load every setting from the counter object. That load must
    // come before the company name is read from the settings.
    SystemSetting(QString());
    CompanyName = SystemSetting(QStringLiteral("QMX002"));
  } catch (const std::exception&) {
    CounterObject = Variant();
  }
  try {
    ValidatorObject = OleCall(HostObject, QStringLiteral("Com_Validator"));
  } catch (const std::exception&) {
    ValidatorObject = Variant();
  }
}

void TfrmBaseGene::CreateLookupObject() {
  // The lookup object is created only when its bit is set in ServerObjectFlags.
  if (!(ServerObjectFlags & kServerObjectLookup)) return;
  try {
    LookupObject = OleCall(HostObject, QStringLiteral("Com_F2Window"));
  } catch (const std::exception&) {
    LookupObject = Variant();
  }
}

QString TfrmBaseGene::SystemSetting(const QString& name) {
  if (name.isEmpty()) {
    if (CounterObject.Type() != VarType::Dispatch) return QString();
    const Variant info = OleCall(CounterObject, QStringLiteral("GetSysInfo"), {CompanyID});
    // The answer is two-dimensional: row 0 holds names and row 1 values, one pair per column
    // across the second bound. An answer of any other shape loads nothing.
    if (info.DimCount() == 2) {
      for (int i = info.Bound(2).Low; i <= info.Bound(2).High; ++i)
        SystemSettings->SetValues(VarToStr(info.At(0, i)), VarToStr(info.At(1, i)));
    }
    return QString();
  }
  const QString value = SystemSettings->Values(name);
#if QM_FRAMEWORK_GENERATION >= 2
  // From generation 2 on, SYS007 to SYS010 get built-in captions when unset, matched ignoring case
  // and chosen by code page 437. These captions are returned without the database-to-UI
  // conversion.
  if (value.isEmpty()) {
    const bool english = LanguageCodePage() == QLatin1String("437");
    const QString key = name.toUpper();
    if (key == QLatin1String("SYS007")) return english ? "Inv.Cate.1" : "商品分类方式一";
    if (key == QLatin1String("SYS008")) return english ? "Inv.Cate.2" : "商品分类方式二";
    if (key == QLatin1String("SYS009")) return english ? "Inv.Cate.3" : "商品分类方式三";
    if (key == QLatin1String("SYS010")) return english ? "Inv.Cate.3" : "商品分类方式四";
  }
#endif
  // A stored value is converted to the UI code page only when Converted() is set.
  return Converted() ? VarToStr(QmConverter->ConvertDBToUI(value)) : value;
}

// ------------------------------------------------------------------------ connection

bool TfrmBaseGene::ConfigureConnection() {
  MainMidas->Close();
  if (!MessageCodes.isEmpty()) {
    // Codes gathered earlier stop the setup: the collected string is handed back to
    // ShowMessageCode, and the connection is not configured.
    ShowMessageCode(MessageCodes);
    return false;
  }
  try {
    const TCorvaneIniC config;
    const Variant& servers = config.ServerAddresses;
    // Only the first server, at the low bound of the second dimension, is used, with row 0 as its
    // address and row 1 as its port. A list of another shape keeps the current address and port,
    // while the TLS authority is set either way.
    if (servers.DimCount() == 2) {
      MainMidas->SetAddress(VarToStr(servers.At(0, servers.Bound(2).Low)));
      MainMidas->SetObjectBroker(nullptr);
      MainMidas->SetPort(servers.At(1, servers.Bound(2).Low).ToInt());
    }
    MainMidas->SetTlsAuthority(config.TlsAuthority);
    return true;
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
    return false;
  }
}

// The session ticket the host logged its user in with, which the server asks for when the
// connection opens its module object; empty when the host has none or cannot tell.
QString TfrmBaseGene::HostSessionTicket() const {
  // An empty or null host gives no ticket without making a call.
  if (HostObject.IsEmpty() || HostObject.IsNull()) return QString();
  try {
    return VarToStr(OleCall(HostObject, QStringLiteral("GetSessionTicket")));
  } catch (const std::exception&) {
    return QString();
  }
}

bool TfrmBaseGene::ConnectAppServer() {
  // AppServer is cleared first, so a failure leaves it empty rather than holding an earlier
  // server.
  AppServer = Variant();
  try {
    if (MainMidas->Connected()) MainMidas->Close();
    LocalMode = IsLocalHostAddress(MainMidas->Address());
    // A local-host address creates the server object directly by its name. The user and session
    // ticket are set only on the remote path.
    if (LocalMode) {
      const DispatchPtr server = CreateOleObject(MainMidas->ServerName());
      MainMidas->SetAppServer(server);
      AppServer = Variant(server);
    } else {
      MainMidas->SetUser(UserID);
      MainMidas->Connection().SetTicket(HostSessionTicket());
      MainMidas->Open();
      if (MainMidas->Connected()) AppServer = MainMidas->AppServer();
    }
    // True means no exception was raised; an Open that did not connect still leaves AppServer
    // empty. Callers that need the server check its type, as LoadSchemeList does.
    return true;
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
    return false;
  }
}

QString TfrmBaseGene::ReadProgramEntry(const QString& moduleCode, bool& wantLog) {
  QString name;
  try {
    Variant entry;
    // Cell 0 of the entry is the name and cell 4 set to Y asks for logging. Cell 7, when present,
    // replaces the name under code page 437. A failed check leaves the name empty and wantLog
    // untouched.
    if (ValidateOrQuery(QStringLiteral("ADMMB"), QStringLiteral("01"), false, entry,
                        VarArrayOf({moduleCode}))) {
      name = VarToStr(entry[0]);
      wantLog = VarToStr(entry[4]) == QLatin1String("Y");
      if (entry.Bound(1).High >= 7 && LanguageCodePage() == QLatin1String("437"))
        name = VarToStr(entry[7]);
    }
  } catch (const std::exception&) {
    // An exception falls back to the module code itself, with no logging.
    name = moduleCode;
    wantLog = false;
  }
  return name;
}

// ------------------------------------------------------------------- validator calls

bool TfrmBaseGene::ValidateOrQuery(const QString& table, const QString& key, bool query,
                                   Variant& result, const Variant& parameters) {
  const Variant converted = QmConverter->ConvertUIToDB(parameters);
  // Without a dispatch validator every call returns false.
  if (ValidatorObject.Type() != VarType::Dispatch) return false;
  // Each is written on its own: a validator that refuses one still gets the other, so the
  // rights restriction is never dropped because the product could not be set.
  try {
    OlePut(ValidatorObject, QStringLiteral("ProductID"), ProductID);
  } catch (const std::exception&) {
  }
  try {
    OlePut(ValidatorObject, QStringLiteral("BaseLimited"), RightsRestriction);
  } catch (const std::exception&) {
  }
  bool answer = false;
  try {
    // The fifth cell is an out slot: args is handed to OleCallRef, and that cell is read back
    // afterwards as the result. query selects QueryData; otherwise CheckValue is called.
    VariantList args{table, key, DbName, converted, Variant()};
    answer = OleCallRef(ValidatorObject, query ? QStringLiteral("QueryData")
                                               : QStringLiteral("CheckValue"), args)
                 .ToBool();
    result = args[4];
  } catch (const std::exception&) {
    // A failing call returns false before result is written.
    return false;
  }
  if (Converted()) result = QmConverter->ConvertDBToUI(result);
  return answer;
}

bool TfrmBaseGene::ValidateWithMessage(const QString& table, const QString& key,
                                       const QString& typeLetter, int index, Variant& value,
                                       const Variant& parameters) {
  // While Cancel has focus, validation is skipped and counts as passing.
  if (btnCancel && btnCancel->Focused()) return true;
  Variant answer;
  // Empty or null parameters skip the validator, which is a pass with an empty value. An index of
  // -2 turns the check into a query.
  if (!parameters.IsEmpty() && !parameters.IsNull()) {
    if (!ValidateOrQuery(table, key, index == -2, answer, parameters)) {
#if QM_FRAMEWORK_GENERATION >= 2
      const QString text = GetMessageText(QStringLiteral("I"), QStringLiteral("000008"));
      // From generation 2 on, a failure with letter E or W is shown through a message code that
      // carries the fetched text as its argument. Other letters fail silently.
      if (typeLetter == QLatin1String("E")) ShowMessageCode(QStringLiteral("E;000001;") + text);
      if (typeLetter == QLatin1String("W")) ShowMessageCode(QStringLiteral("W;000004;") + text);
#else
      Q_UNUSED(typeLetter);
#endif
      return false;
    }
  }
  value = Variant();
  if (answer.IsEmpty() || answer.IsNull()) return true;
  // For a one-dimensional array answer with index inside its bounds, value is that cell.
  // Otherwise, for example index -1 or a scalar answer, value is the whole answer.
  const bool inside = answer.IsArray() && answer.DimCount() == 1 &&
                      index >= answer.Bound(1).Low && index <= answer.Bound(1).High;
  value = inside ? answer[index] : answer;
  return true;
}

void TfrmBaseGene::StoreRights(const Variant& answer) {
  // Cell 1 is comma-separated, and the flags come from field 4 as GetDelimitedField counts it. Its
  // 7th character sets flag A and its 8th sets flag B; each flag is on unless that character is N,
  // and off when the field is too short.
  const QString field4 = GetDelimitedField(VarToStr(answer[1]), QStringLiteral(","), 4);
  LookupFlagA = field4.size() >= 7 && field4[6] != QLatin1Char('N');
  LookupFlagB = field4.size() >= 8 && field4[7] != QLatin1Char('N');
  RightsText = VarToStr(answer[3]);
  // The restriction is joined with character code 3. It holds cell 4, then the count n from the
  // first cell of cell 5, then items 1 to n, each followed by the separator. For example, X with
  // items a and b gives X, 2, a and b, each ended by code 3.
  const QString sep(QChar(3));
  const Variant items = answer[5];
  const int n = items.IsArray() ? items.Cell(0).ToInt() : 0;
  QString restriction = VarToStr(answer[4]) + sep + QString::number(n) + sep;
  for (int i = 1; i <= n; ++i) restriction += VarToStr(items[i]) + sep;
  RightsRestriction = restriction;
  // The hook runs only after RightsRestriction is set, so it sees the new rights.
  AfterRightsLoaded();
}

// -------------------------------------------------------------------- lookup window

void TfrmBaseGene::ShowLookupWindow(const Variant& kind, const Variant& key,
                                    const Variant& parameter, Variant& result, bool flag,
                                    const QString& text) {
  // Without a dispatch lookup object, result is cleared and nothing is shown.
  if (LookupObject.Type() != VarType::Dispatch) {
    result = Variant();
    return;
  }
  // The request's 19 cells are positional, so inserting or moving one shifts every later one. Flag
  // B comes before flag A.
  const Variant request = VarArrayOf(
      {kind, key, QmConverter->ConvertUIToDB(parameter), flag, QmConverter->ConvertUIToDB(text),
       CompanyID, DbName, static_cast<int>(Handle()), 1, false, ProductID, "", "", "",
       RightsRestriction, LookupFlagB, LookupFlagA, HostObject, UserID});
  result = OleCall(LookupObject, QStringLiteral("F2GetData"), {request});
  if (Converted()) result = QmConverter->ConvertDBToUI(result);
}

void TfrmBaseGene::LoadPhrase(TControl* control) {
  // Without a lookup object or a control nothing happens, and an empty phrase leaves the control's
  // Text unchanged.
  if (LookupObject.Type() != VarType::Dispatch || !control) return;
  Variant answer = OleCall(LookupObject, QStringLiteral("GetPhrase"),
                           {UserID, DbName, static_cast<int>(Handle())});
  if (Converted()) answer = QmConverter->ConvertDBToUI(answer);
  const QString phrase = VarToStr(answer);
  if (!phrase.isEmpty()) SetStrPropByName(control, QStringLiteral("Text"), phrase);
}

}  // namespace qm

#include "environment/QMDownLoadNewFileU.h"
#include "framework/SvrController.h"
#include "platform/System.h"
#include "platform/widgets/Forms.h"

#include <QFileInfo>

namespace qm {

namespace {

// Whether a library file exists for a library name ("X.DLL" is X.so or libX.so).
QString ExistingLibrary(const QString& name) {
  // Only candidates containing a path separator are checked on disk, so a bare name is not
  // counted. The first that exists wins; otherwise the result is empty.
  for (const QString& candidate : LibraryCandidates(name))
    if (candidate.contains(QLatin1Char('/')) && QFileInfo::exists(candidate)) return candidate;
  return QString();
}

}  // namespace

// The program-update hand-off for a server library about to run here: the host's file
// information for it goes to the program update, which brings the library up to date (or
// installs it) when updates are allowed. A host without a file list leaves it as it is.
bool TfrmBaseGene::ServerLibraryUsable(const QString& path) {
  Variant info;
  try {
    info = OleCall(HostObject, QStringLiteral("GetFileList"),
                   {VarArrayOf({QFileInfo(path).fileName().toLower()})});
  } catch (const std::exception&) {
    info = Variant();
  }
  // The file the library is, or would be, on this system ("X.DLL" is X.so).
  QString local = ExistingLibrary(path);
  // When no file exists yet, the first candidate becomes the target, or the path itself when there
  // are no candidates.
  if (local.isEmpty()) {
    const QStringList candidates = LibraryCandidates(path);
    local = candidates.isEmpty() ? path : candidates.first();
  }
  QString error;
  // When the update step refuses, its error text is recorded and false is returned.
  if (UpdateFromFileInfo(VarToStr(info), local, true, error)) return true;
  RecordErrorText(error);
  return false;
}

// The server library of the module: the first package folder that holds it and passes the
// update step, else the "S_PKG" folder (or the first one).
QString TfrmBaseGene::FindServerLibrary(const QString& moduleCode) {
  TCorvaneIniS config;
  QStringList folders;
  config.GetWorkDLLPaths(folders);
  QString sPkg;
  for (const QString& folder : folders) {
    // A candidate is the folder, the module code and S.DLL joined directly; for example, /pkg/
    // with AB gives /pkg/ABS.DLL, so folders must end with a separator.
    const QString candidate = folder + moduleCode + QStringLiteral("S.DLL");
    if (!ExistingLibrary(candidate).isEmpty() && ServerLibraryUsable(candidate)) return candidate;
    // The first folder whose name contains S_PKG, in any case, is kept as the fallback.
    if (sPkg.isEmpty() && folder.toUpper().contains(QLatin1String("S_PKG"))) sPkg = folder;
  }
  if (folders.isEmpty()) return QString();
  const QString path =
      (sPkg.isEmpty() ? folders.first() : sPkg) + moduleCode + QStringLiteral("S.DLL");
  // The fallback file may not exist yet. Its path is returned only if the update step succeeds for
  // it.
  return ServerLibraryUsable(path) ? path : QString();
}

bool TfrmBaseGene::RunOnLocalServer(const QString& jobId, const QString& moduleCode,
                                    const QString& runId, int mode, const Variant& values,
                                    const QString& dbName, const QString& programType,
                                    const QString& serverClass, const QString& userId,
                                    const QString& companyId, const QString& reportText) {
  Q_UNUSED(serverClass);
  // Pending messages are processed before the run, and the guard's destructor processes them again
  // on every return.
  ProcessMessages();
  // Pending messages are processed again however the run ends.
  struct ProcessAfterwards {
    ~ProcessAfterwards() { ProcessMessages(); }
  } processAfterwards;
  const QString path = FindServerLibrary(moduleCode);
  QString reason;
  // A failed load leaves library null with reason set, and a missing entry symbol leaves entry
  // null.
  std::unique_ptr<Library> library = path.isEmpty() ? nullptr : Library::Load(path, &reason);
  auto entry = library ? reinterpret_cast<TGetSvrControllerFunction>(
                             library->Symbol(kGetSvrControllerName))
                       : nullptr;
  if (!entry) {
    // The recorded text names the step that failed: no package folder, the loader's reason, or the
    // missing entry point.
    RecordErrorText(path.isEmpty() ? QStringLiteral("%1S.DLL: no package folder").arg(moduleCode)
                                   : reason.isEmpty() ? path + ": no GetSvrController" : reason);
    return false;
  }
  const QString type = programType.toUpper();
  // Programs of type B send seven cells in their own order. All other types send twelve, including
  // the report text, mode and language code page.
  const Variant params =
      type != QLatin1String("B")
          ? VarArrayOf({jobId, reportText, companyId, userId, dbName, values, mode, type, runId,
                        ProductID, CaptionsBuilt, LanguageCodePage()})
          : VarArrayOf({jobId, companyId, userId, values, dbName, runId, ProductID});
  bool ran = false;
  // The controller is owned here and is destroyed before the library is released, since its code
  // comes from that library.
  std::unique_ptr<TSvrController> controller(entry());
  if (!controller) {
    RecordErrorText(path + QStringLiteral(": GetSvrController gave no controller"));
    return false;
  }
  try {
    // A throwing run is recorded and leaves ran false. The controller's own message text is
    // recorded afterwards in either case.
    controller->Run(params);
    ran = true;
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
  }
  RecordErrorText(QString::fromStdU16String(controller->GetMessageText()));
  controller.reset();
  library.reset();  // the one system that had to keep it loaded never reports itself here
  return ran;
}

}  // namespace qm
