// "ReportCounterS.dmHostServices": the data of the host's counter, validator and lookup
// objects (the methods are listed in ReportCounterS.h).
#include "peers/appserver/HostData.h"
#include "peers/appserver/JobPackage.h"
#include "peers/appserver/ModuleObjects.h"
#include "peers/appserver/Notices.h"
#include "peers/appserver/ReportCounterS.h"

namespace qm::appserver {

namespace {

// Matched against the trimmed counter name, ignoring case.
const QString kSimpleSql = QStringLiteral("SIMPLESQL");

// Conversion failures reach the caller as EOleException carrying the same message.
QString Text(const Variant& value) {
  try {
    return TextOf(value, kServerCodePage);
  } catch (const EConvertError& e) {
    throw EOleException(e.Message());
  }
}

// The parameters of a query: the cells of a list, a lone value as a list of one, nothing for
// Empty and Null.
VariantList ParameterList(const Variant& params) {
  // For example, an array of two cells gives two parameters, "U1" gives one, and Empty gives none,
  // so a query that needs a value then raises EUnknownQuery.
  VariantList list;
  if (params.IsArray()) {
    for (int i = 0; i < params.CellCount(); ++i) list.push_back(params.Cell(i));
  } else if (!params.IsEmpty() && !params.IsNull()) {
    list.push_back(params);
  }
  return list;
}

Variant ListOf(const VariantList& cells) { return VarArrayOf(cells); }

class HostServices final : public StoreObject {
 public:
  explicit HostServices(QString platformFolder) : StoreObject(std::move(platformFolder)) {
    // Each handler checks its argument count with NeedArgs before the work; the work itself runs
    // inside Guarded.
    AddMethod(QStringLiteral("GetSysInfo"), [this](VariantList& args) {
      NeedArgs(args, 1, "GetSysInfo(company)");
      return Guarded([&] { return SysInfo(Text(args[0])); });
    });
    // Both names share one handler, which answers whether a row was found and writes the row into
    // args[4].
    for (const char* name : {"CheckValue", "QueryData"}) {
      AddMethod(QLatin1String(name), [this](VariantList& args) {
        NeedArgs(args, 5, "(table, key, db, parameters, out result)");
        return Guarded([&] { return Check(args); });
      });
    }
    AddMethod(QStringLiteral("GetLookupList"), [this](VariantList& args) {
      NeedArgs(args, 4, "GetLookupList(table, key, db, parameters)");
      return Guarded([&] { return LookupList(args); });
    });
    AddMethod(QStringLiteral("GetCounter"), [this](VariantList& args) {
      NeedArgs(args, 3, "GetCounter(name, argument, [company, db])");
      return Guarded([&] { return Counter(Text(args[0]), args[1]); });
    });
    AddMethod(QStringLiteral("GetPhrases"), [this](VariantList& args) {
      NeedArgs(args, 2, "GetPhrases(user, db)");
      return Guarded([&] { return Phrases(Text(args[0])); });
    });
    AddMessageMethods();
  }

 private:
  // The data, limited for a logged-in session to what its user may see.
  HostData Data() {
    // A new HostData for each call is limited only when the session is authenticated, so every
    // answer follows the current session's user and company.
    HostData data(Store().Database());
    if (Authenticated()) data.LimitTo(ServedUser(), SessionCompany());
    return data;
  }

  Variant SysInfo(const QString& company) {
    const auto settings = Data().SystemSettings(company);
    const int count = static_cast<int>(settings.size());
    // A 2-by-count array: row 0 holds the names and row 1 the values. With no settings, the second
    // bounds run from 0 to -1.
    Variant answer = Variant::Array({{0, 1}, {0, count - 1}});
    for (int i = 0; i < count; ++i) {
      answer.At(0, i) = settings[static_cast<std::size_t>(i)].first;
      answer.At(1, i) = settings[static_cast<std::size_t>(i)].second;
    }
    return answer;
  }

  Variant Check(VariantList& args) {
    const std::optional<VariantList> row =
        Data().CheckRow(Text(args[0]), Text(args[1]), ParameterList(args[3]));
    // The out argument becomes the row, or Empty when nothing matched.
    args[4] = row ? ListOf(*row) : Variant();
    return Variant(row.has_value());
  }

  Variant LookupList(const VariantList& args) {
    const appserver::LookupList list =
        Data().Lookup(Text(args[0]), Text(args[1]), ParameterList(args[3]));
    VariantList captions, rows;
    for (const QString& caption : list.Captions) captions.push_back(caption);
    for (const VariantList& row : list.Rows) rows.push_back(ListOf(row));
    // The answer is a pair: the caption list, then the list of rows, each one a list.
    return VarArrayOf({ListOf(captions), ListOf(rows)});
  }

  Variant Counter(const QString& name, const Variant& argument) {
    if (name.trimmed().compare(kSimpleSql, Qt::CaseInsensitive) != 0)
      throw EOleException(QStringLiteral("This server keeps no counter %1").arg(name));
    const VariantList parts = ParameterList(argument);
    if (parts.empty()) throw EOleException(QStringLiteral("SimpleSQL takes [statement, field]"));
    // The field is optional; without one, any known statement field is accepted.
    const QString field = parts.size() > 1 ? Text(parts[1]) : QString();
    VariantList rows;
    for (const VariantList& row : Data().SimpleSql(Text(parts[0]), field))
      rows.push_back(ListOf(row));
    return ListOf(rows);
  }

  void AddMessageMethods() {
    AddMethod(kBindUserMethod, [this](VariantList& args) {
      // Answers Empty whatever Bind did.
      Guarded([&] { Bind(args); });
      return Variant();
    });
    AddMethod(QStringLiteral("GetNewMessages"), [this](VariantList& args) {
      NeedArgs(args, 1, "GetNewMessages(user)");
      const QString user = Text(args[0]);
      // Checked before TakeUnread, so a refused request takes no messages.
      Owner(user);
      return Guarded([&] {
        VariantList texts;
        for (const QString& text : NoticeStore(Store().Database()).TakeUnread(user, Now()))
          texts.push_back(text);
        return ListOf(texts);
      });
    });
  }

  // The messages of a user are open to the user of the connection alone: the one it was
  // opened for, else the first user a request names.
  void Owner(const QString& user) {
    const QString named = user.trimmed();
    // A blank name is refused before Serve sees it.
    if (named.isEmpty()) throw EOleException(QStringLiteral("The request names no user"));
    Serve(named, QStringLiteral("The messages of %1 are not open to %2"));
  }

  Variant Phrases(const QString& user) {
    VariantList phrases;
    for (const QString& phrase : Data().Phrases(user)) phrases.push_back(phrase);
    return ListOf(phrases);
  }
};

}  // namespace

Dispatch* NewHostServices(const QString& platformFolder) {
  return new HostServices(platformFolder);
}

}  // namespace qm::appserver
