/*
 * Builds the module object the server's clients script by name: ReportCounter registers its
 * methods and one property on a StoreObject, which opens the shared application store on first use
 * and releases it on destruction. Calls share state: the ReceivedPackage property holds raw
 * package bytes until the next Request or Request1 takes them, LoadTable keeps the user and
 * program that GetProviderRows lists schemes for, and BindUser or the first scheme call fixes the
 * user whose schemes are served. On a logged-in session, checks compare each named user and
 * company with the session's. The exported factories make this object or the host services object
 * from a ProgID.
 */
#include "peers/appserver/ReportCounterS.h"

#include <utility>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <optional>

#include "peers/appserver/JobPackage.h"
#include "peers/appserver/ModuleObjects.h"
#include "peers/appserver/Reports.h"
#include "platform/Registry.h"
#include "platform/System.h"

namespace qm::appserver {

namespace {

constexpr int kSqlTypeSqlite = 3;
// Zero-based, so the second character of the rights flags.
constexpr int kRunRight = 1;  // index in the rights flags of the right to run the program
// Automation dates count days, so ten minutes is 10 / 1440 of a day, added to UtcNow when a ticket
// is issued.
constexpr double kTicketDays = 10.0 / (24 * 60);  // a web report ticket lasts ten minutes
const QString kSchemeProvider = QStringLiteral("pvdConSave");

// Every refusal in this file is raised as an EOleException with the message as its text.
[[noreturn]] void Refuse(const QString& message) { throw EOleException(message); }

// Argument `index` as a list of `count` values; raises for anything else.
VariantList ListArg(const VariantList& args, std::size_t index, int count, const char* usage) {
  // Needs a one-dimensional array of exactly `count` cells; GetPower, for one, refuses a key of
  // three or five items.
  if (args.size() <= index || args[index].DimCount() != 1 || args[index].Bound(1).Count() != count)
    Refuse(QStringLiteral("Expected %1").arg(QLatin1String(usage)));
  VariantList list;
  for (int i = 0; i < count; ++i) list.push_back(args[index].Cell(i));
  return list;
}

Variant ListOf(const VariantList& cells) { return VarArrayOf(cells); }

class ReportCounter final : public StoreObject {
 public:
  explicit ReportCounter(QString platformFolder) : StoreObject(std::move(platformFolder)) {
    AddJobMethods();
    AddRightsMethods();
    AddSchemeMethods();
  }

 private:
  // A job sent with a computer name is one that workstation runs itself (a direct query or a
  // report design): it is kept as a record, and the job runner leaves it alone.
  Variant Submit(const Variant& package, std::optional<QString> computer,
                 std::string received) {
    // Errors do not raise to the caller: the message is kept for ErrorDescript and the answer is
    // the text "ERROR".
    try {
      JobRecord job = JobFromPackage(package, codePage_);
      if (Authenticated()) CheckSubmission(job);
      // Bytes set through ReceivedPackage, when there are any, are stored as the job's package in
      // place of the converted argument.
      if (!received.empty()) job.Package = std::move(received);
      // A job with a computer name is stored already handed over, so the runner does not pick it
      // up.
      if (computer) job.State = kJobHanded;
      job.Computer = std::move(computer);
      return Variant(Store().AddJob(job));
    } catch (const Exception& e) {
      lastError_ = e.Message();
      return Variant("ERROR");
    }
  }

  // A logged-in session submits for its own user and company, and only programs its user has
  // the right to run: the second character of the rights flags.
  void CheckSubmission(const JobRecord& job) {
    CheckSessionUser(job.UserId, QStringLiteral("The package"));
    CheckSessionCompany(job.CompanyId, QStringLiteral("The package"));
    const std::optional<RightsRecord> rights = Store().Rights(job.DbName, job.UserId,
                                                              job.ModuleCode);
    // No rights record counts as no right; flags "YNYY" give "N" at index 1 and are refused.
    if (!rights || rights->Flags.mid(kRunRight, 1) != QLatin1String("Y"))
      Refuse(QStringLiteral("The user %1 has no right to run %2 in %3")
                 .arg(job.UserId, job.ModuleCode, job.DbName));
  }

