/*
 * Carries out the qmx-appserver administration commands and reads the session settings of a
 * serving server. RunAdminCommand picks a handler by command name. Each handler first checks its
 * positional arguments and answers usage (2) on a mismatch. It then opens an AppServerStore on the
 * folder, changes it and prints a one-line result to stdout. An Exception thrown by any handler is
 * logged and turns into exit code 1.
 */
#include "peers/appserver/Admin.h"

#include <QRegularExpression>

#include <cstdio>

#include "environment/CorvaneINI.h"
#include "peers/appserver/AppServerStore.h"
#include "peers/appserver/PasswordInput.h"
#include "peers/appserver/Server.h"
#include "peers/appserver/Sessions.h"
#include "platform/RpcProtocol.h"

namespace qm::appserver {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// 12 hours, which ReadSessionPolicy stores as 0.5 days.
constexpr double kDefaultSessionHours = 12;
const QString kDemoUser = QStringLiteral("DS");

using Options = QMap<QString, QString>;

void Print(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // The text is written as UTF-8 bytes and flushed at once.
  std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), stdout);
  std::fflush(stdout);
}

// Usage goes to stderr, and the answer is always exit code 2.
int AdminUsage() {
  std::fputs(
      "usage: qmx-appserver init [--demo] [--password-file F] --platform DIR\n"
      "       qmx-appserver user add USER --company C [--name N] [--password-file F]\n"
      "       qmx-appserver user passwd USER [--password-file F]\n"
      "       qmx-appserver user disable|enable USER\n"
      "       qmx-appserver rights USER [PROGRAM FLAGS --db DB [--text T]]\n"
      "       qmx-appserver setting NAME VALUE [--company C]\n"
      "       qmx-appserver backup FILE\n",
      stderr);
  return kUsage;
}

// The password for `user`, or none with the reason logged.
std::optional<QByteArray> Password(const Options& options, const QString& user, bool confirm) {
  QString why;
  // The path is empty when --password-file was not given.
  std::optional<QByteArray> password = ReadPassword(
      {options.value(QStringLiteral("--password-file")),
       QStringLiteral("Password of %1: ").arg(user), confirm},
      &why);
  if (!password) Log(why);
  return password;
}

int Init(const QStringList& positional, const Options& options, const QString& folder) {
  if (!positional.isEmpty()) return AdminUsage();
  AppServerStore store(folder);
  // Without --demo the store is only opened and its path printed; nothing is seeded.
  if (!options.contains(QStringLiteral("--demo"))) {
    Print(QStringLiteral("database %1 ready\n").arg(DatabasePath(folder)));
    return kDone;
  }
  // A database already marked as demo passes this check. Any other database with rows in JOBS,
  // APP_USERS, QMXSYS, QMXMA, QMXPOWER or CONSAVE is refused.
  if (!store.IsDemo() && store.HoldsData()) {
    Log(QStringLiteral("%1 holds data already; the demo company goes into a new database only")
            .arg(DatabasePath(folder)));
    return kFailed;
  }
  // The password is read before seeding, so a failed read leaves the database as it was.
  const std::optional<QByteArray> password = Password(options, kDemoUser, true);
  if (!password) return kFailed;
  store.SeedDemo();
  // This runs even when SeedDemo finds the demo already there and does nothing, so repeating init
  // --demo sets a new password for DS.
  Accounts(store.Database()).SetPassword(kDemoUser, *password);
  Print(QStringLiteral("demo database %1 ready: user %2 of DEMO\n")
            .arg(StorageOf(folder).Describe(), kDemoUser));
  return kDone;
}

// Puts a user into the user table (QMXMA) when it is not there yet, so that lookups list it.
void AddUserRow(SqlDatabase& db, const QString& user, const QString& name) {
  // ?1 is bound once and used twice: the row goes in only when no row has that MA001, and an
  // existing row keeps its name.
  SqlStatement insert = db.Prepare(
      "INSERT INTO QMXMA(MA001, MA002, MA003, MA004) SELECT ?1, ?2, '', '' "
      "WHERE NOT EXISTS(SELECT 1 FROM QMXMA WHERE MA001=?1)");
  insert.Bind(1, user).Bind(2, name);
  insert.Run();
}

