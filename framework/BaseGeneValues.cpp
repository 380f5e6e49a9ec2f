// TfrmBaseGene: option values. The job package, date and year-month fields, required controls,
// the framework's handlers that stand in front of the controls' own, and the capture and
// restoring of control values by property name for saved schemes.
#include "framework/BaseGene.h"

#include "controls/SelectPanelModel.h"

#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "environment/LibStrs.h"
#include "framework/PanelAccess.h"
#include "language/CodeConverter.h"
#include "platform/Automation.h"
#include "platform/Locale.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/Properties.h"
#include "platform/widgets/Spin.h"
#include "platform/widgets/StdCtrls.h"

namespace qm {

namespace {

// ColorRequired paints required controls and panel parts with this colour; RestoreColors can only
// undo it for controls that RememberColors recorded beforehand.
constexpr qint32 kRequiredColor = 0xAFFFFF;  // pale yellow: blue AF, green FF, red FF
// ApplySavedValues splits its value string on CRLF, while its name string is split on ';'.
const QString kCrLf = QStringLiteral("\r\n");

// True when the trimmed text parses as a base-10 int: " 3 " and "-1" pass, while "Y" and "" fail.
// CheckRequired uses this to skip entries whose flag is a number.
bool IsWholeNumber(const QString& text) {
  bool ok = false;
  text.trimmed().toInt(&ok);
  return ok;
}

// A compact yyyymmdd key must convert to a nonzero date and also fall within the range. The range
// test compares strings character by character, so "17521231" fails it. It matches date order only
// for 8-digit keys.
bool IsValidKeyDate(const QString& key) {
  return CompactToDate(key) != 0 && key >= QLatin1String("17530101") &&
         key <= QLatin1String("99991231");
}

// One comma-separated entry of the required list, written as "name;flag;part".
struct RequiredEntry {
  QString name, flag;
  int part = 0;
};

// Missing fields come back empty from value(), and a part that is not an integer becomes 0.
// Example: "edCust;Y;2" gives edCust, Y, 2, and "edCust" alone gives edCust, "", 0.
RequiredEntry ParseRequired(const QString& entry) {
  const QStringList f = entry.split(QLatin1Char(';'));
  RequiredEntry e{f.value(0).trimmed(), f.value(1).trimmed(), 0};
  bool ok = false;
  e.part = f.value(2).trimmed().toInt(&ok);
  if (!ok) e.part = 0;
  return e;
}

}  // namespace

// ------------------------------------------------------------------------------ lists

void TfrmBaseGene::ClearOptionLists() {
  // Only the name lists are cleared. Saved handlers and colours stay in their memories until
  // ClearMemories runs.
  requiredControls_.clear();
  dateControls_.clear();
  YearMonthControls.clear();
}

void TfrmBaseGene::ClearMemories() {
  colorMemory_.clear();
  dateHandlerMemory_.clear();
  buttonHandlerMemory_.clear();
}

void TfrmBaseGene::CreateDateRuleList() {
  // The list is created once, owned by the form, and emptied on every call.
  if (!DateRules) DateRules = new TStrings(this);
  DateRules->Clear();
}

// ------------------------------------------------------------------------------ colours

void TfrmBaseGene::RememberColors() {
  // Walks the control tree depth-first with an explicit stack and records each named control's
  // Color by name. A select panel is stored as three keys such as "spArea.edBegin", and the walk
  // does not descend into it. The walk also does not descend into spin edits.
  colorMemory_.clear();
  std::vector<TWinControl*> stack{this};
  while (!stack.empty()) {
    TWinControl* parent = stack.back();
    stack.pop_back();
    for (TControl* c : parent->Controls()) {
      if (IsSelectPanel(c)) {
        for (const char* part : {"edBegin", "edFinal", "ListBox"})
          if (TWinControl* p = PanelPart(c, part))
            colorMemory_.insert(c->Name() + QLatin1Char('.') + QLatin1String(part), p->Color());
        continue;
      }
      // Unnamed controls are skipped because RestoreColors finds controls again by name.
      if (HasPublishedProp(c, QStringLiteral("Color")) && !c->Name().isEmpty())
        colorMemory_.insert(c->Name(), c->Color());
      auto* win = qobject_cast<TWinControl*>(c);
      if (win && !qobject_cast<TSpinEdit*>(c)) stack.push_back(win);
    }
  }
}

void TfrmBaseGene::RestoreColors() {
  for (auto it = colorMemory_.constBegin(); it != colorMemory_.constEnd(); ++it) {
    // The key is split at its first '.'. "spArea.edBegin" gives spArea and the part edBegin;
    // "edName" gives an empty part, so the colour goes back to the control itself.
    const QString name = it.key().section(QLatin1Char('.'), 0, 0);
    const QString part = it.key().section(QLatin1Char('.'), 1);
    TComponent* c = FindComponent(name);
    // A component that no longer exists is skipped silently.
    if (!c) continue;
    auto* control = qobject_cast<TControl*>(
        part.isEmpty() ? c->Object() : PanelPart(c->Object(), part.toLatin1().constData()));
    if (control) control->SetColor(it.value());
  }
}

// ------------------------------------------------------------------------- date settings

int TfrmBaseGene::DateKind() {
  bool ok = false;
  // The date kind comes from Sys001, and any value that is not an integer falls back to 1. Kind 1
  // is year/month/day, 2 is month/day/year, 3 is day/month/year, and 4 and 5 hold a year counted
  // from 1911.
  const int kind = SystemSetting(QStringLiteral("Sys001")).trimmed().toInt(&ok);
  return ok ? kind : 1;
}

QString TfrmBaseGene::DateSeparator() {
  const QString separator = SystemSetting(QStringLiteral("Sys002"));
  // An empty Sys002 setting means the '/' separator is used.
  return separator.isEmpty() ? QStringLiteral("/") : separator;
}

namespace {
// The digits of the year, month and day fields of a date kind.
QString DatePattern(int kind, bool yearMonth) {
  // Kind 4 has a two-digit year field and kind 5 a three-digit one. Kind 1 and every kind outside
  // 2 to 5 share the four-digit, year-first pattern.
  switch (kind) {
    case 2:
    case 3: return yearMonth ? QStringLiteral("99/9999") : QStringLiteral("99/99/9999");
    case 4: return yearMonth ? QStringLiteral("99/99") : QStringLiteral("99/99/99");
    case 5: return yearMonth ? QStringLiteral("999/99") : QStringLiteral("999/99/99");
    default: return yearMonth ? QStringLiteral("9999/99") : QStringLiteral("9999/99/99");
  }
}
}  // namespace

QString TfrmBaseGene::DateMask() {
  // The mask's second field "1" keeps the literals in the text, and its third field makes space
  // the blank character. IsControlEmpty relies on that "1". Example: kind 1 with separator "-"
  // gives "9999-99-99;1; ".
  return QString(DatePattern(DateKind(), false)).replace(QLatin1Char('/'), DateSeparator()) +
         QStringLiteral(";1; ");
}

QString TfrmBaseGene::YearMonthMask() {
  return QString(DatePattern(DateKind(), true)).replace(QLatin1Char('/'), DateSeparator()) +
         QStringLiteral(";1; ");
}

QString TfrmBaseGene::BlankDateText() {
  // Each digit position becomes a space and the separators stay. Kind 1 with "/" gives "    /  /
  // ", which DisplayDateToKey compares after trimming to detect an untouched field.
  return QString(DatePattern(DateKind(), false))
      .replace(QLatin1Char('9'), QLatin1Char(' '))
      .replace(QLatin1Char('/'), DateSeparator());
}

QString TfrmBaseGene::BlankYearMonthText() {
  return QString(DatePattern(DateKind(), true))
      .replace(QLatin1Char('9'), QLatin1Char(' '))
      .replace(QLatin1Char('/'), DateSeparator());
}

// Turns displayed text into a yyyymmdd key. Empty text gives def, or an empty string when
// useDefault is false. Blank mask text gives an empty string. Anything that is not three integer
// parts comes back unchanged, and IsValidKeyDate then rejects it. Month and day are not
// range-checked here. Example: kind 3 "05/03/2024" gives "20240305", and kind 4 "113/03/05" gives
// 113+1911 = 2024, so "20240305".
QString TfrmBaseGene::DisplayDateToKey(const QString& text, bool useDefault, const QString& def) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return useDefault ? def : QString();
  if (t == BlankDateText().trimmed()) return QString();
  const QStringList parts = t.split(DateSeparator());
  if (parts.size() != 3) return text;
  int p[3];
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    p[i] = parts[i].trimmed().toInt(&ok);
    if (!ok) return text;
  }
  // An era year is counted from 1911, and the largest one still is a year.
  qlonglong y = 0;
  int m = 0, d = 0;
  switch (DateKind()) {
    case 1: y = p[0], m = p[1], d = p[2]; break;
    case 2: m = p[0], d = p[1], y = p[2]; break;
    case 3: d = p[0], m = p[1], y = p[2]; break;
    case 4:
    case 5: y = p[0] + 1911LL, m = p[1], d = p[2]; break;
    // A kind outside 1 to 5 yields an empty key.
    default: return QString();
  }
  // Month and day are zero-padded to two digits (3 becomes "03"); the year is written as it is.
  return QStringLiteral("%1%2%3").arg(y).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
}