  void AddJobMethods() {
    // The bytes a package came in belong to this call alone, whether it is accepted or not.
    AddMethod(QStringLiteral("Request"), [this](VariantList& args) {
      // The bytes are taken out before the argument check, so a call that raises still clears them
      // and they cannot reach a later call.
      std::string received = std::exchange(receivedPackage_, {});
      NeedArgs(args, 1, "Request(package)");
      return Submit(args[0], std::nullopt, std::move(received));
    });
    AddMethod(QStringLiteral("Request1"), [this](VariantList& args) {
      std::string received = std::exchange(receivedPackage_, {});
      NeedArgs(args, 2, "Request1(package, computer name)");
      return Submit(args[0], TextOf(args[1], codePage_), std::move(received));
    });
    AddProperty(QStringLiteral("ReceivedPackage"), {},
                [this](const Variant& value, VariantList&) {
                  // Anything but a string clears the held bytes rather than keeping an earlier
                  // value.
                  receivedPackage_ = value.Type() == VarType::String ? value.NarrowBytes()
                                                                      : std::string();
                });
    AddMethod(QStringLiteral("ErrorDescript"),
              [this](VariantList&) { return Variant(lastError_); });
    AddMethod(QStringLiteral("UpdateStatus1"), [this](VariantList& args) {
      NeedArgs(args, 3, "UpdateStatus1(job id, texts, date-time)");
      Guarded([&] {
        const QString jobId = TextOf(args[0], codePage_);
        // Only a logged-in session is held to its own jobs; without one any job id is updated.
        if (Authenticated() && !OwnJob(jobId, ServedUser()))
          Refuse(QStringLiteral("There is no job %1 of %2").arg(jobId, ServedUser()));
        Store().UpdateStatus(jobId, TextOf(args[1], codePage_), args[2].ToDate());
        return 0;
      });
      return Variant();
    });
    AddMethod(QStringLiteral("SQLType"), [](VariantList&) { return Variant(kSqlTypeSqlite); });
    // A short-lived ticket with which the web report page shows this job's report to its user.
    AddMethod(QStringLiteral("WebReportTicket"), [this](VariantList& args) {
      NeedArgs(args, 2, "WebReportTicket(job id, user)");
      return Guarded([&] {
        const QString jobId = TextOf(args[0], codePage_);
        const QString user = TextOf(args[1], codePage_);
        CheckSessionUser(user, QStringLiteral("The report request"));
        if (!OwnJob(jobId, user))
          Refuse(QStringLiteral("There is no job %1 of %2").arg(jobId, user));
        // The ticket expires ten minutes after it is issued, in UTC.
        return Variant(Store().IssueTicket(jobId, user, UtcNow() + kTicketDays));
      });
    });
    AddMethod(QStringLiteral("GetReport"), [this](VariantList& args) {
      NeedArgs(args, 3, "GetReport(job id, report key, user)");
      return Guarded([&] {
        const QString user = TextOf(args[2], codePage_);
        CheckSessionUser(user, QStringLiteral("The report request"));
        return ReportAnswer(TextOf(args[0], codePage_), TextOf(args[1], codePage_),
                            user);
      });
    });
  }

  // The report of a job's run, for the job's own user: ["ready", text], ["waiting", ""] while
  // it is not written yet, or ["failed", why].
  Variant ReportAnswer(const QString& jobId, const QString& key, const QString& user) {
    const auto failed = [](const QString& why) { return VarArrayOf({"failed", why}); };
    const std::optional<JobRecord> job = OwnJob(jobId, user);
    // The checks go ownership, then a failed job, then the key, so a failed job answers with its
    // outcome whatever key is asked.
    if (!job) return failed(QStringLiteral("There is no job %1 of %2").arg(jobId, user));
    if (job->State == kJobFailed) return failed(job->Outcome);
    if (!IsPlainReportName(key)) return failed(QStringLiteral("\"%1\" is not a report key").arg(key));
    const std::optional<QString> path = FindReportFile(PlatformFolder(), job->ModuleCode, key);
    // No report file yet means the run has not written it, so the caller is told to wait rather
    // than given a failure.
    if (!path) return VarArrayOf({"waiting", QString()});
    const std::optional<QString> text = ReadReport(*path);
    if (!text) return failed(QStringLiteral("The report %1 cannot be read").arg(*path));
    return VarArrayOf({"ready", *text});
  }