int User(const QStringList& positional, const Options& options, const QString& folder) {
  // Exactly an action and a user are needed: "user add" alone, or with extra words, is a usage
  // error.
  if (positional.size() != 2) return AdminUsage();
  const QString& action = positional[0];
  const QString& user = positional[1];
  AppServerStore store(folder);
  Accounts accounts(store.Database());
  if (action == QLatin1String("add")) {
    const QString company = options.value(QStringLiteral("--company"));
    if (company.isEmpty()) return AdminUsage();
    const std::optional<QByteArray> password = Password(options, user, true);
    if (!password) return kFailed;
    // The account gets the user as typed, while the QMXMA row gets it trimmed, and that row's name
    // defaults to the trimmed user.
    accounts.AddUser(user, company, *password);
    AddUserRow(store.Database(), user.trimmed(),
               options.value(QStringLiteral("--name"), user.trimmed()));
  } else if (action == QLatin1String("passwd")) {
    // A missing user stops the command before any password is asked for.
    if (!accounts.Find(user)) throw EAuthRefused(QStringLiteral("There is no user %1").arg(user));
    const std::optional<QByteArray> password = Password(options, user, true);
    if (!password) return kFailed;
    accounts.SetPassword(user, *password);
  } else if (action == QLatin1String("disable") || action == QLatin1String("enable")) {
    // The flag is true for disable and false for enable.
    accounts.SetDisabled(user, action == QLatin1String("disable"));
  } else {
    return AdminUsage();
  }
  Print(QStringLiteral("user %1: %2 done\n").arg(user, action));
  return kDone;
}

int Rights(const QStringList& positional, const Options& options, const QString& folder) {
  AppServerStore store(folder);
  // One positional argument lists the rights, one tab-separated line per row.
  if (positional.size() == 1) {
    for (const QStringList& row : store.RightsOf(positional[0]))
      Print(row.join(QLatin1Char('\t')) + QLatin1Char('\n'));
    return kDone;
  }
  // FLAGS must be exactly eight upper-case Y or N, as in "YYNNNNYN"; lower case or seven letters
  // is a usage error.
  static const QRegularExpression flags(QStringLiteral("^[YN]{8}$"));
  const QString db = options.value(QStringLiteral("--db"));
  // Zero, two or four positional arguments, or a missing --db, also end in usage.
  if (positional.size() != 3 || db.isEmpty() || !flags.match(positional[2]).hasMatch())
    return AdminUsage();
  // --text defaults to empty, and the last two fields are left empty.
  store.SetRights(db, positional[0], positional[1],
                  {positional[2], options.value(QStringLiteral("--text")), {}, {}});
  Print(QStringLiteral("rights of %1 on %2 in %3: %4\n")
            .arg(positional[0], positional[1], db, positional[2]));
  return kDone;
}

int Setting(const QStringList& positional, const Options& options, const QString& folder) {
  if (positional.size() != 2) return AdminUsage();
  // Without --company the company is the empty text, which stands for a setting of the server
  // rather than of a company.
  AppServerStore(folder).SetSetting(options.value(QStringLiteral("--company")), positional[0],
                                    positional[1]);
  return kDone;
}

int Backup(const QStringList& positional, const QString& folder) {
  if (positional.size() != 1) return AdminUsage();
  AppServerStore(folder).Backup(positional[0]);
  Print(QStringLiteral("backup %1 written\n").arg(positional[0]));
  return kDone;
}

}  // namespace

std::optional<int> RunAdminCommand(const QString& command, const QStringList& positional,
                                   const QMap<QString, QString>& options, const QString& folder) {
  // A command that matches none of these falls through to none, leaving the word for the caller to
  // handle.
  try {
    if (command == QLatin1String("init")) return Init(positional, options, folder);
    if (command == QLatin1String("user")) return User(positional, options, folder);
    if (command == QLatin1String("rights")) return Rights(positional, options, folder);
    if (command == QLatin1String("setting")) return Setting(positional, options, folder);
    if (command == QLatin1String("backup")) return Backup(positional, folder);
  } catch (const Exception& e) {
    Log(e.Message());
    return kFailed;
  }
  return std::nullopt;
}

std::optional<SessionPolicy> ReadSessionPolicy(const QString& host, QString* why) {
  SessionPolicy policy;
  // The default of 12 hours becomes 0.5 days, and it stands unless SessionHours gives a valid
  // value.
  policy.LifetimeDays = kDefaultSessionHours / 24;
  const TCorvaneIniS server;
  // Without a server configuration file the default lifetime is kept, and TrustedLocal keeps the
  // policy's own default.
  if (server.IniFileName.isEmpty()) return policy;
  const TProfileFile ini(server.IniFileName);
  bool ok = false;
  const double hours = ini.ReadString("Security", "SessionHours", QString()).toDouble(&ok);
  // Non-numbers, 0 and negatives keep the default; "8" gives 8/24, about 0.333 days.
  if (ok && hours > 0) policy.LifetimeDays = hours / 24;
  const QString trusted = ini.ReadString("Security", "TrustedLocal", QString()).trimmed();
  // After trimming, "Y" in either case or "1" turns trusted local on; anything else, empty
  // included, leaves it off.
  policy.TrustedLocal = trusted.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0 ||
                        trusted == QLatin1String("1");
  // Trusted local mode on a host that is not loopback refuses the whole policy instead of just
  // dropping the flag.
  if (policy.TrustedLocal && !rpc::IsLoopbackHost(host)) {
    if (why)
      *why = QStringLiteral("[Security] TrustedLocal is allowed only for a server that listens "
                            "on loopback, not on %1")
                 .arg(host);
    return std::nullopt;
  }
  return policy;
}

}  // namespace qm::appserver