// Turns displayed year-month text into a yyyymm key. Empty text, or text that is only the
// separator, gives an empty string. Anything other than two nonzero integer parts comes back
// unchanged. Kinds 2 and 3 put the month first. Example: kind 5 "113/07" gives "202407".
QString TfrmBaseGene::DisplayYearMonthToKey(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t == DateSeparator()) return QString();
  const QStringList parts = t.split(DateSeparator());
  int a = 0, b = 0;
  bool okA = false, okB = false;
  if (parts.size() == 2) {
    a = parts[0].trimmed().toInt(&okA);
    b = parts[1].trimmed().toInt(&okB);
  }
  // A part that is not a whole number, or that is 0, leaves no valid key.
  if (!okA || !okB || a == 0 || b == 0) return text;
  const auto key = [](qlonglong year, int month) {
    return QStringLiteral("%1%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
  };
  switch (DateKind()) {
    case 1: return key(a, b);
    case 2:
    case 3: return key(b, a);
    case 4:
    case 5: return key(a + 1911LL, b);
    default: return QString();
  }
}

// ---------------------------------------------------------------------- date controls

void TfrmBaseGene::SetDateControls(const QString& names) {
  // An unchanged list does nothing. When the new list does not contain "edPrintDate", the previous
  // list is appended to it, so the old names stay hooked along with the new ones. A list
  // containing edPrintDate replaces the old list.
  QString list = names.trimmed();
  if (list == dateControls_) return;
  // Unhooking first puts each control's own OnEnter and OnExit back and takes them out of
  // dateHandlerMemory_, so the hook below records them afresh.
  if (!dateControls_.isEmpty()) UnhookDateControls(dateControls_);
  if (!list.contains(QLatin1String("edPrintDate")) && !dateControls_.isEmpty())
    list += QLatin1Char(',') + dateControls_;
  dateControls_ = list;
  HookDateControls(list);
}