  // A job of the user (and of the session's company), none for another user's.
  std::optional<JobRecord> OwnJob(const QString& jobId, const QString& user) {
    std::optional<JobRecord> job = Store().Job(jobId);
    // Users are compared without regard to case, and another user's job looks the same as a job
    // that does not exist.
    if (!job || job->UserId.compare(user, Qt::CaseInsensitive) != 0) return std::nullopt;
    if (Authenticated() && job->CompanyId.compare(SessionCompany(), Qt::CaseInsensitive) != 0)
      return std::nullopt;
    return job;
  }

  void AddRightsMethods() {
    AddMethod(QStringLiteral("GetPower"), [this](VariantList& args) {
      const VariantList key = ListArg(args, 0, 4, "GetPower([db name, user, program, \"\"])");
      return Guarded([&] {
        CheckSessionUser(TextOf(key[1], kServerCodePage), QStringLiteral("The rights query"));
        return RightsAnswer(key);
      });
    });
  }

  Variant RightsAnswer(const VariantList& key) {
    // The fields of a rights answer, built from the four-item key [db, user, program, ""]; the
    // fourth item is not read.
    const QString db = VarToStr(key[0]), user = VarToStr(key[1]), program = VarToStr(key[2]);
    const RightsRecord rights =
        Store()
            .Rights(db, user, program)
            .value_or(RightsRecord{QStringLiteral("NNNNNNNN"), {}, {}, {}});
    Variant items = VarArrayCreate(0, static_cast<int>(rights.LimitItems.size()));
    // Cell 0 holds the count and the items follow from cell 1: two items "a" and "b" give [2, "a",
    // "b"].
    items[0] = Variant(static_cast<int>(rights.LimitItems.size()));
    for (std::size_t i = 0; i < rights.LimitItems.size(); ++i)
      items[static_cast<int>(i) + 1] = Variant(rights.LimitItems[i]);
    // Joined in the order user, program, db, flags, for example "U1,P1,DB1,NYNNNNNN".
    const QString fields = QStringList{user, program, db, rights.Flags}.join(QLatin1Char(','));
    return VarArrayOf({Variant(user), Variant(fields), Variant(program), Variant(rights.PowerText),
                       Variant(rights.LimitText), items});
  }

  void AddSchemeMethods() {
    AddMethod(kBindUserMethod, [this](VariantList& args) {
      Guarded([&] { Bind(args); });
      return Variant();
    });
    AddMethod(QStringLiteral("LoadTable"), [this](VariantList& args) {
      const VariantList selection = ListArg(args, 0, 2, "LoadTable([user, program])");
      Guarded([&] { Owner(selection[0]); });
      selection_ = selection;
      return Variant();
    });
    AddMethod(QStringLiteral("InsertConTable"), [this](VariantList& args) {
      const VariantList v = ListArg(
          args, 0, 7, "InsertConTable([name, user, date, program, names, values, replace])");
      // A blank scheme name is answered with this message before the owner is checked or the store
      // is touched.
      if (VarToStr(v[0]).trimmed().isEmpty()) return Variant(QStringLiteral("方案名不可空白"));
      return Answer([&] {
        Owner(v[1]);
        // The key's items are reordered for the store: name, user, program, field names, values,
        // date; item 6 says whether an existing scheme is replaced.
        return Store().InsertScheme({v[0], v[1], v[3], v[4], v[5], v[2]}, v[6].ToBool());
      });
    });
    AddMethod(QStringLiteral("DeleteConTable"), [this](VariantList& args) {
      const VariantList k = ListArg(args, 0, 3, "DeleteConTable([name, user, program])");
      return Answer([&] {
        Owner(k[1]);
        return Store().DeleteScheme(k[0], k[1], k[2]);
      });
    });
    AddMethod(QStringLiteral("ChangeConName"), [this](VariantList& args) {
      const VariantList from = ListArg(args, 0, 3, "ChangeConName([old key], [new key])");
      const VariantList to = ListArg(args, 1, 3, "ChangeConName([old key], [new key])");
      return Answer([&] {
        Owner(from[1]);
        // Both keys are [name, user, program]; only the name may change.
        if (!to[1].SameAs(from[1]) || !to[2].SameAs(from[2]))
          Refuse(QStringLiteral("A scheme keeps its user and program when it is renamed"));
        return Store().RenameScheme(from, to);
      });
    });
    AddProviderMethods();
  }

