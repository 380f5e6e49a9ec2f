// The language packages of the framework's forms and of the transfer form: every language has
// the same texts, names only components the real forms have, and reaches every text a user
// sees on them: an English workstation shows no Chinese, a BIG5 one only the traditional texts
// of its packages.
#include "controls/BtChkBox.h"
#include "controls/ExtPage.h"
#include "controls/QmRadioButton.h"
#include "framework/BaseRpt.h"
#include "framework/GeneConditionCF.h"
#include "framework/QmNotify.h"
#include "language/CodeConverter.h"
#include "module/EXGR05CF.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/Properties.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/module/TransferFormSupport.h"
#include "tests/support/TestSupport.h"

#if QM_FRAMEWORK_GENERATION >= 2
#include "framework/PortalUser.h"
#endif

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QSet>
#include <QXmlStreamReader>

#include <map>

namespace qm {
namespace {

const char* const kLanguages[] = {"CHS", "CHT", "ENG"};

QStringList PackageClasses() {
  QStringList classes{"TfrmBaseGene", "TfrmBaseOpt", "TfrmBaseRpt", "TfrmExgr05",
                      "TfrmGeneCondition"};
#if QM_FRAMEWORK_GENERATION >= 2
  classes << QStringLiteral("TfrmNotify") << QStringLiteral("TfrmPortalUser");
#endif
  return classes;
}

QString PackagesFolder() {
  return QDir(QCoreApplication::applicationDirPath())
      .absoluteFilePath(QStringLiteral("../Corvane/MultiLanguage"));
}

QString PackagePath(const QString& language, const QString& cls) {
  return QStringLiteral("%1/%2/%3.Lng").arg(PackagesFolder(), language, cls);
}

// A package as read: "element@attribute" -> text for the elements below the root ("@name" for
// the root's own), and the names of the component elements (those without a message text).
struct Package {
  std::map<QString, QString> Texts;
  QStringList Components;
};

Package ReadPackage(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  QXmlStreamReader xml(&file);
  Package package;
  int depth = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      ++depth;
      const QString element = depth == 1 ? QString() : xml.name().toString();
      for (const QXmlStreamAttribute& attribute : xml.attributes())
        package.Texts[element + '@' + attribute.name().toString()] = attribute.value().toString();
      if (depth == 2 && !xml.attributes().hasAttribute("Msg")) package.Components << element;
    }
    if (xml.isEndElement()) --depth;
  }
  EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
  return package;
}

// Attributes that place a component rather than name something: a language may move and size
// what its texts need.
bool IsLayout(const QString& key) {
  static const QRegularExpression layout(QStringLiteral("@(Left|Top|Width|Height|TabWidth)$"));
  return layout.match(key).hasMatch();
}

TEST(LanguagePackages, EveryLanguageHasEveryTextOfTheOthers) {
  for (const QString& cls : PackageClasses()) {
    std::map<QString, QSet<QString>> keys;
    for (const char* language : kLanguages)
      for (const auto& [key, text] : ReadPackage(PackagePath(language, cls)).Texts)
        if (!IsLayout(key)) keys[language] << key;
    for (const char* language : kLanguages)
      for (const char* other : kLanguages)
        for (const QString& key : keys[other])
          EXPECT_TRUE(keys[language].contains(key))
              << language << "/" << cls.toStdString() << " lacks " << key.toStdString()
              << " of " << other;
  }
}

// Every language-specific check of the traditional packages: each text is one BIG5 can hold,
// and the form's own conversion of its texts to BIG5, which runs after the packages are
// applied, leaves it as written.
TEST(LanguagePackages, TraditionalTextsAreBig5AndSurviveTheFormsConversion) {
  test::PlatformFixture big5(QStringLiteral("[CodePage]\nUICodePage=950\nDBCodePage=936\n"));
  TCodeConverter converter(nullptr);
  ASSERT_EQ(converter.UIConvertMode, 2);
  auto encoder = QStringEncoder("Big5", QStringConverter::Flag::Stateless);
  auto decoder = QStringDecoder("Big5");
  for (const QString& cls : PackageClasses()) {
    for (const auto& [key, text] : ReadPackage(PackagePath("CHT", cls)).Texts) {
      const QString where = cls + "/" + key;
      EXPECT_EQ(decoder.decode(encoder.encode(text)), text) << where.toStdString();
      EXPECT_EQ(converter.GBToBIG5Text(text), text) << where.toStdString();
    }
  }
}

