// TfrmBaseGene: saved condition schemes. The scheme pane lists the user's schemes of this
// program; its tool bar and menus save, open, rename and delete them on the application server.
#include "framework/BaseGene.h"

#include "controls/SelectPanelModel.h"
#include "environment/LibStrs.h"
#include "environment/schedule/DateRules.h"
#include "language/CodeConverter.h"
#include "platform/Automation.h"
#include "platform/CodePages.h"
#include "platform/Locale.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/DBClient.h"
#include "platform/widgets/Menus.h"

#include <QApplication>
#include <QGuiApplication>

#include <algorithm>

namespace qm {

namespace {

// The longest scheme name, in bytes of the client code page.
constexpr std::size_t kSchemeNameBytes = 20;

// The hourglass while a remote operation runs.
class WaitCursor {
 public:
  // Override cursors stack, so the constructor's set must be matched by this scope's restore.
  // Because the restore sits in the destructor, it also runs when the remote call inside the scope
  // throws.
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// The date rule kept for a component, when it has one.
std::optional<TDateRule> RuleFor(const TStrings* rules, const QString& component) {
  if (!rules) return std::nullopt;
  // Each line is parsed as a rule, and lines that do not parse are skipped. The first rule whose
  // name matches the component, ignoring case, is returned, so a later rule with the same name is
  // not used.
  for (const QString& text : rules->Lines()) {
    std::optional<TDateRule> rule = TDateRule::Parse(text);
    if (rule && rule->Name.compare(component, Qt::CaseInsensitive) == 0) return rule;
  }
  return std::nullopt;
}

// A date (YYYYMMDD) as a switched-on move gives it; a blank date stays blank.
QString RuledDate(const QString& date, const TDateMove& move) {
  // A blank or whitespace-only date is returned unchanged. Any date is also returned unchanged
  // when the move is switched off; only in the remaining case is MovedDate called.
  if (date.trimmed().isEmpty() || !move.On) return date;
  return MovedDate(date, move);
}

// The value line of a date condition with its rule applied: a single date's text moved, or
// the begin and final dates of a panel's range each moved by their half of the rule. Lines of
// anything else (a panel's list of values) stay as they are.
QString RuledValueLine(const TDateRule& rule, const QString& property, const QString& line) {
  // A rule that is not a range moves only the value of the property named text, compared ignoring
  // case. Every other property's line passes through unmoved.
  if (!rule.Range)
    return property.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0
               ? RuledDate(line, rule.Begin)
               : line;
  // A line that does not parse as a panel value is kept as written. So is a panel whose style is
  // neither a range nor a user choice that is switched on.
  std::optional<TPanelValue> value = ParsePanelValue(line);
  if (!value || !(value->Style == sp_Range || (value->Style == sp_UserChoice && value->UserChoice)))
    return line;
  // Begin follows the rule's Begin move and Final follows its End move. Each half is skipped when
  // its date is blank or its move is off, and the value is then written back in its saved form.
  value->Begin = RuledDate(value->Begin, rule.Begin);
  value->Final = RuledDate(value->Final, rule.End);
  return SavedPanelValue(*value);
}

}  // namespace

// The text is looked up under the form's class name by key, and the built-in UTF-8 text is passed
// along as the default.
QString TfrmBaseGene::SchemeText(const char* key, const char* def) const {
  return LanguageText(QStringLiteral("TfrmBaseGene"), QLatin1String(key), true,
                      QString::fromUtf8(def));
}

QString TfrmBaseGene::SchemeNameFault(const QString& name) const {
  // The byte limit is measured after conversion to the client's UI code page. In a page where a
  // character takes two bytes, 10 characters (20 bytes) pass, while 11 (22 bytes) are refused.
  const int clientCodePage = QmConverter->UICodePage.toInt();
  if (WideToCodePage(name, clientCodePage).size() > kSchemeNameBytes)
    return SchemeText("sProjNameError", "方案名长度不可大于20!");
  // Control characters break the lists that show and keep names; a conversion into the
  // database's code page that does not come back the same would store another name.
  const bool control = std::any_of(name.begin(), name.end(),
                                   [](QChar c) { return c.unicode() < 0x20 || c == QChar(0x7f); });
  if (control || VarToStr(QmConverter->ConvertDBToUI(QmConverter->ConvertUIToDB(name))) != name)
    return SchemeText("sProjNameChars", "方案名含有无法保存的字符!");
  // An empty string means the name has no fault; callers test it with isEmpty.
  return QString();
}

// The key holds the name in the database code page, then the user, then the module. The delete and
// rename server calls send it whole, and the local data set is searched with its three cells in
// this order.
Variant TfrmBaseGene::SchemeKey(const QString& name) const {
  return VarArrayOf({QmConverter->ConvertUIToDB(name), UserID, ModuleCode});
}

void TfrmBaseGene::SetUpSchemeColumns() {
  lstCondition->Columns()->Clear();
  auto* name = static_cast<TListColumn*>(lstCondition->Columns()->Add());
  name->SetCaption(SchemeText("sProjectName", "方案名称"));
  name->SetWidth(-2);
  name->SetAlignment(taRightJustify);
  auto* created = static_cast<TListColumn*>(lstCondition->Columns()->Add());
  created->SetCaption(SchemeText("sCreateTime", "创建时间"));
  created->SetWidth(-2);
  created->SetAlignment(taLeftJustify);
  // The list is made editable so a scheme can be renamed in place. Each finished edit goes through
  // lstConditionEdited, and a double click opens the selected scheme as the Open button does.
  lstCondition->SetReadOnly(false);
  lstCondition->SetOnEdited(TLVEditedEvent::Of(this, &TfrmBaseGene::lstConditionEdited));
  lstCondition->SetOnDblClick(TNotifyEvent::Of(this, &TfrmBaseGene::btnOpenClick));
}

bool TfrmBaseGene::LoadSchemeList() {
  // Without a dispatch-type application server nothing is loaded, and false tells the caller the
  // list was left as it was.
  if (AppServer.Type() != VarType::Dispatch) return false;
  WaitCursor wait;
  // The current view style is saved and the list is refilled in list view. The style is put back
  // once every row is added, inside the same BeginUpdate/EndUpdate bracket.
  const TViewStyle style = lstCondition->ViewStyle();
  lstCondition->Items()->BeginUpdate();
  lstCondition->SetViewStyle(vsList);
  lstCondition->Items()->Clear();
  OleCall(AppServer, QStringLiteral("LoadTable"), {VarArrayOf({UserID, ModuleCode})});
  // The data set is closed and reopened after the server call, so its rows are read again once the
  // server has loaded the table for this user and module.
  ClientDataSet1->Close();
  ClientDataSet1->Open();
  for (ClientDataSet1->First(); !ClientDataSet1->Eof(); ClientDataSet1->Next()) {
    TListItem* item = lstCondition->Items()->Add();
    item->SetImageIndex(0);
    item->SetCaption(VarToStr(QmConverter->ConvertDBToUI(
        ClientDataSet1->FieldByName(QStringLiteral("NCONDITION"))->Value())));
    // CREATE_DATE is kept in the compact yyyymmdd form that SaveScheme writes. A value that
    // converts to 0 leaves the creation column blank.
    const double created =
        CompactToDate(ClientDataSet1->FieldByName(QStringLiteral("CREATE_DATE"))->AsString());
    item->SubItems()->Add(created ? FormatDateTime(Formats().ShortDateFormat, created) : QString());
  }
  lstCondition->SetViewStyle(style);
  lstCondition->Items()->EndUpdate();
  return true;
}

bool TfrmBaseGene::SaveScheme(const QString& names, const QString& name, bool replace) {
  try {
    QString values;
    // Each ';'-separated entry names a component and property as Component.Property and gives one
    // value line in the same order. This keeps saved names and values aligned line for line.
    for (const QString& raw : names.split(QLatin1Char(';'))) {
      const QString entry = raw.trimmed();
      const int dot = entry.indexOf(QLatin1Char('.'));
      // An entry without a dot, with a leading dot, or naming no component gives an empty line,
      // which still keeps its place.
      TComponent* c = dot > 0 ? FindComponent(entry.left(dot)) : nullptr;
      QString line = c ? ReadPropertyText(c, entry.mid(dot + 1)) : QString();
      // A date condition with a rule stores the date its rule gives.
      if (const std::optional<TDateRule> rule = c ? RuleFor(DateRules, c->Name()) : std::nullopt)
        line = RuledValueLine(*rule, entry.mid(dot + 1), line);
      // Every line, the last included, ends with CR LF.
      values += line + QStringLiteral("\r\n");
    }
    // The record holds the name and values in the database code page, the user, today's date as
    // yyyymmdd, the module, the raw names list and the replace flag.
    const Variant answer = OleCall(
        AppServer, QStringLiteral("InsertConTable"),
        {VarArrayOf({QmConverter->ConvertUIToDB(name), UserID,
                     FormatDateTime(QStringLiteral("yyyymmdd"), Now()), ModuleCode, names,
                     QmConverter->ConvertUIToDB(values), replace})});
    // Empty answer text means the save succeeded. Any other text, or a std::exception on the way,
    // makes the method return false.
    return VarToStr(answer).isEmpty();
  } catch (const std::exception&) {
    return false;
  }
}

// This base hook runs after every open that found its record, whether or not the values were
// restored; here it only returns true.
bool TfrmBaseGene::AfterSchemeOpened() { return true; }

void TfrmBaseGene::btnOpenClick(QObject*) {
  TListItem* selected = lstCondition->Selected();
  if (!selected) return;
  const Variant key = SchemeKey(selected->Caption());
  VariantList values;
  for (int i = 0; i < key.CellCount(); ++i) values.push_back(key.Cell(i));
  // The scheme is looked up in the data set already loaded by LoadSchemeList. No selection, an
  // inactive data set or a missing record ends the open without a message.
  if (!ClientDataSet1->Active() || !ClientDataSet1->FindKey(values)) return;
  bool restored = false;
  {
    WaitCursor wait;
    // The stored names are passed as text, and the stored values are converted back to the UI code
    // page first, reversing the conversion SaveScheme applied.
    restored = ApplySavedValues(
        ClientDataSet1->FieldByName(QStringLiteral("SCONDITION"))->AsString(),
        VarToStr(QmConverter->ConvertDBToUI(
            ClientDataSet1->FieldByName(QStringLiteral("VCONDITION"))->Value())));
  }
  // The type letter R falls to the default cases, so the message shows as a custom dialog with
  // only an OK button.
  if (!restored) ShowMessageByNumber(QStringLiteral("R"), QStringLiteral("200235"), {});
  AfterSchemeOpened();
}

void TfrmBaseGene::btnDeleteClick(QObject*) {
  TListItem* selected = lstCondition->Selected();
  if (!selected) return;
  const QString name = selected->Caption();
  const TModalResult answer = QmConverter->ShowConvertedMessage(
      SchemeText("sDeleteProj", "确实要删除此方案吗？") + name, mtConfirmation, mbYes | mbNo);
  // The delete is sent only after the user confirms. A non-empty server answer is raised as an
  // exception, leaving the list untouched, and only a successful delete reloads it.
  if (answer != mrYes) return;
  const QString reason =
      VarToStr(OleCall(AppServer, QStringLiteral("DeleteConTable"), {SchemeKey(name)}));
  if (!reason.isEmpty()) throw Exception(reason);
  LoadSchemeList();
}

void TfrmBaseGene::btnInsertClick(QObject*) {
  // Leaving the active control runs its exit check; a refusal stops the save silently.
  Handled = false;
  lstCondition->SetFocus();
}

void TfrmBaseGene::lstConditionEdited(QObject*, TListItem* item, QString& text) {
  const QString old = item->Caption();
  // Each refusal shows its message and puts the old caption back into text, so the list keeps the
  // previous name.
  const auto refuse = [&](const QString& message) {
    QmConverter->ShowConvertedMessage(message, mtError, mbOK);
    text = old;
  };
  if (text.trimmed().isEmpty()) return refuse(SchemeText("sProjNameEmpty", "方案名不可空白!"));
  if (const QString fault = SchemeNameFault(text); !fault.isEmpty()) return refuse(fault);
  // Names are compared exactly, case included. The item being edited is skipped, so keeping its
  // own name is not a clash.
  for (int i = 0; i < lstCondition->Items()->Count(); ++i) {
    TListItem* other = lstCondition->Items()->Item(i);
    if (other != item && other->Caption() == text)
      return refuse(SchemeText("sProjNameExist", "此方案名称已经存在！"));
  }
  // An unchanged name returns without any server call.
  if (text == old) return;
  const QString reason = VarToStr(
      OleCall(AppServer, QStringLiteral("ChangeConName"), {SchemeKey(old), SchemeKey(text)}));
  // On a server refusal the old caption is restored first, and then the server's text is thrown.
  if (!reason.isEmpty()) {
    refuse(SchemeText("sFailedRename", "更改方案名失败!"));
    throw Exception(reason);
  }
  // The matching row in the loaded data set is renamed as well, so a later open by the new caption
  // finds it without reloading the list.
  const Variant key = SchemeKey(old);
  if (ClientDataSet1->Active() &&
      ClientDataSet1->FindKey({key.Cell(0), key.Cell(1), key.Cell(2)})) {
    ClientDataSet1->Edit();
    ClientDataSet1->FieldByName(QStringLiteral("NCONDITION"))
        ->SetValue(QmConverter->ConvertUIToDB(text));
    ClientDataSet1->Post();
  }
}

void TfrmBaseGene::ToolButton1Click(QObject*) {
  // Tag cycles through 0, 1, 2, 3 and back to 0; from 3 the next click gives (3+1)%4 = 0, the icon
  // view.
  ToolButton1->Tag = (ToolButton1->Tag + 1) % 4;
  static const char* const handlers[] = {"ViewIconExecute", "ViewSmallIconExecute",
                                         "ViewListExecute", "ViewReportExecute"};
  // The handlers are called by name through Qt's meta-object system with a direct connection, so
  // each must stay invokable under exactly these names.
  QMetaObject::invokeMethod(this, handlers[ToolButton1->Tag], Qt::DirectConnection,
                            Q_ARG(QObject*, ToolButton1));
}

void TfrmBaseGene::SetSchemeView(TViewStyle style, TMenuItem* item) {
  lstCondition->Items()->BeginUpdate();
  lstCondition->SetViewStyle(style);
  lstCondition->Items()->EndUpdate();
  item->SetChecked(true);
}

// Each view is paired with its menu item: icon with N7, small icon with N8, list with N9 and
// report with N10.
void TfrmBaseGene::ViewIconExecute(QObject*) { SetSchemeView(vsIcon, N7); }
void TfrmBaseGene::ViewSmallIconExecute(QObject*) { SetSchemeView(vsSmallIcon, N8); }
void TfrmBaseGene::ViewListExecute(QObject*) { SetSchemeView(vsList, N9); }
void TfrmBaseGene::ViewReportExecute(QObject*) { SetSchemeView(vsReport, N10); }

}  // namespace qm
