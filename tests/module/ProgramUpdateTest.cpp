// Program update end to end: the application server publishes its server library, sealed with
// its update key; a direct run on the workstation finds an older library in its package folder,
// fetches the new one through the host's file information, checks the seal, and runs it. With
// another key the old library stays and the run fails with the reason.
#include "framework/BaseGene.h"
#include "module/EXGR05CF.h"
#include "peers/host/HostObject.h"
#include "platform/widgets/Dialogs.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimeZone>

namespace qm {
namespace {

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ProgramUpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    // The server has a home of its own: its package folder is the build's, not the
    // workstation's.
    ASSERT_TRUE(serverHome.isValid());
    const QString home = serverHome.path() + "/";
    {
      test::ScopedRegistry serverRegistry(
          QStringLiteral("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
                         "\"ServerPath\"=\"%1\"\n")
              .arg(home));
      const QByteArray key = peertest::ServerCommand({"update-key", "--platform", home});
      ASSERT_TRUE(key.startsWith("public ")) << key.toStdString();
      publicKey = QString::fromLatin1(key.mid(7).trimmed());
      peertest::InitDemo(home);
      server = std::make_unique<peertest::ServerProcess>(home,
                                                         QStringList{"--http", "127.0.0.1:0"});
      ASSERT_GT(server->Port(), 0);
      httpPort = server->HttpPort();
      ASSERT_GT(httpPort, 0);
    }
    platform.AddRegistry("[HKEY_LOCAL_MACHINE\\Software\\NORL\\Ravelwick]\n\"GoAhead\"=\"1\"\n");
    WriteClientIni(publicKey);
    // The workstation's package folder holds an older library that cannot run a job.
    const QString folder = platform.ServerFolder() + "PKG/";
    QDir().mkpath(folder);
    local = folder + "EXGR05S.so";
    ASSERT_TRUE(QFile::copy(QM_TEST_LIB_PATH, local));
    QFile old(local);
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    old.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc()),
                    QFileDevice::FileModificationTime);
    old.close();
    test::WriteFile(platform.ServerFolder() + "CorvaneS.ini",
                    ("[WorkDLLPath]\nA=" + folder + "\n").toUtf8());
  }
  void WriteClientIni(const QString& key) {
    test::WriteFile(platform.ClientFolder() + "CorvaneC.ini",
                    QStringLiteral("[CodePage]\nUICodePage=936\nDBCodePage=936\n"
                                   "[Server Information]\nComputerName=localhost\nServerPort=%1\n"
                                   "[Update]\nSource=http://127.0.0.1:%2/Update\nPublicKey=%3\n")
                        .arg(server->Port())
                        .arg(httpPort)
                        .arg(key)
                        .toUtf8());
  }
  // The transfer form with the real host shell object, its direct run of a job.
  bool RunHere(QString* messages) {
    const host::HostDataSourcePtr source = host::HostDataSource::FromClientConfiguration();
    source->Login(QStringLiteral("DS"), QStringLiteral("DEMO"), peertest::kTestPassword);
    auto hostObject = std::make_shared<host::HostObject>(host::MessageCatalog(), 3, QString(),
                                                         source);
    QPointer<TfrmExgr05> form = static_cast<TfrmExgr05*>(TfrmExgr05::Create(nullptr));
    form->SetModulePath("/opt/qmx/C_PKG/EXGR05C.so");
    form->HostObject = Variant(DispatchPtr(hostObject));
    EXPECT_TRUE(form->InitWithParams(VarArrayOf({"DS", "DEMO", "DEMODB", 0, "host"})));
    Variant values = Variant::Array({ArrayBound{1, 5}});
    values[1] = VarArrayOf({"1", "1.KX-ERP"});
    values[2] = VarArrayOf({"2", "2.Tavix "});
    values[3] = VarArrayOf({"A", "A.全部"});
    values[4] = "7.1";
    values[5] = "8.0";
    const bool ran = form->RunOnLocalServer("J1", "EXGR05", "R1", 1, values, "DEMODB", "r",
                                            "EXGR05S.Class1", "DS", "DEMO", "EXG");
    *messages = form->MessageTexts;
    form->Free();
    return ran;
  }

  test::PlatformFixture platform;
  // The update keeps its archive in the temporary folder under the library's name: a folder of
  // this test's own, so that tests running at the same time do not share it.
  QTemporaryDir temp;
  test::ScopedEnv tempFolder{"TMPDIR", temp.path()};
  ScopedScriptedDialogs dialogs;
  QTemporaryDir serverHome;
  std::unique_ptr<peertest::ServerProcess> server;
  int httpPort = 0;
  QString publicKey;
  QString local;
};

TEST_F(ProgramUpdateTest, ADirectRunFetchesChecksAndRunsTheNewServerLibrary) {
  const QByteArray published =
      Read(QCoreApplication::applicationDirPath() + "/../bin/EXGR05S.so");
  ASSERT_FALSE(published.isEmpty());
  QString messages;
  ASSERT_TRUE(RunHere(&messages)) << messages.toStdString();
  EXPECT_EQ(Read(local), published) << "the new library took the old one's place";
  EXPECT_TRUE(QFileInfo::exists(platform.ServerFolder() + "Reports/EXGR05_R1_EXG.txt"))
      << "and it ran the job";
}

TEST_F(ProgramUpdateTest, AnUpdateSealedWithAnotherKeyLeavesTheOldLibrary) {
  WriteClientIni(QString(64, QLatin1Char('a')));
  const QByteArray old = Read(local);
  QString messages;
  EXPECT_FALSE(RunHere(&messages));
  EXPECT_TRUE(messages.contains("the seal is not the update source's")) << messages.toStdString();
  EXPECT_EQ(Read(local), old);
}

}  // namespace
}  // namespace qm