// For each found name, keeps the control's own OnEnter and OnExit under "name.event" and installs
// the framework handlers in their place. Select panels are also switched to date values, with the
// separator and the date kind (kinds outside 1 to 5 are sent as 0). Names that match no component
// are skipped.
void TfrmBaseGene::HookDateControls(const QString& names) {
  const int kind = DateKind();
  for (const QString& raw : names.split(QLatin1Char(','))) {
    const QString name = raw.trimmed();
    TComponent* c = FindComponent(name);
    if (!c) continue;
    QObject* o = c->Object();
    for (const char* event : {"OnEnter", "OnExit"}) {
      if (!HasPublishedProp(o, QLatin1String(event))) continue;
      const QString key = name + QLatin1Char('.') + QLatin1String(event);
      const TMethod own = GetMethodPropByName(o, QLatin1String(event));
      const TNotifyEvent framework = qstrcmp(event, "OnEnter") == 0 ? onDateFieldEnter_
                                                                     : onDateFieldExit_;
      // The framework handler is never stored as the control's own. Otherwise hooking twice would
      // make DateFieldEvent call itself through the saved handler.
      if (own.Assigned() && !(own == framework.Method())) dateHandlerMemory_.insert(key, own);
      SetMethodPropByName(o, QLatin1String(event), framework.Method());
    }
    if (IsSelectPanel(o)) {
      SetPropByPath(o, QStringLiteral("ValueType"), QStringLiteral("vt_Date"));
      SetStrPropByName(o, QStringLiteral("DateSign"), DateSeparator());
      SetOrdPropByName(o, QStringLiteral("DateType"), kind >= 1 && kind <= 5 ? kind : 0);
    }
  }
}

// take() removes each saved handler as it is put back. A control with no saved entry gets a
// default-constructed TMethod.
void TfrmBaseGene::UnhookDateControls(const QString& names) {
  for (const QString& raw : names.split(QLatin1Char(','))) {
    const QString name = raw.trimmed();
    TComponent* c = FindComponent(name);
    if (!c) continue;
    for (const char* event : {"OnEnter", "OnExit"})
      SetMethodPropByName(c->Object(), QLatin1String(event),
                          dateHandlerMemory_.take(name + QLatin1Char('.') + QLatin1String(event)));
  }
}

TMethod TfrmBaseGene::SavedHandler(const QHash<QString, TMethod>& memory, const QString& name,
                                   const QString& event) const {
  // An absent key yields a default TMethod, which FromMethod treats as no handler.
  return memory.value(name + QLatin1Char('.') + event);
}

void TfrmBaseGene::DateFieldEnter(QObject* sender) { DateFieldEvent(sender, true); }

void TfrmBaseGene::DateFieldExit(QObject* sender) {
  // Leaving a field while Cancel has focus skips both the check and the field's own OnExit, so a
  // bad date cannot block cancelling.
  if (btnCancel->Focused()) return;
  DateFieldEvent(sender, false);
}

// The framework's check of a date or year-month field, then the field's own handler.
void TfrmBaseGene::DateFieldEvent(QObject* sender, bool entering) {
  auto* control = qobject_cast<TControl*>(sender);
  if (!control) return;
  Handled = false;
  const QString name = control->Name();
  // dateControls_ is the comma-separated name string, so this is a substring test on it.
  if (dateControls_.contains(name)) {
    Handled = Handled || !CheckDate(control, entering);
  } else if (YearMonthControls.contains(name)) {
    Handled = Handled || !CheckYearMonth(control, entering);
  }
  // On a failed check, the message is shown and the field's own handler does not run. Handled
  // stays true for other code to read.
  if (Handled) {
    ShowMessageCode(QStringLiteral("E;000005"));
    return;
  }
  const TMethod own = SavedHandler(dateHandlerMemory_, name,
                                   entering ? QStringLiteral("OnEnter") : QStringLiteral("OnExit"));
  // The handler saved by HookDateControls runs only after the framework check has passed.
  if (auto handler = TNotifyEvent::FromMethod(own)) (*handler)(control);
}

