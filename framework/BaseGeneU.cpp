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

// Dialog type of a message shown by code, by its type letter.
TMsgDlgType CodeDialogType(const QString& letter) {
  switch (letter.isEmpty() ? QChar() : letter[0].toUpper().unicode()) {
    case 'C': case 'D': case 'W': return mtWarning;
    case 'E': return mtError;
    case 'I': return mtInformation;
    case 'Q': return mtConfirmation;
    default: return mtCustom;
  }
}

// Default buttons of a message shown by number.
TMsgDlgButtons NumberButtons(const QString& letter) {
  switch (letter.isEmpty() ? QChar() : letter[0].toUpper().unicode()) {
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
    QString raw = text + QLatin1Char('\r');
    for (const QString& a : args) raw += a + QLatin1Char(';');
    return raw;
  }
}

}  // namespace

// -------------------------------------------------------------------------------- messages

QString TfrmBaseGene::GetMessageText(const QString& type, const QString& number) {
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
  if (btnCancel && btnCancel->Focused()) return;
  if (code.isEmpty()) {
    MessageCodes.clear();
    MessageTexts.clear();
    return;
  }
  MessageCodes += code + QStringLiteral("; ");
  QStringList fields = code.split(QLatin1Char(';'));
  const QString type = fields.value(0);
  QString number = fields.value(1);
  const QStringList args = fields.mid(2, 10);
  bool isNumber = false;
  const bool shown = number.toInt(&isNumber) > 0 && isNumber;
  if (!shown) number.remove(0, 1);
  const QString text = FormatMessage(GetMessageText(type, number), args);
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
  MessageCodes += QStringLiteral("E;-1; ");
  if (!MessageTexts.contains(text)) MessageTexts += text + QStringLiteral("; ");
}

TModalResult TfrmBaseGene::ShowMessageByNumber(const QString& type, const QString& number,
                                               const VariantList& args,
                                               TMsgDlgButtons buttons) {
  QStringList texts;
  for (const Variant& a : args) texts << VarToStr(a);
  const QString text = FormatMessage(GetMessageText(type, number), texts);
  return ShowMessageDialog(text, CodeDialogType(type),
                           buttons ? buttons : NumberButtons(type));
}

TModalResult TfrmBaseGene::ShowMessageDialog(const QString& text, TMsgDlgType type,
                                             TMsgDlgButtons buttons) {
  if (PageChanging && type != mtError) return mrNone;
  MessageDialogRequest request;
  request.Text = text;
  request.Type = type;
  request.Buttons = buttons;
  request.Caption = Caption();
  request.Owner = this;
  if (LanguageCodePage() != QLatin1String("437")) {
    for (TMsgDlgBtn b : ButtonsOf(buttons))
      request.ButtonCaptions.insert(
          b, VarToStr(QmConverter->ConvertToUI(ButtonCaption(ButtonName(b)))));
  }
  TFont font;
  TCodeConverter::SetChineseFont(QmConverter->UIConvertMode, &font);
  request.FontName = font.Name();
  request.FontCharset = font.Charset();
  const TModalResult result = Dialogs().ShowMessageDialog(request);
  if (ActiveControl()) PostMessage(ActiveControl(), WM_LBUTTONUP);
  if (type == mtError && LastFocused && LastFocused->CanFocus()) LastFocused->SetFocus();
  return result;
}

void TfrmBaseGene::FocusChanged(TWinControl*, TWinControl* to) {
  if (to) LastFocused = to;
}

}  // namespace qm