  // Checks that `user` is the user this object serves schemes for; the first user named
  // becomes it. Raises for another user.
  void Owner(const Variant& user) {
    // Names are trimmed first, so " U1 " and "U1" count as the same user.
    const QString named = TextOf(user, kServerCodePage).trimmed();
    if (named.isEmpty()) Refuse(QStringLiteral("A scheme request names no user"));
    Serve(named, QStringLiteral("The schemes of %1 are not open to %2"));
  }

  // A scheme operation's answer: "" or the reason, also when the store itself fails.
  template <typename Operation>
  Variant Answer(Operation operation) {
    try {
      // A successful operation returns the store's own answer; a raised Exception becomes its
      // message, so the caller always gets text.
      return Variant(operation());
    } catch (const Exception& e) {
      return Variant(e.Message());
    }
  }

  void AddProviderMethods() {
    AddMethod(QStringLiteral("GetProviderFields"), [](VariantList& args) {
      CheckProvider(args);
      VariantList names;
      for (const QString& field : SchemeFields()) names.push_back(Variant(field));
      return ListOf(names);
    });
    AddMethod(QStringLiteral("GetProviderRows"), [this](VariantList& args) {
      CheckProvider(args);
      VariantList rows;
      // Without an earlier LoadTable there is no selection and the answer is an empty list.
      if (selection_.size() == 2) {
        const auto found =
            Guarded([&] { return Store().GetSchemes(selection_[0], selection_[1]); });
        for (const VariantList& row : found) rows.push_back(ListOf(row));
      }
      return ListOf(rows);
    });
  }

  static void CheckProvider(const VariantList& args) {
    NeedArgs(args, 1, "the provider name");
    // Only the scheme provider is served, and its name is compared without regard to case.
    if (VarToStr(args[0]).compare(kSchemeProvider, Qt::CaseInsensitive) != 0)
      Refuse(QStringLiteral("Unknown provider %1").arg(VarToStr(args[0])));
  }