bool TfrmBaseGene::CheckDate(TControl* control, bool entering) {
  return CheckDateField(control, entering, false);
}

bool TfrmBaseGene::CheckYearMonth(TControl* control, bool entering) {
  return CheckDateField(control, entering, true);
}

// Entering sets the mask (or the blank text of a plain edit that is empty); leaving validates
// each edit and focuses the first invalid one.
bool TfrmBaseGene::CheckDateField(TControl* control, bool entering, bool yearMonth) {
  // A select panel only gets its EditMask on entering; on leaving, its edBegin and edFinal are
  // both checked. Any other control type shows the accepted types and returns false, and
  // DateFieldEvent then also reports E;000005.
  const QString mask = yearMonth ? YearMonthMask() : DateMask();
  std::vector<TCustomEdit*> edits;
  if (IsSelectPanel(control)) {
    if (entering) {
      SetStrPropByName(control, QStringLiteral("EditMask"), mask);
      return true;
    }
    for (const char* part : {"edBegin", "edFinal"})
      if (auto* e = qobject_cast<TCustomEdit*>(PanelPart(control, part))) edits.push_back(e);
  } else if (auto* edit = qobject_cast<TCustomEdit*>(control)) {
    edits.push_back(edit);
  } else {
    const QString text =
        yearMonth ? LanguageText(QStringLiteral("TfrmBaseGene"), QStringLiteral("sYMPramError"),
                                 true, QStringLiteral("判断年月的函数第一个参数错误, 只能传下列三种物件:"))
                  : LanguageText(QStringLiteral("TfrmBaseGene"), QStringLiteral("sDatePramError"),
                                 true, QStringLiteral("判断日期的函数第一个参数错误, 只能传下列三种物件:"));
    ShowMessage(text + QStringLiteral("\rTSelectPanel, TMaskedit, TEdit"));
    return false;
  }
  if (entering) {
    for (TCustomEdit* e : edits) {
      // Plain edits get the blank text only when empty, so text already typed is kept.
      if (auto* masked = qobject_cast<TCustomMaskEdit*>(e))
        masked->SetEditMask(mask);
      else if (e->GetText().isEmpty())
        e->SetText(yearMonth ? BlankYearMonthText() : BlankDateText());
    }
    return true;
  }
  for (TCustomEdit* e : edits) {
    QString key;
    if (yearMonth) {
      const QString text = e->GetText().trimmed();
      // An empty year-month is allowed. Otherwise "01" is appended so the first of the month is
      // validated: kind 1 "2024/07" gives "20240701", while an unparsed "ab/07" gives "ab/0701",
      // which fails.
      if (text.isEmpty() || text == DateSeparator()) continue;
      key = DisplayYearMonthToKey(text) + QStringLiteral("01");
    } else {
      // Empty or blank text yields an empty key, which the test below lets pass.
      key = DisplayDateToKey(e->GetText(), false, QStringLiteral("-1"));
    }
    // The first invalid edit is focused if it can take focus, and later edits are not checked.
    if (!key.isEmpty() && !IsValidKeyDate(key)) {
      if (e->CanFocus()) e->SetFocus();
      return false;
    }
  }
  return true;
}

QString TfrmBaseGene::ShowDateWindow(const QString& text) {
  // The picker is used only when LookupObject is an automation dispatch object; otherwise an empty
  // string comes back.
  if (LookupObject.Type() != VarType::Dispatch) return QString();
  // The picker starts from an 8-character text, or from today as yyyymmdd otherwise. The first
  // array element tells it whether the kind is 4 or 5.
  const QString start = text.size() == 8 ? text : FormatDateTime(QStringLiteral("yyyymmdd"), Now());
  Variant answer;
  try {
    answer = OleCall(LookupObject, QStringLiteral("ShowInputDay"),
                     {VarArrayOf({DateKind() > 3, start, DbName})});
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
    // A failing call is recorded, and the field keeps its current text. A picker that returns
    // nothing also keeps the text.
    return text;
  }
  const QString chosen = VarToStr(answer).trimmed();
  if (chosen.isEmpty()) return text;
  return FormatDateText(DateKind(), DateSeparator(), CompactToDate(chosen));
}

// --------------------------------------------------------------------- required controls

void TfrmBaseGene::SetRequiredControls(const QString& list) {
  const QString trimmed = list.trimmed();
  // A previous list is undone first: remembered colours are restored and each button's saved
  // OnClick is put back. Colours come back only if RememberColors ran earlier.
  if (!requiredControls_.isEmpty()) {
    RestoreColors();
    // The key's part before '.', as in "btnOk.OnClick", names the button.
    for (auto it = buttonHandlerMemory_.constBegin(); it != buttonHandlerMemory_.constEnd(); ++it)
      if (TComponent* b = FindComponent(it.key().section(QLatin1Char('.'), 0, 0)))
        SetMethodPropByName(b->Object(), QStringLiteral("OnClick"), it.value());
  }
  requiredControls_ = trimmed;
  bool namesComponent = false;
  // Empty entries such as ",," are skipped, and ParseRequired trims each name. The buttons are
  // hooked only if at least one entry names an existing component.
  for (const QString& raw : trimmed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const RequiredEntry e = ParseRequired(raw);
    TComponent* c = FindComponent(e.name);
    if (!c) continue;
    namesComponent = true;
    ColorRequired(c->Object(), e.part);
  }
  if (namesComponent) HookActionButtons();
}

