/*
 * Runs the recipients dialog. The constructor builds an eight-column editable grid, two buttons
 * and two hidden memos. FormCreate then cuts the type list down to the one type the picker gives,
 * hands it to the type column's pick list and translates the titles. LoadRecipientsXml fills the
 * grid from a recipients text, and BuildRecipientsXml, run by OK, turns the rows back into one,
 * with element Rn for row n. The ellipsis button, or F2 inside the grid, picks a person in the
 * recipient column, either through the option form's lookup window or, when PortalOn, from the
 * portal's user list shown in TfrmPortalUser. The hidden memo me01 is the one source of the type
 * texts used by the pick list, FillPickedRow and LoadRecipientsXml.
 */
#include "framework/QmNotify.h"

#if QM_FRAMEWORK_GENERATION >= 2

#include "controls/Parts.h"
#include "framework/BaseOpt.h"
#include "framework/CellEditGrid.h"
#include "framework/PortalUser.h"
#include "framework/WebService.h"
#include "framework/XmlDom.h"
#include "language/LanguageController.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"

#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

namespace qm {

namespace {

// Goes in front of every recipients text written, and is also the start of the blank document that
// BuildRecipientsXml fills.
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>");
// Opens each portal failure message that FetchPortalUsers shows.
const QString kPortalError = QStringLiteral("Call portal webservice error! ");

// kMessage, kShortMessage and kMailFlag must stay next to each other and in this order, because
// LoadRecipientsXml reaches them as kMessage + k for the k-th letter of the Msg flags.
enum Column { kCode, kName, kMobile, kMail, kType, kMessage, kShortMessage, kMailFlag };
constexpr int kColumns = 8;
// Titles and widths are indexed by Column, so both tables keep kColumns entries in the same order.
constexpr const char* kTitles[kColumns] = {"收件人", "姓名", "手机号码", "邮箱地址",
                                           "类型",   "消息", "短信",     "邮件"};
constexpr int kWidths[kColumns] = {47, 50, 80, 133, 68, 33, 32, 32};

// The number n of a recipient element "Rn"; 0 for any other name.
int RecipientNumber(const QString& name) {
  // Only R followed by digits counts: "R3" gives 3, while "R", "R0", "Rx" and "R03" give 0. The
  // round trip through QString::number rejects leading zeros that toInt alone would accept.
  if (!name.startsWith(QLatin1Char('R'))) return 0;
  bool ok = false;
  const int number = name.mid(1).toInt(&ok);
  return ok && number > 0 && QString::number(number) == name.mid(1) ? number : 0;
}

// A short array leaves the later fields empty rather than failing, so a lookup answer without
// mobile or mail still fills the row.
QString Element(const Variant& row, int index) {
  return index < row.CellCount() ? VarToStr(row.Cell(index)) : QString();
}

}  // namespace

// The option form is both the owner and the source of the lookup window, the client code page, and
// the user and company of the portal request. The type list and the cell editors are set up only
// in FormCreate.
TfrmNotify::TfrmNotify(TfrmBaseOpt* optionForm, const QString& portalStarted,
                       const QString& portalServiceUrl)
    : TQMForm(optionForm),
      optionForm_(optionForm),
      portalStarted_(portalStarted),
      portalServiceUrl_(portalServiceUrl) {
  SetName(QStringLiteral("frmNotify"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  SetCaption(QStringLiteral("被通知人"));
  SetBounds(0, 0, 539, 234);
  CreateComponents();
  // The form handles F2 itself through FormKeyDown, while the grid's own keys go to
  // grReceiveKeyDown.
  SetOnKeyDown(TKeyEvent::Of(this, &TfrmNotify::FormKeyDown));
}

void TfrmNotify::CreateComponents() {
  grReceive = MakePart<TCellEditGrid>(this, this, "grReceive");
  grReceive->SetBounds(4, 4, 531, 186);
  grReceive->SetColCount(kColumns);
  // One title row and one empty data row to start with; more rows come from Down on the last row.
  grReceive->SetRowCount(2);
  grReceive->SetFixedCols(0);
  grReceive->SetFixedRows(1);
  grReceive->SetDefaultRowHeight(18);
  // Cells are editable with the editor always shown, and the user can resize columns.
  grReceive->SetOptions(TGridOptions(goFixedVertLine) | goFixedHorzLine | goVertLine |
                        goHorzLine | goColSizing | goEditing | goAlwaysShowEditor);
  for (int c = 0; c < kColumns; ++c) {
    grReceive->SetCells(c, 0, QString::fromUtf8(kTitles[c]));
    grReceive->SetColWidths(c, kWidths[c]);
  }
  grReceive->SetOnKeyDown(TKeyEvent::Of(this, &TfrmNotify::grReceiveKeyDown));
  grReceive->SetOnShowHintCell(TShowHintCellEvent::Of(this, &TfrmNotify::grReceiveShowHintCell));
  grReceive->SetOnEditButtonClick(
      TNotifyEvent::Of(this, &TfrmNotify::grReceiveEditButtonClick));
  BitBtn1 = MakePart<TBitBtn>(this, this, "BitBtn1");
  BitBtn1->SetKind(bkOK);
  BitBtn1->SetCaption(QStringLiteral("确定"));
  BitBtn1->SetBounds(370, 200, 75, 25);
  BitBtn1->SetOnClick(TNotifyEvent::Of(this, &TfrmNotify::BitBtn1Click));
  BitBtn2 = MakePart<TBitBtn>(this, this, "BitBtn2");
  BitBtn2->SetKind(bkCancel);
  BitBtn2->SetCaption(QStringLiteral("取消"));
  BitBtn2->SetBounds(455, 200, 75, 25);
  // Both memos stay hidden and serve only to hold texts: me04 holds the hint of the recipient
  // column, and me01 holds the type lines.
  me04 = MakePart<TMemo>(this, this, "me04");
  me04->Lines()->SetText(QStringLiteral("[F2]系统用户开窗"));
  me04->SetVisible(false);
  me01 = MakePart<TMemo>(this, this, "me01");
  // Each type line starts with its code digit, which SetUpTypeList filters on and the Type
  // attribute stores.
  me01->Lines()->SetText(QStringLiteral("1.系统用户\n5.Portal用户"));
  me01->SetVisible(false);
}

// ---------------------------------------------------------------------------------- set-up

void TfrmNotify::FormCreate(QObject* sender) {
  TQMForm::FormCreate(sender);
  // The type texts in the user's language before the type list is made from them: applied as
  // the dialog is shown, the package would come too late for the list, and would give back the
  // types the list leaves out.
  ApplyLanguagePackages(this, true);
  // Must run before SetUpCellEditors, which gives me01's lines to the type column's pick list.
  SetUpTypeList();
  // Added to the language controller's excluded controls once the list is cut, so that the later
  // application the comment above speaks of does not give back the dropped types.
  LangController->ExcludeControls()->Add(me01->Name());
  SetUpCellEditors();
  ConvertFormTexts();
  // LanguageText is asked with convert false and the current title as the default, so a title with
  // no package entry keeps its text as it stands.
  TranslateTitles();
  // Focus starts in the recipient column, where F2 and the ellipsis button pick a person.
  grReceive->SetCol(kCode);
}

bool TfrmNotify::PortalOn() const {
  // Needs both a started flag of exactly "Y" and an address; with "Y" but no address, system users
  // are picked.
  return portalStarted_ == QLatin1String("Y") && !portalServiceUrl_.isEmpty();
}

// Only the type that the picker gives is offered.
void TfrmNotify::SetUpTypeList() {
  // With the portal on, only the line starting with 5 stays; otherwise only the line starting with
  // 1 stays. If no line matches, the list is empty and picked rows get no type.
  const QString kept = PortalOn() ? QStringLiteral("5") : QStringLiteral("1");
  QStringList types;
  for (const QString& line : me01->Lines()->Lines())
    if (line.startsWith(kept)) types << line;
  me01->Lines()->SetLines(types);
}

void TfrmNotify::SetUpCellEditors() {
  using Editor = TCellEditGrid::TCellEditor;
  // The ellipsis editor gives the cell its button, whose click is grReceiveEditButtonClick.
  grReceive->SetColumnEditor(kCode, Editor::Ellipsis);
  grReceive->SetColumnEditor(kType, Editor::PickList, me01->Lines()->Lines());
  // BuildRecipientsXml reads these columns through CellChecked.
  for (int c : {kMessage, kShortMessage, kMailFlag}) grReceive->SetColumnEditor(c, Editor::Check);
}

void TfrmNotify::TranslateTitles() {
  for (int c = 0; c < kColumns; ++c) {
    // The key is the column number followed by the title row 0: column 3 gives "Cells30".
    const QString key = QStringLiteral("Cells") + QString::number(c) + QLatin1Char('0');
    grReceive->SetCells(
        c, 0, LanguageText(QStringLiteral("TfrmNotify"), key, false, grReceive->Cells(c, 0)));
  }
}

QString TfrmNotify::TypeText() const {
  // The first line, which after SetUpTypeList is the only one; empty when no line is left.
  return me01->Lines()->Count() > 0 ? me01->Lines()->Strings(0) : QString();
}

// --------------------------------------------------------------------- the recipients text

void TfrmNotify::LoadRecipientsXml(const QString& text) {
  // A text that does not parse gives a document with no root element, so only the single cleared
  // row remains.
  const TXmlDom document = LoadDocument(text);
  // Reset to one blank row first, so a failed or empty text clears whatever the grid held before.
  grReceive->SetRowCount(2);
  for (int c = 0; c < kColumns; ++c) grReceive->SetCells(c, 1, QString());
  const TXmlDomNode root = document.DocumentElement();
  if (!root) return;
  // Every recipient element in the order of its number: a list saved with a gap (R1, R3)
  // loses nobody.
  std::vector<std::pair<int, TXmlDomNode>> recipients;
  for (const TXmlDomNode& child : root.ChildElements())
    if (const int number = RecipientNumber(child.Name()); number > 0)
      recipients.emplace_back(number, child);
  // stable_sort keeps document order among equal numbers, so two R2 elements both load, one after
  // the other.
  std::stable_sort(recipients.begin(), recipients.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // At least one data row is kept even with no recipients: 0 recipients give 2 rows, and 3 give 4.
  grReceive->SetRowCount(std::max<int>(1, static_cast<int>(recipients.size())) + 1);
  const QStringList types = me01->Lines()->Lines();
  for (int i = 0; i < static_cast<int>(recipients.size()); ++i) {
    const TXmlDomNode& r = recipients[static_cast<std::size_t>(i)].second;
    const int row = i + 1;
    // Missing attributes give empty cells, because GetAttr returns empty text for them.
    for (const auto& [column, name] : {std::pair{kCode, "ID"}, {kName, "Name"},
                                       {kMobile, "Mob"}, {kMail, "Mail"}})
      grReceive->SetCells(column, row, GetAttr(r, QLatin1String(name)));
    const QString type = GetAttr(r, QStringLiteral("Type"));
    // Type holds only the code digit, and the row gets the whole type line that starts with it. A
    // type that is not in the cut list, or an empty one, leaves the cell empty.
    const auto match = std::find_if(types.begin(), types.end(), [&](const QString& t) {
      return !type.isEmpty() && t.left(1) == type;
    });
    if (match != types.end()) grReceive->SetCells(kType, row, *match);
    // Letters map in order onto message, short message and mail, and only "Y" sets a cell: "YN"
    // checks the message cell alone.
    const QString flags = GetAttr(r, QStringLiteral("Msg"));
    for (int k = 0; k < 3; ++k)
      if (flags.mid(k, 1) == QLatin1String("Y"))
        grReceive->SetCells(kMessage + k, row, QStringLiteral("Y"));
  }
}

// Rows keep their number, so rows 1 and 3 give R1 and R3. Every value goes into the document
// as an attribute value, which the document writes with the references XML needs.
QString TfrmNotify::BuildRecipientsXml() {
  // A fresh document is made on each call, so rows removed since the last OK leave no element
  // behind.
  const TXmlDom document = LoadDocument(kDeclaration + QStringLiteral("<Root/>"));
  const TXmlDomNode root = document.DocumentElement();
  bool written = false;
  for (int row = 1; row < grReceive->RowCount(); ++row) {
    const QString code = grReceive->Cells(kCode, row);
    // Rows without a recipient code are skipped, even when their other cells are filled.
    if (code.isEmpty()) continue;
    // Row numbers are unique, so the lookup inside ChildNode finds nothing and create appends a
    // new element.
    const TXmlDomNode r = ChildNode(root, QStringLiteral("R") + QString::number(row), true);
    SetAttr(r, QStringLiteral("ID"), code);
    SetAttr(r, QStringLiteral("Name"), grReceive->Cells(kName, row));
    // Mob, Mail and Type are left out when empty, while ID, Name and Msg are always written.
    if (const QString mobile = grReceive->Cells(kMobile, row); !mobile.isEmpty())
      SetAttr(r, QStringLiteral("Mob"), mobile);
    if (const QString mail = grReceive->Cells(kMail, row); !mail.isEmpty())
      SetAttr(r, QStringLiteral("Mail"), mail);
    if (const QString type = grReceive->Cells(kType, row); !type.isEmpty())
      SetAttr(r, QStringLiteral("Type"), type.left(1));
    // Three flags whatever the cells hold: an untouched check cell is not checked.
    QString flags;
    for (int c : {kMessage, kShortMessage, kMailFlag})
      flags += grReceive->CellChecked(c, row) ? QLatin1Char('Y') : QLatin1Char('N');
    SetAttr(r, QStringLiteral("Msg"), flags);
    written = true;
  }
  // "N" when no row had a code.
  return written ? kDeclaration + root.Xml() : QStringLiteral("N");
}

// Only OK stores the text; closing the dialog another way keeps the previous Recipients().
void TfrmNotify::BitBtn1Click(QObject*) { recipients_ = BuildRecipientsXml(); }

// ------------------------------------------------------------------------- the grid's keys

void TfrmNotify::grReceiveKeyDown(QObject*, int& key, TShiftState shift) {
  // Down with no modifier on the last row appends a row and moves to it, so the list can grow from
  // the keyboard.
  if (key == Qt::Key_Down && shift == TShiftState() &&
      grReceive->Row() == grReceive->RowCount() - 1) {
    grReceive->SetRowCount(grReceive->RowCount() + 1);
    grReceive->SetRow(grReceive->RowCount() - 1);
  } else if (key == Qt::Key_Delete && shift == TShiftState(ssCtrl)) {
    // Ctrl+Delete removes the current row; clearing key marks the key as handled.
    grReceive->DeleteRow(grReceive->Row());
    key = 0;
  }
}

void TfrmNotify::grReceiveShowHintCell(QObject*, int col, int, QString& hint, bool& canShow) {
  // A hint shows only over the recipient column, taken from me04's first line.
  canShow = col == kCode && me04->Lines()->Count() > 0;
  hint = canShow ? me04->Lines()->Strings(0) : QString();
}

void TfrmNotify::FormKeyDown(QObject*, int& key, TShiftState shift) {
  // Only plain F2 is handled; setting key to 0 marks it as used.
  if (key != Qt::Key_F2 || shift != TShiftState()) return;
  F2KeyAction(ActiveControl());
  key = 0;
}

void TfrmNotify::F2KeyAction(TWinControl* control) {
  // ContainsControl is asked rather than comparing with grReceive, so the focused control may be
  // one inside the grid.
  if (control && grReceive->ContainsControl(control)) PickRecipient();
}

void TfrmNotify::grReceiveEditButtonClick(QObject*) { PickRecipient(); }

// ------------------------------------------------------------------------ picking a person

void TfrmNotify::PickRecipient() {
  const int row = grReceive->Row();
  // Ignored outside the recipient column and on the title row.
  if (grReceive->Col() != kCode || row < grReceive->FixedRows()) return;
  if (PortalOn()) PickFromPortal(row);
  else PickSystemUser(row);
}

void TfrmNotify::PickSystemUser(int row) {
  Variant answer;
  try {
    // The lookup writes its result into answer, which is passed by reference.
    optionForm_->ShowLookupWindow(QStringLiteral("QMXMA"), QStringLiteral("04"),
                                  VarArrayOf({QString()}), answer, false, QString());
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);  // the lookup's own error
    return;
  }
  if (!answer.IsArray() || answer.CellCount() == 0) return;  // nothing picked
  // The answer is either one array of [code, name, mobile, mail] or an array whose first cell is
  // that array; in both cases picked ends up holding the fields.
  const Variant picked = answer.Cell(0).IsArray() ? answer.Cell(0) : answer;
  // Mobile and mail are written after FillPickedRow; the portal path sets neither, so there the
  // row keeps what it had.
  FillPickedRow(row, Element(picked, 0), Element(picked, 1));
  grReceive->SetCells(kMobile, row, Element(picked, 2));
  grReceive->SetCells(kMail, row, Element(picked, 3));
}

void TfrmNotify::PickFromPortal(int row) {
  const QString answer = FetchPortalUsers();
  // Empty covers no address, no answer, and failures that FetchPortalUsers has already shown.
  if (answer.isEmpty()) return;
  const TXmlDom document = LoadFixedXml(answer);
  VariantList users;
  // Each Record element becomes [Id value, Name value] from its Field children; a missing field
  // gives empty text, because GetAttr returns empty for a null node.
  for (const TXmlDomNode& record : document.SelectNodes(QStringLiteral("//Record")))
    users.push_back(VarArrayOf(
        {GetAttr(ChildNode(record, QStringLiteral("Field[@name='Id']"), false), "value"),
         GetAttr(ChildNode(record, QStringLiteral("Field[@name='Name']"), false), "value")}));
  Variant selection;
  if (!PickPortalUser(VarArrayOf(users), selection)) return;
  FillPickedRow(row, Element(selection, 0), Element(selection, 1));
}

// Also sets the picker's type and checks the message flag, so a fresh pick defaults to a system
// message while the other flags keep their state.
void TfrmNotify::FillPickedRow(int row, const QString& code, const QString& name) {
  grReceive->SetCells(kCode, row, code);
  grReceive->SetCells(kName, row, name);
  grReceive->SetCells(kType, row, TypeText());
  grReceive->SetCells(kMessage, row, QStringLiteral("Y"));
}

bool TfrmNotify::PickPortalUser(const Variant& users, Variant& selection) {
  // Cleared first, so that every false return leaves selection empty.
  selection = Variant();
  auto* picker = new TfrmPortalUser(this);
  // The guard notices if the picker is destroyed while it is shown, so it is not touched
  // afterwards.
  QPointer<TfrmPortalUser> guard(picker);
  TModalResult result = mrCancel;
  try {
    picker->AfterConstruction();
    picker->SetUsers(users);
    result = picker->ShowModal();
    if (guard) guard->CloseQuery();  // the picker keeps the row that is current as it closes
  } catch (...) {
    // On an exception the picker is freed if it still exists, and the exception is passed on.
    if (guard) guard->Free();
    throw;
  }
  // A picker destroyed while modal counts as nothing picked.
  if (!guard) return false;
  // The selection is read before Free, since the picker is gone after it.
  const Variant picked = picker->Selection();
  picker->Free();
  // An empty list has nobody to pick.
  if (result != mrOk || !picked.IsArray() || Element(picked, 0).isEmpty()) return false;
  selection = picked;
  return true;
}

// ------------------------------------------------------------------------------ the portal

QString TfrmNotify::PortalRequest() const {
  const QString codePage = optionForm_->ClientCodePage();
  // Client code page 936 gives zh_CN and 950 gives zh_TW; any other code page gives the third
  // value.
  const QString locale = codePage == QLatin1String("936")   ? QStringLiteral("zh_CN")
                         : codePage == QLatin1String("950") ? QStringLiteral("zh_TW")
                                                            : QStringLiteral("ch_US");
  // The user and the company go into attribute values: quoted as XML requires.
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     "
                        "<Authentication user=\"") +
         optionForm_->UserID.toHtmlEscaped() + QStringLiteral("\" password=\"\"/> ") +
         QStringLiteral("    <Connection application=\"TAVIX\" source=\"\"/> ") +
         QStringLiteral("    <Organization name=\"") + optionForm_->CompanyID.toHtmlEscaped() +
         QStringLiteral("\"/> ") + QStringLiteral("    <Locale language=\"") + locale +
         QStringLiteral("\"/> ") + QStringLiteral("  </Access> ") +
         QStringLiteral("  <RequestContent/> ") + QStringLiteral("</Request>");
}

QString TfrmNotify::FetchPortalUsers() {
  // Without an address the service is not called at all.
  if (portalServiceUrl_.isEmpty()) return {};
  QString answer;
  try {
    answer = CallWebService(portalServiceUrl_, QStringLiteral("PORTAL.getAllUser"),
                            PortalRequest());
  } catch (const std::exception& e) {
    ShowMessage(kPortalError + QString::fromUtf8(e.what()) + QStringLiteral("\n\r") +
                QStringLiteral("Result:") + answer);
    return {};
  }
  if (answer.isEmpty()) return {};
  const TXmlDom document = LoadFixedXml(answer);
  // Success needs a Status element whose code is exactly "0". An answer without Status gives an
  // empty code and goes on to the failure message.
  const QString code =
      GetAttr(document.SelectSingleNode(QStringLiteral("//Status[@code]")), "code");
  if (code == QLatin1String("0")) return answer;
  // An answer without a status is no list of users either; one that does not parse says why.
  const QString reason =
      document.DocumentElement()
          ? GetAttr(document.SelectSingleNode(QStringLiteral("//Status[@Description]")),
                    QStringLiteral("Description"))
          : document.ParseError();
  ShowMessage(kPortalError + QStringLiteral("\n\r") + reason);
  return {};
}

}  // namespace qm

#endif  // QM_FRAMEWORK_GENERATION >= 2
