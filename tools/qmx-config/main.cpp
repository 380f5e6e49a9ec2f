// qmx-config: prints what the client and server configuration readers see on this machine,
// the first thing to look at when a workstation misbehaves. Passwords are never printed: the
// tool says only whether one is set and whether it can be decoded.
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "environment/AlertLog.h"
#include "environment/CorvaneINI.h"
#include "platform/CodePages.h"
#include "platform/Registry.h"

namespace {

using qm::Variant;

// One static stream on stdout shared by every printer; main flushes it before returning.
QTextStream& Out() {
  static QTextStream out(stdout);
  return out;
}

void Field(const QString& name, const QString& value) {
  // Names are padded to 26 characters so the "=" signs line up in one column.
  Out() << "  " << name.leftJustified(26) << "= " << value << '\n';
}

QString Bool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// What may be said about a password: never its text.
QString Masked(const Variant& cell) {
  // An empty value and a value equal to this marker text get their own wording; anything else is
  // shown only as set.
  const QString plain = qm::VarToStr(cell);
  if (plain.isEmpty()) return QStringLiteral("(empty)");
  if (plain == QLatin1String("QM_Say_Password_Error")) return QStringLiteral("(cannot be decoded)");
  return QStringLiteral("******** (set)");
}

QString Cell(const Variant& array, int row, int column) {
  return qm::VarToStr(array.At(row, column));
}

// Fields both configuration readers share, printed for client and server alike; each WorkDLLPaths
// folder gets its own line under the same name.
void Common(const qm::TCorvaneIni& ini) {
  Field(QStringLiteral("ErrorCode"), ini.ErrorCode);
  Field(QStringLiteral("PlatformFolder"), ini.PlatformFolder);
  Field(QStringLiteral("ProfileFolder"), ini.ProfileFolder);
  Field(QStringLiteral("ProfileType"), ini.ProfileType);
  Field(QStringLiteral("ProfileName"), ini.ProfileName);
  Field(QStringLiteral("IniFileName"), ini.IniFileName);
  Field(QStringLiteral("SystemCodePage"), ini.SystemCodePage);
  Field(QStringLiteral("UICodePage"), ini.UICodePage);
  Field(QStringLiteral("DBCodePage"), ini.DBCodePage);
  Field(QStringLiteral("UIConvertMode"), QString::number(ini.UIConvertMode));
  Field(QStringLiteral("DBConvertMode"), QString::number(ini.DBConvertMode));
  Field(QStringLiteral("SupportCallBack"), Bool(ini.SupportCallBack));
  Field(QStringLiteral("ProductVersion"), ini.ProductVersion);
  for (const QString& folder : ini.WorkDLLPaths) Field(QStringLiteral("WorkDLLPaths"), folder);
}

void PrintClient() {
  const qm::TCorvaneIniC client;
  Out() << "[Client] CorvaneC.ini\n";
  Common(client);
  Field(QStringLiteral("LangType"), client.LangType);
  // ServerAddresses holds hosts in row 0 and ports in row 1, one column per server. The loop runs
  // up to the second dimension's high bound inclusive, so a high bound of 1 prints
  // ServerAddresses[0] and [1].
  if (qm::VarArrayDimCount(client.ServerAddresses) == 2) {
    const int last = qm::VarArrayHighBound(client.ServerAddresses, 2);
    for (int column = 0; column <= last; ++column) {
      const QString host = Cell(client.ServerAddresses, 0, column);
      Field(QStringLiteral("ServerAddresses[%1]").arg(column),
            (host.isEmpty() ? QStringLiteral("(empty host)") : host) + QStringLiteral(" port ") +
                Cell(client.ServerAddresses, 1, column));
    }
  }
#if QM_FRAMEWORK_GENERATION >= 2
  // These fields exist only in framework generation 2 or later builds.
  Field(QStringLiteral("CreateGifBeforeSendEF"), client.CreateGifBeforeSendEF);
  Field(QStringLiteral("AutoCheckNewMsg"), client.AutoCheckNewMsg);
  Field(QStringLiteral("CheckInterval"), client.CheckInterval);
  Field(QStringLiteral("PopupMsg"), client.PopupMsg);
  Field(QStringLiteral("LoginCheck"), client.LoginCheck);
#endif
}

// Columns 0 to 4 of a DBSettings row are alias, user, password, type and name; the password goes
// through Masked.
void Database(const Variant& s, int row, const QString& label) {
  Field(label, QStringLiteral("alias %1, user %2, password %3, type %4, name %5")
                   .arg(Cell(s, row, 0), Cell(s, row, 1), Masked(s.At(row, 2)), Cell(s, row, 3),
                        Cell(s, row, 4)));
}

void PrintServer() {
  const qm::TCorvaneIniS server;
  Out() << "[Server] CorvaneS.ini\n";
  Common(server);
  Field(QStringLiteral("DBKind"), QString::number(server.DBKind));
  const Variant& s = server.DBSettings;
  // Rows are read by fixed meaning: 0 main, 1 temporary, 2 endpoint, 3 EDI; rows 0 and 1 also
  // carry columns 5 to 7. Nothing is printed when the array is not two-dimensional.
  if (qm::VarArrayDimCount(s) == 2) {
    Database(s, 0, QStringLiteral("DBSettings[0] main"));
    Field(QStringLiteral("  server, time-outs"),
          QStringLiteral("%1, %2 s / %3 s").arg(Cell(s, 0, 5), Cell(s, 0, 6), Cell(s, 0, 7)));
    Database(s, 1, QStringLiteral("DBSettings[1] temporary"));
    Field(QStringLiteral("  driver, time-outs"),
          QStringLiteral("%1, %2 s / %3 s").arg(Cell(s, 1, 5), Cell(s, 1, 6), Cell(s, 1, 7)));
    Field(QStringLiteral("DBSettings[2] endpoint"),
          QStringLiteral("%1 port %2, client port %3, collation %4")
              .arg(Cell(s, 2, 0), Cell(s, 2, 1), Cell(s, 2, 2), Cell(s, 2, 3)));
    Field(QStringLiteral("DBSettings[3] EDI"),
          QStringLiteral("alias %1, user %2, password %3")
              .arg(Cell(s, 3, 0), Cell(s, 3, 1), Masked(s.At(3, 2))));
  }
#if QM_FRAMEWORK_GENERATION >= 2
  Field(QStringLiteral("SystemControlAddress"), server.SystemControlAddress);
  Field(QStringLiteral("OtherSystemControlAddress"), server.OtherSystemControlAddress);
#endif
}

// Machine-wide settings that neither reader owns: the registry file, the ANSI code page and the
// two log roots.
void PrintMachine() {
  Out() << "[Machine]\n";
  Field(QStringLiteral("Registry file"), qm::RegistryFilePath());
  Field(QStringLiteral("ANSI code page"), QString::number(qm::SystemAnsiCodePage()));
  Field(QStringLiteral("Alert log root"), qm::GetPlatformRoot());
  Field(QStringLiteral("Generator log root"), qm::GetPlatformRootOrTemp());
}

// Help asked for goes to stdout with status 0; misuse goes to stderr. The status is answered so
// main can return it.
int Usage(int status) {
  std::fputs(
      "Usage: qmx-config [--client | --server]\n"
      "Prints the platform configuration that the client and server readers see.\n"
      "The registry file is $QMX_REGISTRY (default /etc/qmx/registry.reg).\n",
      status == 0 ? stdout : stderr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // mid(1) drops the program name; with no argument both client and server are printed.
  const QStringList args = app.arguments().mid(1);
  bool client = true, server = true;
  // More than one argument, or any unknown one, ends with status 2 and no output on stdout.
  if (args.size() > 1) return Usage(2);
  if (!args.isEmpty()) {
    const QString& arg = args.first();
    if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) return Usage(0);
    if (arg == QLatin1String("--client"))
      server = false;
    else if (arg == QLatin1String("--server"))
      client = false;
    else
      return Usage(2);
  }
  // The machine section always comes first, whatever the option.
  PrintMachine();
  if (client) PrintClient();
  if (server) PrintServer();
  Out().flush();
  return 0;
}