// Part 1 colours edBegin, 2 edFinal, 3 ListBox, and 0 (or any value outside 0 to 3) all three.
// Example: part 2 colours only edFinal.
void TfrmBaseGene::ColorRequired(QObject* control, int part) {
  if (IsSelectPanel(control)) {
    if (part < 0 || part > 3) part = 0;
    const std::pair<const char*, bool> parts[] = {
        {"edBegin", part == 0 || part == 1}, {"edFinal", part == 0 || part == 2},
        {"ListBox", part == 0 || part == 3}};
    for (const auto& [name, coloured] : parts)
      if (TWinControl* p = PanelPart(control, name); p && coloured) p->SetColor(kRequiredColor);
    return;
  }
  if (HasPublishedProp(control, QStringLiteral("Color")))
    SetOrdPropByName(control, QStringLiteral("Color"), kRequiredColor);
}

void TfrmBaseGene::HookActionButtons() {
  for (const char* name : {"btnOk", "btnQuery", "btnDesign", "btnPeriod"}) {
    TComponent* c = FindComponent(QLatin1String(name));
    if (!c) continue;
    const QString key = QLatin1String(name) + QStringLiteral(".OnClick");
    // The handler is stored only the first time. After SetRequiredControls has put it back, a
    // second hook would otherwise still find the right one, but it also keeps an earlier stored
    // handler from being replaced by the framework's own.
    if (!buttonHandlerMemory_.contains(key))
      buttonHandlerMemory_.insert(key, GetMethodPropByName(c->Object(), QStringLiteral("OnClick")));
    SetMethodPropByName(c->Object(), QStringLiteral("OnClick"), onRequiredExit_.Method());
  }
}

// The required check runs for btnQuery, btnDesign and btnOk, and for any sender while btnPeriod
// exists and is down. On failure with btnPeriod present, the button is raised and the last tab
// hidden unless the last page is active. After any failure the button's own OnClick is skipped.
void TfrmBaseGene::RequiredExit(QObject* sender) {
  Handled = false;
  TComponent* period = FindComponent(QStringLiteral("btnPeriod"));
  const bool periodDown = period && GetOrdPropByName(period->Object(), QStringLiteral("Down"));
  const QString name = sender ? sender->objectName() : QString();
  const bool tested = name == QLatin1String("btnQuery") || name == QLatin1String("btnDesign") ||
                      name == QLatin1String("btnOk") || (period && periodDown);
  // CheckRequired returns true when it found an empty required control.
  if (tested) Handled = CheckRequired(requiredControls_);
  if (period && Handled) {
    if (pgOption->ActivePageIndex() != pgOption->PageCount() - 1) {
      SetOrdPropByName(period->Object(), QStringLiteral("Down"), 0);
      if (TTabSheet* last = pgOption->Pages(pgOption->PageCount() - 1)) last->SetTabVisible(false);
    }
    return;
  }
  if (Handled) return;
  const TMethod own = SavedHandler(buttonHandlerMemory_, name, QStringLiteral("OnClick"));
  if (auto handler = TNotifyEvent::FromMethod(own)) (*handler)(sender);
}

// Entries whose flag is a whole number or "N" (any case) are not required, so "edCust;N" and
// "edCust;0" are skipped, but "edCust;Y" and a bare "edCust" are tested. A range panel is empty
// when either edit is empty, and a list panel when it has no rows. The first empty control stops
// the scan.
bool TfrmBaseGene::CheckRequired(const QString& list) {
  for (const QString& raw : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const RequiredEntry e = ParseRequired(raw);
    if (IsWholeNumber(e.flag) || e.flag.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0)
      continue;
    TComponent* c = FindComponent(e.name);
    auto* control = c ? qobject_cast<TControl*>(c->Object()) : nullptr;
    if (!control) continue;
    auto* win = qobject_cast<TWinControl*>(control);
    TWinControl* focusTarget = win ? FocusTargetOf(win) : nullptr;
    bool empty = false;
    if (IsSelectPanel(control)) {
      if (PanelTakesRange(control)) {
        auto* begin = PanelPart(control, "edBegin");
        auto* final = PanelPart(control, "edFinal");
        empty = (begin && IsControlEmpty(begin)) || (final && IsControlEmpty(final));
      } else {
        auto* list = qobject_cast<TListView*>(PanelPart(control, "ListBox"));
        empty = list && list->Items()->Count() == 0;
      }
    } else {
      empty = IsControlEmpty(control);
    }
    if (!empty) continue;
    ShowMessageCode(QStringLiteral("E;000037"));
    // Every enclosing tab sheet is activated, from inner to outer, so a control on nested pages
    // becomes visible before it is focused.
    for (QWidget* w = control; w; w = w->parentWidget())
      if (auto* sheet = qobject_cast<TTabSheet*>(w)) pgOption->SetActivePage(sheet);
    if (focusTarget && focusTarget->CanFocus()) focusTarget->SetFocus();
    return true;
  }
  return false;
}

