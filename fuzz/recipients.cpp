// The recipients of a job's completion notice and the portal's list of users: a recipients
// text of any content fills the recipients dialog (a text that is no document leaves one empty
// row), the dialog writes its rows as a text that reads back to the same rows, and the
// application server reads the same text as its list of recipients or refuses it. The portal's
// answer, fixed up as the dialog fixes it, gives its user records or none.
#include "framework/BaseOpt.h"
#include "framework/CellEditGrid.h"
#include "framework/QmNotify.h"
#include "framework/WebService.h"
#include "fuzz/FuzzSupport.h"
#include "peers/appserver/Notices.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace qm;

TfrmNotify* Dialog() {
  static TfrmNotify* dialog = [] {
    fuzz::StartApplication();
    auto* optionForm = CreateForm<TfrmBaseOpt>(nullptr);
    auto* notify = new TfrmNotify(optionForm, QStringLiteral("N"), QString());
    notify->AfterConstruction();
    return notify;
  }();
  return dialog;
}

void PortalUsers(const QString& answer) {
  const TXmlDom document = LoadFixedXml(answer);
  GetAttr(document.SelectSingleNode(QStringLiteral("//Status[@code]")), QStringLiteral("code"));
  for (const TXmlDomNode& record : document.SelectNodes(QStringLiteral("//Record"))) {
    GetAttr(ChildNode(record, QStringLiteral("Field[@name='Id']"), false), QStringLiteral("value"));
    GetAttr(ChildNode(record, QStringLiteral("Field[@name='Name']"), false),
            QStringLiteral("value"));
  }
}

void ServerRecipients(const Variant& element) {
  try {
    appserver::ReadRecipients(element, 936);
  } catch (const Exception&) {
    // A list that does not read is refused with its reason.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = QString::fromUtf8(bytes);
  TfrmNotify* dialog = Dialog();
  // The first writing numbers the rows it keeps anew; from then on the text stays as it is.
  dialog->LoadRecipientsXml(text);
  dialog->LoadRecipientsXml(dialog->BuildRecipientsXml());
  const QString written = dialog->BuildRecipientsXml();
  dialog->LoadRecipientsXml(written);
  if (dialog->BuildRecipientsXml() != written) std::abort();
  PortalUsers(text);
  ServerRecipients(Variant(text));
  ServerRecipients(Variant::Narrow(bytes.toStdString()));
  fuzz::ProcessPendingEvents();
  return 0;
}