// ------------------------------------------------------------------ the texts a user sees

// One text a user can see and where it sits.
struct Shown {
  QString Where;
  QString Text;
};

void AddText(QList<Shown>& texts, const QString& where, const QString& text) {
  if (!text.trimmed().isEmpty()) texts.append({where, text});
}

// Captions, hints, the lines of item and line lists, list-view column captions and grid titles
// of the component and everything it owns.
void CollectTexts(TComponent* component, QList<Shown>& texts, bool withCaption = true) {
  QObject* object = component->Object();
  const QString name = component->Name();
  for (const char* property : {"Caption", "Hint", "ButtonHint"}) {
    if ((!withCaption && QLatin1String(property) == QLatin1String("Caption")) ||
        !HasPublishedProp(object, QLatin1String(property)))
      continue;
    AddText(texts, name + "." + property, GetStrPropByName(object, QLatin1String(property)));
  }
  for (const char* property : {"Items", "Lines"}) {
    if (!HasPublishedProp(object, QLatin1String(property))) continue;
    if (auto* list = qobject_cast<TStrings*>(GetObjectPropByName(object, QLatin1String(property))))
      for (int i = 0; i < list->Count(); ++i)
        AddText(texts, QStringLiteral("%1.%2_%3").arg(name, property).arg(i), list->Strings(i));
  }
  if (auto* view = dynamic_cast<TListView*>(component))
    for (int i = 0; i < view->Columns()->Count(); ++i)
      if (auto* column = static_cast<TListColumn*>(view->Columns()->Item(i)))
        AddText(texts, QStringLiteral("%1.Columns_%2").arg(name).arg(i), column->Caption());
  if (auto* grid = dynamic_cast<TStringGrid*>(component))
    for (int c = 0; c < grid->ColCount(); ++c)
      AddText(texts, QStringLiteral("%1.Cells%2").arg(name).arg(c), grid->Cells(c, 0));
  for (TComponent* owned : component->OwnedComponents()) CollectTexts(owned, texts);
}

// A workstation whose screen shows the code page given, with the build's packages.
class LanguageWorkstation {
 public:
  explicit LanguageWorkstation(const char* codePage)
      : platform(QStringLiteral("[CodePage]\nUICodePage=%1\nDBCodePage=936\n")
                     .arg(QLatin1String(codePage))) {
    EXPECT_TRUE(QFile::link(PackagesFolder(), platform.ClientFolder() + "MultiLanguage"));
  }
  test::PlatformFixture platform;
};

// Every text of the transfer form with each page shown once, and of the dialogs it opens.
QList<Shown> TextsOfEveryForm() {
  QList<Shown> texts;
  auto host = std::make_shared<test::TestHost>();
  TfrmExgr05* form = test::OpenTransferForm(host);
  EXPECT_NE(form, nullptr);
  if (!form) return texts;
  form->Show();
  for (int i = 0; i < form->pgOption->PageCount(); ++i)
    form->pgOption->SetActivePage(form->pgOption->Pages(i));
  // The caption names the program and the company, both data of the server.
  CollectTexts(form, texts, false);

  ScopedScriptedDialogs dialogs;
  dialogs->AnswerForm([&texts](TCustomForm& shown) {
    shown.SetVisible(true);  // as a real modal window is shown: its packages are applied
    CollectTexts(&shown, texts);
    return mrCancel;
  });
  TfrmGeneCondition::Execute(form, form->DateControls(), 0);
#if QM_FRAMEWORK_GENERATION >= 2
  for (const char* portal : {"N", "Y"}) {
    auto* notify = new TfrmNotify(form, QLatin1String(portal), "http://127.0.0.1:9/Portal");
    notify->AfterConstruction();
    notify->Show();
    CollectTexts(notify, texts);
    notify->Free();
  }
  auto* picker = new TfrmPortalUser(form);
  picker->AfterConstruction();
  picker->Show();
  CollectTexts(picker, texts);
  picker->Free();
#endif
  form->Free();
  return texts;
}