// A control without a Text property never counts as empty. Without a literal-keeping mask the
// blank text is empty, so text that is only spaces counts as empty.
bool TfrmBaseGene::IsControlEmpty(TControl* control) {
  if (!HasPublishedProp(control, QStringLiteral("Text"))) return false;
  const QString text = GetStrPropByName(control, QStringLiteral("Text"));
  QString blank;
  const QString mask = GetStrPropByName(control, QStringLiteral("EditMask"));
  if (mask.section(QLatin1Char(';'), 1, 1) == QLatin1String("1")) {
    // The blank text: the mask without its literals kept, no text, and the literals back.
    QStringList fields = mask.split(QLatin1Char(';'));
    fields[1] = QStringLiteral("0");
    SetStrPropByName(control, QStringLiteral("EditMask"), fields.join(QLatin1Char(';')));
    SetStrPropByName(control, QStringLiteral("Text"), QString());
    SetStrPropByName(control, QStringLiteral("EditMask"), mask);
    blank = GetStrPropByName(control, QStringLiteral("Text"));
    // The original text is put back after the blank form has been read off the control.
    SetStrPropByName(control, QStringLiteral("Text"), text);
  }
  return text.trimmed() == blank.trimmed();
}

// --------------------------------------------------------------------------- job package

bool TfrmBaseGene::GetOptionCaptions(Variant& captions, int moduleCount) {
  try {
    // The framework's caption slot is index moduleCount + FrameworkOptionCount; with
    // BuildJobPackage's moduleCount that is OptionCount, the last element.
    captions[moduleCount + FrameworkOptionCount] = VarArrayOf({lblToday->Caption(), "edPrintDate"});
    CaptionsBuilt = true;
    return true;
  } catch (const std::exception&) {
    // A failing write shows E;000030 with message I;000011 and stops the package.
    ShowMessageCode(QStringLiteral("E;000030;") + GetMessageText(QStringLiteral("I"), QStringLiteral("000011")));
    return false;
  }
}

bool TfrmBaseGene::GetOptionValues(Variant& values, int moduleCount) {
  try {
    const QString text = edPrintDate->GetText().trimmed();
    const QString separator = DateSeparator();
    // A date that is empty or starts or ends with the separator counts as partly typed and gives
    // an empty value. Example: kind 1 "2024/03/05" gives "20240305", while "2024/03/" gives an
    // empty value.
    const bool incomplete = text.isEmpty() || text.startsWith(separator) || text.endsWith(separator);
    values[moduleCount + FrameworkOptionCount] =
        incomplete ? QString() : DisplayDateToKey(text, true, QString());
    return true;
  } catch (const std::exception&) {
    ShowMessageCode(QStringLiteral("E;000030;") + GetMessageText(QStringLiteral("I"), QStringLiteral("000011")));
    return false;
  }
}

bool TfrmBaseGene::GetEnvironmentValues(Variant& environment, int) {
  // Elements 1 to 9 are filled here; the count argument is not used, and CheckPackageArray then
  // holds the array against EnvCount.
  environment[1] = ModuleCode.toUpper();
  environment[2] = EnvCount;
  environment[3] = OptionCount;
  environment[4] = CompanyID;
  environment[5] = UserID;
  environment[6] = DbName;
  environment[7] = Variant::FromDate(Now());
  environment[8] = ServerClassName;
  environment[9] = ProgramType.toUpper();
  return true;
}

// One array checked against its count: W;000002 for a bound that differs, W;000003 for the
// first element left unassigned.
bool TfrmBaseGene::CheckPackageArray(const Variant& array, int count, const QString& kindKey,
                                     const QString& kindDefault) {
  // Example: count 5 with high bound 4 reports "W;000002;<kind>;5;4". With a matching bound, the
  // first Empty or Null element k from 1 to count is reported as W;000003.
  const QString kind = LanguageText(QStringLiteral("TfrmBaseGene"), kindKey, true, kindDefault);
  const int high = array.Bound(1).High;
  if (high != count) {
    ShowMessageCode(QStringLiteral("W;000002;%1;%2;%3").arg(kind).arg(count).arg(high));
    return false;
  }
  for (int k = 1; k <= count; ++k) {
    if (array[k].IsEmpty() || array[k].IsNull()) {
      ShowMessageCode(QStringLiteral("W;000003;%1;%2;%3").arg(kind).arg(count).arg(k));
      return false;
    }
  }
  return true;
}

