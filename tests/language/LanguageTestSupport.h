// Shared by the language tests: a client (and server) installation in a temporary folder with
// the code pages a test needs, found through a registry file as the real one would be.
#pragma once

#include "platform/widgets/Forms.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace qm::test {

// Code pages of an installation: the system's ANSI code page ("936", "950", "1252"), and the
// user-interface and database code pages written in the settings file (empty: not written).
struct CodePages {
  CodePages(QString system = QStringLiteral("936"), QString ui = {}, QString db = {})
      : System(std::move(system)), UI(std::move(ui)), DB(std::move(db)) {}
  QString System;
  QString UI;
  QString DB;
};

class Installation {
 public:
  explicit Installation(const CodePages& client, const CodePages& server = {})
      : codePage_("QMX_ANSI_CODEPAGE", client.System) {
    WriteIni(QStringLiteral("client/CorvaneC.ini"), client);
    WriteIni(QStringLiteral("server/CorvaneS.ini"), server);
    registry_ = std::make_unique<ScopedRegistry>(
        QStringLiteral("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\r\n"
                       "\"ClientPath\"=\"%1\"\r\n\"ServerPath\"=\"%2\"\r\n")
            .arg(ClientFolder(), ServerFolder()));
  }

  // The platform folders, native, ending in "/".
  QString ClientFolder() const { return dir_.path() + QStringLiteral("/client/"); }
  QString ServerFolder() const { return dir_.path() + QStringLiteral("/server/"); }
  // The package file below the client's language folder `word` ("CHS", "CHT", "ENG").
  QString PackagePath(const QString& word, const QString& package) const {
    return ClientFolder() + QStringLiteral("MultiLanguage/") + word + QLatin1Char('/') +
           package + QStringLiteral(".Lng");
  }
  QString WritePackage(const QString& word, const QString& package, const QByteArray& xml) {
    return WriteFile(PackagePath(word, package), xml);
  }

 private:
  void WriteIni(const QString& relative, const CodePages& pages) {
    QByteArray ini = "[Server Information]\r\nComputerName=127.0.0.1\r\n[CodePage]\r\n";
    if (!pages.UI.isEmpty()) ini += "UICodePage=" + pages.UI.toLatin1() + "\r\n";
    if (!pages.DB.isEmpty()) ini += "DBCodePage=" + pages.DB.toLatin1() + "\r\n";
    WriteFile(dir_.path() + QLatin1Char('/') + relative, ini);
  }

  QTemporaryDir dir_;
  ScopedEnv codePage_;
  std::unique_ptr<ScopedRegistry> registry_;
};

// A form that frees itself at the end of the test.
struct FormDeleter {
  void operator()(TCustomForm* form) const { form->Free(); }
};
template <class F = TForm>
std::unique_ptr<F, FormDeleter> MakeForm() {
  return std::unique_ptr<F, FormDeleter>(CreateForm<F>(nullptr));
}

// The platform folder of the build, where the shipped packages are laid out.
inline QString BuildPlatformFolder() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Corvane/"));
}

}  // namespace qm::test
