// The qmx-config tool, run as an administrator runs it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/TestSupport.h"

namespace qm {
namespace {

struct ToolRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs the built tool, found through the QMX_CONFIG_PATH definition, with up to 60 seconds to
// finish. If it does not finish, exitCode stays -1 and both outputs stay empty. Output is read
// only after the process ends.
ToolRun QmxConfig(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral(QMX_CONFIG_PATH), args);
  ToolRun run;
  if (!process.waitForFinished(60000)) return run;
  run.exitCode = process.exitCode();
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

class QmxConfigTool : public ::testing::Test {
 protected:
  // dir_ is declared before registry_, so its path exists when the registry is pointed at it.
  // ClientPath and ServerPath both name it, and the tool reads the two ini files written there.
  // The ANSI code page is set to 950 for the tool's process.
  QmxConfigTool()
      : registry_(QStringLiteral("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\r\n"
                                 "\"ClientPath\"=\"%1\"\r\n\"ServerPath\"=\"%1\"\r\n")
                      .arg(dir_.path())),
        codePage_("QMX_ANSI_CODEPAGE", QStringLiteral("950")) {
    test::WriteFile(dir_.filePath(QStringLiteral("CorvaneC.ini")),
                    "[Server Information]\nComputerName=app1;app2\nServerPort=2110\n");
    // Main password "Secret#1", temporary password undecodable, EDI password "edi-plain".
    test::WriteFile(dir_.filePath(QStringLiteral("CorvaneS.ini")),
                    "[DBE Setting]\nMainUserName=erp\nXXXXXX=a9596c272bd14631\n"
                    "TempPassword=zz\nEctPassword=edi-plain\n");
  }

  QTemporaryDir dir_;
  test::ScopedRegistry registry_;
  test::ScopedEnv codePage_;
};

// Both sections, the second of the two server addresses, the masked but set password and the
// undecodable temporary one must show. None of the listed secrets may appear, not even a prefix of
// the stored password value.
TEST_F(QmxConfigTool, PrintsBothReadersWithPasswordsMasked) {
  const ToolRun run = QmxConfig({});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  for (const QString& expected :
       {QStringLiteral("[Client] CorvaneC.ini"), QStringLiteral("[Server] CorvaneS.ini"),
        QStringLiteral("ServerAddresses[1]"), QStringLiteral("app2 port 2110"),
        QStringLiteral("UIConvertMode"), QStringLiteral("user erp, password ******** (set)"),
        QStringLiteral("password (cannot be decoded)"), QStringLiteral("ANSI code page")})
    EXPECT_TRUE(run.out.contains(expected)) << expected.toStdString() << "\n"
                                            << run.out.toStdString();
  for (const QString& secret : {QStringLiteral("Secret#1"), QStringLiteral("a9596c"),
                                QStringLiteral("edi-plain"), QStringLiteral("QM_Say")})
    EXPECT_FALSE(run.out.contains(secret)) << secret.toStdString();
}

// Each option limits output to its own section; an unknown option ends with exit code 2 and a
// usage text on standard error.
TEST_F(QmxConfigTool, PrintsOneSideOnRequestAndRefusesUnknownOptions) {
  const ToolRun client = QmxConfig({QStringLiteral("--client")});
  EXPECT_TRUE(client.out.contains(QStringLiteral("[Client]")));
  EXPECT_FALSE(client.out.contains(QStringLiteral("[Server]")));
  const ToolRun server = QmxConfig({QStringLiteral("--server")});
  EXPECT_FALSE(server.out.contains(QStringLiteral("[Client]")));
  EXPECT_TRUE(server.out.contains(QStringLiteral("[Server]")));
  const ToolRun bad = QmxConfig({QStringLiteral("--bogus")});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_TRUE(bad.err.contains(QStringLiteral("Usage")));
}

}  // namespace
}  // namespace qm