bool TfrmBaseGene::BuildJobPackage() {
  // An environment is always required, and options are required unless AutoRun is set.
  if (EnvCount <= 0 || (OptionCount <= 0 && !AutoRun)) {
    ShowMessageCode(QStringLiteral("I;000003;"));
    return false;
  }
  Variant environment = VarArrayCreate(1, EnvCount);
  Variant captions = VarArrayCreate(1, OptionCount);
  Variant values = VarArrayCreate(1, OptionCount);
  // Module options fill the slots before the framework's. Example: OptionCount 6 and
  // FrameworkOptionCount 1 give moduleCount 5, so edPrintDate takes slot 6.
  const int moduleCount = OptionCount - FrameworkOptionCount;
  // Captions, then values, then environment are built and checked; the first failure stops the
  // package after its message is shown.
  if (!GetOptionCaptions(captions, moduleCount) ||
      !CheckPackageArray(captions, OptionCount, QStringLiteral("sOption"),
                         QStringLiteral("选择条件文字")))
    return false;
  if (!GetOptionValues(values, moduleCount) ||
      !CheckPackageArray(values, OptionCount, QStringLiteral("sOptionInf"),
                         QStringLiteral("选择条件信息")))
    return false;
  if (!GetEnvironmentValues(environment, EnvCount) ||
      !CheckPackageArray(environment, EnvCount, QStringLiteral("sEnvSetting"),
                         QStringLiteral("环境设置")))
    return false;
  // The package holds three arrays: the environment as it is, and the captions and values
  // converted from UI to DB text.
  JobPackage = VarArrayOf({environment, QmConverter->ConvertUIToDB(captions),
                           QmConverter->ConvertUIToDB(values)});
  return true;
}

// ------------------------------------------------------------- capture and restore by name

QString TfrmBaseGene::ReadPropertyText(TComponent* component, const QString& property) {
  // Without property info, a combo box reports its ItemIndex as text. String kinds go through
  // StringPropertyText, and ordinal and float kinds through GetPropText. Other kinds give an empty
  // string. A select panel also gets its value fields appended.
  QObject* o = component ? component->Object() : nullptr;
  const auto info = GetPropInfo(o, property);
  QString text;
  if (!info) {
    if (auto* combo = qobject_cast<TCustomComboBox*>(o)) text = QString::number(combo->ItemIndex());
  } else {
    switch (info->Kind()) {
      case TTypeKind::tkString:
      case TTypeKind::tkLString:
      case TTypeKind::tkWString: text = StringPropertyText(o, GetPropText(o, *info)); break;
      case TTypeKind::tkInteger:
      case TTypeKind::tkChar:
      case TTypeKind::tkWChar:
      case TTypeKind::tkSet:
      case TTypeKind::tkEnumeration:
      case TTypeKind::tkFloat: text = GetPropText(o, *info); break;
      default: break;
    }
  }
  if (IsSelectPanel(o)) text += PanelValueFields(o);
  return text;
}

// A date control's text as its date, a year-month control's as its key, others as they are.
QString TfrmBaseGene::StringPropertyText(QObject* control, const QString& text) {
  const QString name = control->objectName();
  if (dateControls_.contains(name)) return DisplayDateToKey(text, false, QString());
  if (YearMonthControls.contains(name)) return DisplayYearMonthToKey(text);
  return text;
}

// The fields of a selection panel's saved value after its style name, separated by #3.
QString TfrmBaseGene::PanelValueFields(QObject* panel) {
  // A panel with no recognised style gives an empty string. Begin and end texts of a date panel
  // are stored as keys, and each list row keeps its caption and sub-item lines.
  const std::optional<TSelectStyle> style = SelectStyleOf(PanelStyle(panel));
  if (!style) return QString();
  const auto editText = [&](const char* part) {
    auto* edit = qobject_cast<TCustomEdit*>(PanelPart(panel, part));
    const QString text = edit ? edit->GetText() : QString();
    return dateControls_.contains(panel->objectName()) ? DisplayDateToKey(text, false, QString())
                                                       : text;
  };
  TPanelValue value;
  value.Style = *style;
  value.UserChoice = GetOrdPropByName(panel, QStringLiteral("UserChoice")) != 0;
  value.Begin = editText("edBegin");
  value.Final = editText("edFinal");
  if (auto* list = qobject_cast<TListView*>(PanelPart(panel, "ListBox")))
    for (int i = 0; i < list->Items()->Count(); ++i) {
      TListItem* item = list->Items()->Item(i);
      value.Rows.push_back({item->Caption(), item->SubItems()->Lines()});
    }
  // The saved text starts with the style name, which is cut off here.
  return SavedPanelValue(value).mid(SelectStyleName(*style).size());
}

