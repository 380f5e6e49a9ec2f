/*
 * Answers the host's checks, lookups and SimpleSQL from fixed statement tables. A request names a
 * table and key, or a statement of one known shape; the matching entry's parameters are bound and
 * its rows read. When the object is limited to a company, requests touching QMXMA users or company
 * settings are checked against the session's user and company before any row is read. The QMXMA
 * lookup is then replaced by a company list that blanks other users' phone and mail. Requests
 * matching no entry raise EUnknownQuery.
 */
#include "peers/appserver/HostData.h"

#include <QRegularExpression>

#include "peers/appserver/JobPackage.h"

namespace qm::appserver {

namespace {

// A fixed statement answering one (table, key) of the host's services.
struct Query {
  const char* table;
  const char* key;
  int params;      // values bound, in order, from the first parameters
  bool asSent;     // bind the values in the kind they came in (columns that keep kinds)
  // Carries exactly `params` positional "?" placeholders, bound 1-based by Prepared.
  const char* sql;
};

// Parameters beyond `params` are ignored, so the CMSMA "02" check accepts anything and binds
// nothing.
constexpr Query kChecks[] = {
    {"ADMMB", "01", 1, false,
     "SELECT MB002, MB003, MB004, MB005, MB006, MB007, MB008, MB009 FROM ADMMB WHERE MB001=?"},
    {"ADMMB", "11", 1, false, "SELECT MB001, MB002, MB003, MB005 FROM ADMMB WHERE MB001=?"},
    {"CMSMT", "01", 1, false,
     "SELECT MT002, MT003, MT004, MT005, MT006, MT007, MT008, MT009, MT010, MT011, MT012, "
     "MT013 FROM CMSMT WHERE MT001=?"},
    {"CMSMS", "01", 2, false,
     "SELECT MS002, MS004, MS005, MS006 FROM CMSMS WHERE MS001=? AND MS002=?"},
    {"CMSMA", "02", 0, false, "SELECT MA002 FROM CMSMA WHERE MA001='WebReportSiteUrl'"},
    {"GENES", "01", 3, true,
     "SELECT NCONDITION, CREATOR, PROGRAMME, CREATE_DATE FROM CONSAVE "
     "WHERE NCONDITION=? AND CREATOR=? AND PROGRAMME=?"},
    {"QMXMA", "01", 1, false, "SELECT MA001, MA002, MA003, MA004 FROM QMXMA WHERE MA001=?"},
};

struct LookupQuery {
  Query query;
  const char* captions;  // separated by ","
};

// The captions of the QMXMA "04" entry also serve CompanyUsers, so both lists show the same column
// headings.
constexpr LookupQuery kLookups[] = {
    {{"CMSMS", "01", 1, false,
      "SELECT MS002, MS003, MS004, MS005, MS006 FROM CMSMS WHERE MS001=? ORDER BY MS002"},
     "编号,名称,第一行,第二行,第三行"},
    {{"QMXMA", "04", 0, false, "SELECT MA001, MA002, MA003, MA004 FROM QMXMA ORDER BY MA001"},
     "用户代号,用户名称,手机号码,邮箱地址"},
};

// The statements "SimpleSQL" knows: each one reads one field by the key column.
struct SimpleStatement {
  const char* table;
  const char* keyColumn;
  const char* field;
  const char* sql;
};

// Only the fixed sql of a matching entry ever runs; the statement a client sends is merely matched
// against the field, table and key column of these entries.
constexpr SimpleStatement kSimpleStatements[] = {
    {"QMXINTMA", "MA001", "MA001", "SELECT MA001 FROM QMXINTMA WHERE MA001=?"},
    {"QMXINTMA", "MA001", "MA002", "SELECT MA002 FROM QMXINTMA WHERE MA001=?"},
    {"QMXINTMA", "MA001", "MA003", "SELECT MA003 FROM QMXINTMA WHERE MA001=?"},
    {"QMXMA", "MA001", "MA001", "SELECT MA001 FROM QMXMA WHERE MA001=?"},
    {"QMXMA", "MA001", "MA002", "SELECT MA002 FROM QMXMA WHERE MA001=?"},
    {"QMXMA", "MA001", "MA003", "SELECT MA003 FROM QMXMA WHERE MA001=?"},
    {"QMXMA", "MA001", "MA004", "SELECT MA004 FROM QMXMA WHERE MA001=?"},
};

// The table is compared case-insensitively and the key exactly, both after trimming: " admmb" with
// "01" matches ADMMB "01", while key "1" matches nothing.
bool Names(const Query& q, const QString& table, const QString& key) {
  return table.trimmed().compare(QLatin1String(q.table), Qt::CaseInsensitive) == 0 &&
         key.trimmed() == QLatin1String(q.key);
}

EUnknownQuery UnknownQuery(const QString& table, const QString& key) {
  return EUnknownQuery(QStringLiteral("This server answers no query of table %1 with key %2")
                           .arg(table, key));
}

// Too few parameters raise EUnknownQuery before anything is prepared. Values are bound as sent
// when asSent is set; otherwise they are bound as text converted in the server code page, and
// TextOf may raise for a value it cannot convert.
SqlStatement Prepared(SqlDatabase& db, const Query& q, const VariantList& params) {
  if (static_cast<int>(params.size()) < q.params)
    throw EUnknownQuery(QStringLiteral("A query of table %1 with key %2 takes %3 parameters")
                            .arg(QLatin1String(q.table), QLatin1String(q.key))
                            .arg(q.params));
  SqlStatement statement = db.Prepare(q.sql);
  for (int i = 0; i < q.params; ++i) {
    const Variant& value = params[static_cast<std::size_t>(i)];
    if (q.asSent)
      statement.BindKept(i + 1, value);
    else
      statement.Bind(i + 1, TextOf(value, kServerCodePage));
  }
  return statement;
}

// `kept` reads each column in its stored kind, as the GENES check needs to answer its values as
// they were sent.
VariantList RowOf(const SqlStatement& statement, int columns, bool kept = false) {
  VariantList row;
  for (int i = 0; i < columns; ++i)
    row.push_back(kept ? statement.ColumnKept(i) : statement.Column(i));
  return row;
}

bool SameName(const QString& a, const char* b) {
  return a.trimmed().compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The known statement of the shape "SELECT field FROM table WHERE key = ..." whose field
// is also the one asked for (when one is), or null.
const SimpleStatement* KnownStatement(const QRegularExpressionMatch& shape, const QString& asked) {
  // Field, table and key column are compared case-insensitively after trimming. An empty `asked`
  // accepts any entry. For example, "select ma002 from qmxma where ma001='U1'" with field "MA002"
  // finds the QMXMA MA002 entry; with field "MA003" it finds none.
  for (const SimpleStatement& known : kSimpleStatements)
    if (SameName(shape.captured(1), known.field) && SameName(shape.captured(2), known.table) &&
        SameName(shape.captured(3), known.keyColumn) &&
        (asked.trimmed().isEmpty() || SameName(asked, known.field)))
      return &known;
  return nullptr;
}

}  // namespace

void HostData::CheckUserRow(const QString& user) const {
  // Unlimited objects accept every user. A limited one accepts only its own user, compared
  // case-insensitively after trimming.
  if (Limited() && user.trimmed().compare(user_, Qt::CaseInsensitive) != 0)
    throw EQueryRefused(QStringLiteral("The phone and mail of %1 are not open to %2")
                            .arg(user.trimmed(), user_));
}

// The users of the session's company, with the mobile number and mail address of its own user.
LookupList HostData::CompanyUsers() {
  // ?1 is the session's user, used twice: the mobile number and mail address come only for that
  // user's row and are '' for everyone else. The join keeps users of ?2, the session's company.
  SqlStatement select = db_.Prepare(
      "SELECT Q.MA001, Q.MA002, CASE WHEN Q.MA001=?1 COLLATE NOCASE THEN Q.MA003 ELSE '' END, "
      "CASE WHEN Q.MA001=?1 COLLATE NOCASE THEN Q.MA004 ELSE '' END "
      "FROM QMXMA Q JOIN APP_USERS U ON U.USER_ID=Q.MA001 WHERE U.COMPANY_ID=?2 "
      "ORDER BY Q.MA001");
  select.Bind(1, user_).Bind(2, company_);
  LookupList list;
  // Taken from the kLookups table rather than repeated here.
  for (const LookupQuery& l : kLookups)
    if (Names(l.query, QStringLiteral("QMXMA"), QStringLiteral("04")))
      list.Captions = QString::fromUtf8(l.captions).split(QLatin1Char(','));
  while (select.Step()) list.Rows.push_back(RowOf(select, select.ColumnCount()));
  return list;
}

std::vector<std::pair<QString, QString>> HostData::SystemSettings(const QString& companyId) {
  // A limited session may read only its own company, compared case-insensitively after trimming.
  if (Limited() && companyId.trimmed().compare(company_, Qt::CaseInsensitive) != 0)
    throw EQueryRefused(QStringLiteral("The settings of the company %1 are not open to %2 of %3")
                            .arg(companyId.trimmed(), user_, company_));
  SqlStatement select = db_.Prepare(
      "SELECT SETNAME, SETVALUE FROM QMXSYS WHERE COMPANYID=? ORDER BY SETNAME");
  select.Bind(1, companyId);
  std::vector<std::pair<QString, QString>> settings;
  while (select.Step()) settings.emplace_back(select.Text(0), select.Text(1));
  return settings;
}

std::optional<VariantList> HostData::CheckRow(const QString& table, const QString& key,
                                              const VariantList& params) {
  for (const Query& q : kChecks) {
    if (!Names(q, table, key)) continue;
    SqlStatement select = Prepared(db_, q, params);
    // Runs after Prepared, so too few parameters have already raised EUnknownQuery and
    // params.front() exists (the QMXMA check takes one).
    if (Limited() && QLatin1String(q.table) == QLatin1String("QMXMA"))
      CheckUserRow(TextOf(params.front(), kServerCodePage));
    // No matching row is no error and answers nothing; only the first row counts.
    if (!select.Step()) return std::nullopt;
    return RowOf(select, select.ColumnCount(), q.asSent);
  }
  throw UnknownQuery(table, key);
}

LookupList HostData::Lookup(const QString& table, const QString& key,
                            const VariantList& params) {
  for (const LookupQuery& l : kLookups) {
    if (!Names(l.query, table, key)) continue;
    // A limited session gets its company list instead, whatever parameters it sent.
    if (Limited() && QLatin1String(l.query.table) == QLatin1String("QMXMA"))
      return CompanyUsers();
    LookupList list;
    list.Captions = QString::fromUtf8(l.captions).split(QLatin1Char(','));
    SqlStatement select = Prepared(db_, l.query, params);
    while (select.Step()) list.Rows.push_back(RowOf(select, select.ColumnCount()));
    return list;
  }
  throw UnknownQuery(table, key);
}

std::vector<VariantList> HostData::SimpleSql(const QString& statement, const QString& field) {
  // Captures the field, table, key column and a single-quoted value, in which '' stands for one
  // quote; a trailing semicolon is allowed. Anything more, such as a second condition or an OR,
  // does not match.
  static const QRegularExpression shape(
      QStringLiteral(R"(^\s*SELECT\s+(\w+)\s+FROM\s+(\w+)\s+WHERE\s+(\w+)\s*=\s*)"
                     R"('((?:[^']|'')*)'\s*;?\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = shape.match(statement);
  if (const SimpleStatement* known = m.hasMatch() ? KnownStatement(m, field) : nullptr) {
    // For example, the captured value O''Neil becomes O'Neil before it is bound.
    const QString value = m.captured(4).replace(QLatin1String("''"), QLatin1String("'"));
    // Only QMXMA values are checked against the session's user; QMXINTMA reads are not limited.
    if (QLatin1String(known->table) == QLatin1String("QMXMA")) CheckUserRow(value);
    SqlStatement select = db_.Prepare(known->sql);
    select.Bind(1, value);
    std::vector<VariantList> rows;
    while (select.Step()) rows.push_back({select.Column(0)});
    return rows;
  }
  // Whitespace is collapsed and the quoted statement cut to 200 characters.
  throw EUnknownQuery(
      QStringLiteral("SimpleSQL: not a statement this server knows; nothing was run: %1")
          .arg(statement.simplified().left(200)));
}

QStringList HostData::Phrases(const QString& userId) {
  SqlStatement select = db_.Prepare(
      "SELECT PHRASE FROM QMXPHRASE WHERE USERID=? OR USERID='' ORDER BY USERID='', SEQ");
  select.Bind(1, userId);
  QStringList phrases;
  while (select.Step()) phrases << select.Text(0);
  return phrases;
}

}  // namespace qm::appserver