  QString lastError_;
  std::string receivedPackage_;
  // Read once when the object is made, and used for every narrow text in job calls.
  const int codePage_ = ServerCodePage();  // of the narrow texts of jobs
  // Holds two items once LoadTable has succeeded; until then it is empty.
  VariantList selection_;  // [user, program] of the last LoadTable
};

}  // namespace

// Gives the store back to the shared pool; an object that never called Store gives back an empty
// pointer.
StoreObject::~StoreObject() { AppServerStore::Release(std::move(store_)); }

// Opens the store on first use, so an object that is never asked to touch data needs no platform
// folder.
AppServerStore& StoreObject::Store() {
  if (!store_) {
    if (folder_.isEmpty())
      Refuse(QStringLiteral("The application server has no platform folder: set %1 or the "
                            "registry value ServerPath")
                 .arg(QLatin1String(kPlatformVariable)));
    store_ = Guarded([&] { return AppServerStore::Acquire(folder_); });
  }
  return *store_;
}

// Sets the user, and the company when given, replacing any earlier binding; at least a user is
// required.
void StoreObject::Bind(const VariantList& args) {
  if (args.empty()) Refuse(QStringLiteral("Expected BindUser(user[, company])"));
  const QString user = TextOf(args[0], kServerCodePage).trimmed();
  if (user.isEmpty()) Refuse(QStringLiteral("BindUser names no user"));
  user_ = user;
  company_ = args.size() > 1 ? TextOf(args[1], kServerCodePage).trimmed() : QString();
}

// The first user named is adopted; after that any other name, compared trimmed and without regard
// to case, is refused with `refusal`, whose %1 is the new name and %2 the served one.
void StoreObject::Serve(const QString& user, const QString& refusal) {
  if (user_.isEmpty()) {
    user_ = user.trimmed();
    return;
  }
  if (user.trimmed().compare(user_, Qt::CaseInsensitive) != 0)
    Refuse(refusal.arg(user.trimmed(), user_));
}

// Checks only on a logged-in session; without one any user is accepted.
void StoreObject::CheckSessionUser(const QString& user, const QString& what) const {
  if (Authenticated() && user.trimmed().compare(user_, Qt::CaseInsensitive) != 0)
    Refuse(QStringLiteral("%1 names the user %2; this session is %3's")
               .arg(what, user.trimmed(), user_));
}

void StoreObject::CheckSessionCompany(const QString& company, const QString& what) const {
  if (Authenticated() && company.trimmed().compare(company_, Qt::CaseInsensitive) != 0)
    Refuse(QStringLiteral("%1 names the company %2; the user %3 belongs to %4")
               .arg(what, company.trimmed(), user_, company_));
}

// Returns a new object; the caller owns it.
Dispatch* NewReportCounter(const QString& platformFolder) {
  return new ReportCounter(platformFolder);
}

namespace {

// The environment variable wins over the registry, whose path is converted to this system's form;
// with neither the folder is empty, and Store refuses on first use.
QString InProcessPlatformFolder() {
  const QString fromEnvironment = qEnvironmentVariable(kPlatformVariable);
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  const std::optional<QString> fromRegistry = RegistryFile::Load().ReadString(
      kHKeyLocalMachine, QStringLiteral("Software\\QMX\\Corvane"), QStringLiteral("ServerPath"));
  return fromRegistry ? NativePath(*fromRegistry) : QString();
}

// The module object a ProgID names, or null for a name that is not the library's.
Dispatch* NewModuleObject(const char16_t* progId, const QString& folder) {
  if (!progId) return nullptr;
  const QString name = QString::fromUtf16(progId);
  // ProgIDs are compared without regard to case; a name that matches neither gives null.
  if (name.compare(kReportCounterProgId, Qt::CaseInsensitive) == 0)
    return NewReportCounter(folder);
  if (name.compare(kHostServicesProgId, Qt::CaseInsensitive) == 0)
    return NewHostServices(folder);
  return nullptr;
}

}  // namespace

}  // namespace qm::appserver

// C linkage and default visibility let the loader find the factories in the shared library by
// these plain names.
#define QM_EXPORT extern "C" __attribute__((visibility("default")))

// The factories make either module object of the library by its ProgID, null for another.
// The factory named in the registry: the folder comes from the environment or the registry.
QM_EXPORT qm::Dispatch* CreateReportCounterS(const char16_t* progId) {
  using namespace qm::appserver;
  // The platform folder is looked up again on each call, so a change to the variable or the
  // registry applies to the next object made.
  return NewModuleObject(progId, InProcessPlatformFolder());
}

// The factory the server uses, with its own platform folder.
QM_EXPORT qm::Dispatch* CreateReportCounterSIn(const char16_t* progId, const char16_t* folder) {
  using namespace qm::appserver;
  // A null folder gives no object, whatever the ProgID.
  if (!folder) return nullptr;
  return NewModuleObject(progId, QString::fromUtf16(folder));
}