bool TfrmBaseGene::ApplySavedValues(const QString& names, const QString& values) {
  // Names are "Component.Property" entries separated by ';', matched by position to CRLF-separated
  // values; a missing value is an empty string. Example: "edFrom.Text;edTo.Text" with
  // "20240101\r\n20241231".
  const QStringList nameList = names.split(QLatin1Char(';'));
  const QStringList valueList = values.split(kCrLf);
  try {
    for (int i = 0; i < nameList.size(); ++i) {
      const QString entry = nameList[i].trimmed();
      const QString value = valueList.value(i);
      const int dot = entry.indexOf(QLatin1Char('.'));
      const QString componentName = entry.left(dot), property = entry.mid(dot + 1);
      // An entry without a dot, with a leading dot, or with an empty property is skipped.
      if (dot <= 0 || property.isEmpty()) continue;
      TComponent* c = FindComponent(componentName);
      auto* control = c ? qobject_cast<TControl*>(c->Object()) : nullptr;
      if (!control) continue;
      // BeforeApplyValue runs for panels too, while AfterApplyValue runs only after a plain
      // property is set.
      BeforeApplyValue(control, value);
      if (IsSelectPanel(control)) {
        ApplyPanelValue(control, value);
        continue;
      }
      // A property of an unhandled kind ends the loop and returns true, leaving later entries
      // unapplied.
      if (!ApplyPropertyValue(control, property, value)) return true;
      AfterApplyValue(control, value);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// False when the property is of a kind that ends the restoring.
bool TfrmBaseGene::ApplyPropertyValue(TControl* control, const QString& property,
                                      const QString& value) {
  const auto info = GetPropInfo(control, property);
  // Without property info, only a combo box is set, from an integer index, and a non-numeric value
  // throws EConvertError. Other controls are left unchanged.
  if (!info) {
    if (auto* combo = qobject_cast<TCustomComboBox*>(control)) {
      bool ok = false;
      const int index = value.trimmed().toInt(&ok);
      if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value));
      combo->SetItemIndex(index);
    }
    return true;
  }
  switch (info->Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkSet:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkFloat: SetPropText(control, *info, value); return true;
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString: SetPropText(control, *info, DisplayValueOf(control, value)); return true;
    default: return false;
  }
}

// A date key shown as a date with the date mask set, a year-month key likewise.
QString TfrmBaseGene::DisplayValueOf(TControl* control, const QString& value) {
  // Date and year-month controls get their mask before the text is set, so the formatted text
  // matches it. An empty value clears the text. A year-month key gets "01" appended so it converts
  // as a date.
  const QString name = control->Name();
  const bool date = dateControls_.contains(name), ym = YearMonthControls.contains(name);
  if (!date && !ym) return value;
  if (HasPublishedProp(control, QStringLiteral("EditMask")))
    SetStrPropByName(control, QStringLiteral("EditMask"), date ? DateMask() : YearMonthMask());
  if (value.trimmed().isEmpty()) return QString();
  const double d = CompactToDate(date ? value.trimmed() : value.trimmed() + QStringLiteral("01"));
  return date ? FormatDateText(DateKind(), DateSeparator(), d)
              : FormatYearMonthText(DateKind(), DateSeparator(), d);
}

void TfrmBaseGene::ApplyPanelValue(TControl* panel, const QString& value) {
  // Value text that ParsePanelValue cannot read leaves the panel untouched.
  const std::optional<TPanelValue> saved = ParsePanelValue(value);
  if (!saved) return;  // no style of a panel: skipped
  const auto setEdits = [&](const QString& begin, const QString& final) {
    // A date panel gets the date mask, and its non-empty keys are shown as formatted dates; empty
    // keys stay empty.
    const bool date = dateControls_.contains(panel->Name());
    if (date) SetStrPropByName(panel, QStringLiteral("EditMask"), DateMask());
    const auto shown = [&](const QString& key) {
      return date && !key.isEmpty() ? FormatDateText(DateKind(), DateSeparator(), CompactToDate(key))
                                    : key;
    };
    if (auto* b = qobject_cast<TCustomEdit*>(PanelPart(panel, "edBegin"))) b->SetText(shown(begin));
    if (auto* e = qobject_cast<TCustomEdit*>(PanelPart(panel, "edFinal"))) e->SetText(shown(final));
  };
  // A user-choice panel gets its UserChoice flag first. A range panel, or a user-choice panel with
  // the flag set, gets its two edits; any other case rebuilds the list rows.
  if (saved->Style == sp_UserChoice)
    SetPropByPath(panel, QStringLiteral("UserChoice"),
                  saved->UserChoice ? QStringLiteral("True") : QStringLiteral("False"));
  if (saved->Style == sp_Range || (saved->Style == sp_UserChoice && saved->UserChoice))
    setEdits(saved->Begin, saved->Final);
  else
    RebuildPanelRows(panel, saved->Rows);
}

// A panel without a ListBox list view throws. Otherwise the list is cleared and each saved row is
// added with its caption and sub-items.
void TfrmBaseGene::RebuildPanelRows(TControl* panel, const std::vector<TPanelRow>& rows) {
  auto* list = qobject_cast<TListView*>(PanelPart(panel, "ListBox"));
  if (!list) throw Exception(QStringLiteral("parse spSaveValue error"));
  list->Items()->Clear();
  for (const TPanelRow& row : rows) {
    TListItem* item = list->Items()->Add();
    item->SetCaption(row.Caption);
    for (const QString& sub : row.SubTexts) item->SubItems()->Add(sub);
  }
}

// These default hooks do nothing. ApplySavedValues calls BeforeApplyValue for each found control
// and AfterApplyValue after each plain property.
void TfrmBaseGene::BeforeApplyValue(TControl*, const QString&) {}
void TfrmBaseGene::AfterApplyValue(TControl*, const QString&) {}
void TfrmBaseGene::UpdateOutputOptions() {}
void TfrmBaseGene::AfterRightsLoaded() {}
void TfrmBaseGene::AfterConnectionSetup(TSocketConnection*) {}
// RunKind accepts any value and returns true.
bool TfrmBaseGene::RunKind(int) { return true; }

}  // namespace qm
