/*
 * Answers the portal's user-list request. It parses the XML body, checks the SOAP action, reads
 * the company and the user from the request, checks that both exist in the database and returns
 * that company's portal users as XML records. Each refusal after parsing is still HTTP 200 with
 * its code in the XML Status; only a body that cannot be parsed gets 400. The checks run in a
 * fixed order, so a wrong method reports code 1 even when the request also names no company.
 */
#include "peers/appserver/PortalService.h"

#include <QStringList>

#include "platform/XmlDocument.h"

namespace qm::appserver {

namespace {

enum PortalStatus { kOk = 0, kUnknownMethod = 1, kIncomplete = 2, kUnknownCompany = 3,
                    kUnknownUser = 4 };

QString Escaped(const QString& value) { return value.toHtmlEscaped(); }

// The description is escaped here, while the records go in as given, so whoever builds them
// escapes their values, as UserRecords does.
QByteArray Response(int code, const QString& description, const QString& records = {}) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response>"
                        "<Status code=\"%1\" Description=\"%2\"/>%3</Response>")
      .arg(code)
      .arg(Escaped(description), records)
      .toUtf8();
}

// True when the query yields at least one row for the bound value.
bool Exists(SqlDatabase& db, const char* sql, const QString& value) {
  SqlStatement select = db.Prepare(sql);
  select.Bind(1, value);
  return select.Step();
}

QString UserRecords(SqlDatabase& db, const QString& company) {
  SqlStatement select =
      db.Prepare("SELECT USER_ID, NAME FROM PORTAL_USERS WHERE COMPANY_ID=? ORDER BY USER_ID");
  select.Bind(1, company);
  QString records;
  while (select.Step())
    records += QStringLiteral("<Record><Field name=\"Id\" value=\"%1\"/>"
                              "<Field name=\"Name\" value=\"%2\"/></Record>")
                   .arg(Escaped(select.Text(0)), Escaped(select.Text(1)));
  return records;
}

// Trims whitespace and one pair of surrounding double quotes: ` "PORTAL.getAllUser" ` becomes
// PORTAL.getAllUser, while a lone quote is left as it is.
QString Unquoted(QString value) {
  value = value.trimmed();
  if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
    value = value.mid(1, value.size() - 2).trimmed();
  return value;
}

}  // namespace

PortalAnswer AnswerPortalRequest(AppServerStore& store, const QString& soapAction,
                                 const QByteArray& body) {
  XmlDocument request;
  if (!request.LoadBytes(body))
    return {400, QStringLiteral("The request is not XML: %1\n").arg(request.ErrorReason())
                     .toUtf8(), "text/plain; charset=utf-8"};
  const auto answer = [](int code, const QString& description, const QString& records = {}) {
    return PortalAnswer{200, Response(code, description, records), "text/xml; charset=utf-8"};
  };
  const QString method = Unquoted(soapAction);
  if (method != QLatin1String(kPortalMethod))
    return answer(kUnknownMethod, QStringLiteral("不支持的方法：%1").arg(method));
  // A blank attribute is empty after trimming and so counts as not given.
  const auto attribute = [&request](const char* xpath) {
    return request.SelectSingleNode(QLatin1String(xpath)).Text().trimmed();
  };
  const QString company = attribute("//Access/Organization/@name");
  const QString user = attribute("//Access/Authentication/@user");
  if (company.isEmpty() || user.isEmpty())
    return answer(kIncomplete, QStringLiteral("请求中没有公司或用户"));
  SqlDatabase& db = store.Database();
  if (!Exists(db, "SELECT 1 FROM QMXSYS WHERE COMPANYID=? LIMIT 1", company))
    return answer(kUnknownCompany, QStringLiteral("公司 %1 不存在").arg(company));
  if (!Exists(db, "SELECT 1 FROM QMXMA WHERE MA001=?", user))
    return answer(kUnknownUser, QStringLiteral("用户 %1 不存在").arg(user));
  // Success carries code 0 with an empty description; a company without portal users gets a
  // Response with a Status and no Record.
  return answer(kOk, QString(), UserRecords(db, company));
}

}  // namespace qm::appserver
