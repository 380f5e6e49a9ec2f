// The language packages of the framework's forms and of the transfer form name only
// components the real forms have (message entries aside), in every language; the English
// packages reach the report form's controls.
#include "controls/BtChkBox.h"
#include "controls/QmRadioButton.h"
#include "framework/BaseRpt.h"
#include "module/EXGR05CF.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QXmlStreamReader>

namespace qm {
namespace {

QString PackagesFolder() {
  return QDir(QCoreApplication::applicationDirPath())
      .absoluteFilePath(QStringLiteral("../Corvane/MultiLanguage"));
}

// The component names of a package: its elements without a message text.
QStringList ComponentNames(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  QXmlStreamReader xml(&file);
  QStringList names;
  int depth = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && ++depth == 2 && !xml.attributes().hasAttribute("Msg"))
      names << xml.name().toString();
    if (xml.isEndElement()) --depth;
  }
  EXPECT_FALSE(xml.hasError()) << path.toStdString();
  return names;
}

TEST(LanguagePackages, EveryNamedComponentExistsOnTheForms) {
  test::PlatformFixture platform;
  auto* form = static_cast<TfrmExgr05*>(TfrmExgr05::Create(nullptr));
#if QM_FRAMEWORK_GENERATION < 2
  const QSet<QString> currentOnly{"rbEveryHour", "lblEveryHour1", "lblEveryHour2"};
#else
  const QSet<QString> currentOnly;
#endif
  for (const char* language : {"CHS", "CHT", "ENG"})
    for (const char* cls : {"TfrmBaseGene", "TfrmBaseOpt", "TfrmBaseRpt", "TfrmExgr05"}) {
      const QString path = QStringLiteral("%1/%2/%3.Lng").arg(PackagesFolder(), language, cls);
      for (const QString& name : ComponentNames(path))
        if (!currentOnly.contains(name))
          EXPECT_NE(form->FindComponent(name), nullptr) << language << "/" << cls << ": " << name.toStdString();
    }
  form->Free();
}

TEST(LanguagePackages, TheEnglishReportFormSpeaksEnglish) {
  test::PlatformFixture english(QStringLiteral("[CodePage]\nUICodePage=437\n"));
  ASSERT_TRUE(QFile::link(PackagesFolder(), english.ClientFolder() + "MultiLanguage"));
  auto* form = static_cast<TfrmExgr05*>(TfrmExgr05::Create(nullptr));
  form->Show();  // the packages are applied as the form is first shown
  EXPECT_EQ(form->btnQuery->Caption(), "Query");
  EXPECT_EQ(form->lblDateType->Caption(), "Date type");
  EXPECT_EQ(form->rdoQueue->Caption(), "In the work queue");
  EXPECT_EQ(form->lblStartDate->Caption(), "Start date");
  form->Free();
}

}  // namespace
}  // namespace qm