bool HasChinese(const QString& text) {
  static const QRegularExpression chinese(
      QStringLiteral("[\\x{2E80}-\\x{9FFF}\\x{F900}-\\x{FAFF}\\x{FF00}-\\x{FFEF}]"));
  return chinese.match(text).hasMatch();
}

TEST(LanguagePackages, AnEnglishWorkstationSeesNoChinese) {
  LanguageWorkstation english("437");
  const QList<Shown> texts = TextsOfEveryForm();
  ASSERT_FALSE(texts.isEmpty());
  for (const Shown& shown : texts)
    EXPECT_FALSE(HasChinese(shown.Text)) << shown.Where.toStdString() << ": "
                                         << shown.Text.toStdString();
}

TEST(LanguagePackages, ABig5WorkstationSeesOnlyTheTextsOfItsPackages) {
  LanguageWorkstation traditional("950");
  QSet<QString> packaged;
  for (const QString& cls : PackageClasses())
    for (const auto& [key, text] : ReadPackage(PackagePath("CHT", cls)).Texts)
      packaged << text;
  const QList<Shown> texts = TextsOfEveryForm();
  ASSERT_FALSE(texts.isEmpty());
  for (const Shown& shown : texts) {
    if (!HasChinese(shown.Text)) continue;
    EXPECT_TRUE(packaged.contains(shown.Text))
        << shown.Where.toStdString() << ": " << shown.Text.toStdString();
  }
}

TEST(LanguagePackages, EveryNamedComponentExistsOnTheForms) {
  test::PlatformFixture platform;
  auto host = std::make_shared<test::TestHost>();
  TfrmExgr05* form = test::OpenTransferForm(host);
  ASSERT_NE(form, nullptr);
  auto* condition = new TfrmGeneCondition(form, form->DateControls(), 0);
  condition->AfterConstruction();
  std::map<QString, TComponent*> owners{{"TfrmGeneCondition", condition}};
#if QM_FRAMEWORK_GENERATION >= 2
  auto* notify = new TfrmNotify(form, "N", "");
  notify->AfterConstruction();
  owners["TfrmNotify"] = notify;
  auto* picker = new TfrmPortalUser(form);
  picker->AfterConstruction();
  owners["TfrmPortalUser"] = picker;
  const QSet<QString> currentOnly;
#else
  const QSet<QString> currentOnly{"rbEveryHour", "lblEveryHour1", "lblEveryHour2", "edEveryHour"};
#endif
  for (const char* language : kLanguages)
    for (const QString& cls : PackageClasses()) {
      TComponent* owner = owners.count(cls) ? owners[cls] : form;
      for (const QString& name : ReadPackage(PackagePath(language, cls)).Components) {
        if (currentOnly.contains(name)) continue;
        EXPECT_NE(owner->FindComponent(name), nullptr)
            << language << "/" << cls.toStdString() << ": " << name.toStdString();
      }
    }
  condition->Free();
  form->Free();
}

TEST(LanguagePackages, TheEnglishReportFormSpeaksEnglish) {
  LanguageWorkstation english("437");
  auto* form = static_cast<TfrmExgr05*>(TfrmExgr05::Create(nullptr));
  form->Show();  // the packages are applied as the form is first shown
  EXPECT_EQ(form->btnQuery->Caption(), "Query");
  EXPECT_EQ(form->lblDateType->Caption(), "Format");
  EXPECT_EQ(form->rdoQueue->Caption(), "In the work queue");
  EXPECT_EQ(form->lblStartDate->Caption(), "Start date");
  form->Free();
}

}  // namespace
}  // namespace qm
