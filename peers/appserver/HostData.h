// The company data that the host's counter, validator and lookup objects read, so that a
// workstation needs no database of its own. Every statement is fixed in HostData.cpp and binds
// its values; a client only chooses among them, never sends SQL that is run.
//
// Rows of the checks (CheckValue / QueryData), by table and key, with their parameters:
//   ADMMB  "01" [program]          -> [name, type, system, query barred, log flag "Y"/"N",
//                                      version, server class, English name]
//   ADMMB  "11" [program]          -> [program, name, type, query barred "Y"/"N"]
//   CMSMT  "01" [program]          -> [footer code, footer editable, footer name, line 1, 2, 3,
//                                      sign-off code, editable, name, line 1, 2, 3]
//   CMSMS  "01" [kind, code]       -> [code, line 1, line 2, line 3]; kind "1" footer, "2"
//                                      sign-off
//   CMSMA  "02" [anything]         -> [web report site URL]
//   GENES  "01" [scheme, user, program] -> [scheme, user, program, date] of a saved scheme
//   QMXMA  "01" [user]             -> [user, name, mobile, mail]
// Lookup lists (the lookup window), with their column captions:
//   CMSMS  "01" [kind]             -> rows [code, name, line 1, line 2, line 3]
//   QMXMA  "04" [anything]         -> rows [user, name, mobile, mail]
// Narrow texts among the parameters are read in the server code page, except for "GENES",
// whose values are compared in the kind they came in, as the scheme table keeps them.
//
// Limited to a user of a company (a logged-in session, LimitTo), the data answers the
// settings of that company alone, the user row ("QMXMA" "01", SimpleSQL on QMXMA) of that user
// alone, and lists ("QMXMA" "04") the users of that company, the mobile number and mail
// address of the user alone; other requests of these kinds raise EQueryRefused.
#pragma once

#include "peers/appserver/SqlDb.h"
#include "platform/Variant.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace qm::appserver {

// A question this server does not answer: an unknown table, key or statement, too few
// parameters. The message says which.
QM_DECLARE_EXCEPTION(EUnknownQuery, Exception);
// A question about another user's or company's data than the session's; the message says so.
QM_DECLARE_EXCEPTION(EQueryRefused, Exception);

// The rows a lookup window lists, with a caption for each column.
struct LookupList {
  QStringList Captions;
  std::vector<VariantList> Rows;
};

class HostData {
 public:
  explicit HostData(SqlDatabase& db) : db_(db) {}
  // Answers from then on only what `user` of `company` may see.
  void LimitTo(const QString& user, const QString& company) {
    user_ = user;
    company_ = company;
  }

  // The system settings of a company as (name, value) pairs, by name.
  std::vector<std::pair<QString, QString>> SystemSettings(const QString& companyId);
  // The row a check of (table, key) finds; none when nothing matches.
  std::optional<VariantList> CheckRow(const QString& table, const QString& key,
                                      const VariantList& params);
  LookupList Lookup(const QString& table, const QString& key, const VariantList& params);
  // The counter's "SimpleSQL": `statement` must have the shape
  //   SELECT <field> FROM <table> WHERE <key column> = '<value>'
  // of one of the known statements ("QMXINTMA" by MA001: MA001, MA002 or MA003; "QMXMA" by
  // MA001: MA001 to MA004), and `field`, when given, must be the selected field. That known
  // statement runs with the value bound; the rows are [value]. Anything else raises
  // EUnknownQuery and runs nothing.
  std::vector<VariantList> SimpleSql(const QString& statement, const QString& field);
  // The phrases of a user, his own first, then everybody's.
  QStringList Phrases(const QString& userId);

 private:
  bool Limited() const { return !company_.isEmpty(); }
  void CheckUserRow(const QString& user) const;
  LookupList CompanyUsers();

  SqlDatabase& db_;
  QString user_;
  QString company_;
};

}  // namespace qm::appserver
