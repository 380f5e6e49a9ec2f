// The language packages that ship, as the build lays them out below its platform folder.
#include "language/LanguageController.h"

#include "platform/widgets/StdCtrls.h"
#include "tests/language/LanguageTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <map>
#include <vector>

namespace qm {
namespace {

const QStringList kLanguages = {QStringLiteral("CHS"), QStringLiteral("CHT"),
                                QStringLiteral("ENG")};

// Returns the language folder below the build's platform folder, ending in "/", so a package file
// name can be appended directly.
QString LanguageFolder(const QString& word) {
  return test::BuildPlatformFolder() + QStringLiteral("MultiLanguage/") + word + QLatin1Char('/');
}

// Only "*.Lng" files are listed, sorted by name, so two folders holding the same packages give
// equal lists that EXPECT_EQ can compare element by element.
QStringList PackageNames(const QString& word) {
  return QDir(LanguageFolder(word)).entryList({QStringLiteral("*.Lng")}, QDir::Files, QDir::Name);
}

// Every attribute of the package as "element path/attribute" -> text, in document order.
using Texts = std::map<QString, QString>;

// Walks the tree depth first. The root's own name is not part of the path, so a root attribute
// "Caption" gets the key "@Caption", and the same attribute on a child "lbl03" gets
// "/lbl03@Caption". Siblings with the same name share keys, and the later one overwrites the
// earlier.
void Collect(const XmlNode& element, const QString& path, Texts& texts) {
  for (const XmlNode& attribute : element.Attributes())
    texts[path + QLatin1Char('@') + attribute.Name()] = attribute.Text();
  for (const XmlNode& child : element.ChildElements())
    Collect(child, path + "/" + child.Name(), texts);
}

// A package that fails to load adds a non-fatal failure naming the folder, the file and the
// parser's reason. If the document has no root element, an empty map comes back, so the caller
// goes on comparing instead of stopping.
Texts PackageTexts(const QString& word, const QString& package) {
  XmlDocument document;
  EXPECT_TRUE(document.Load(LanguageFolder(word) + package))
      << word.toStdString() << "/" << package.toStdString() << ": "
      << document.ErrorReason().toStdString();
  Texts texts;
  if (document.DocumentElement()) Collect(document.DocumentElement(), {}, texts);
  return texts;
}

// The registry of a client installed in the build's platform folder.
class BuildInstallation {
 public:
  // codePage_ is declared before registry_, so the code page is in the environment before the
  // registry is written. Only ClientPath is given, as an absolute path to the build's platform
  // folder.
  explicit BuildInstallation(const QString& systemCodePage)
      : codePage_("QMX_ANSI_CODEPAGE", systemCodePage),
        registry_(QStringLiteral("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\r\n"
                                 "\"ClientPath\"=\"%1\"\r\n")
                      .arg(QDir(test::BuildPlatformFolder()).absolutePath())) {}

 private:
  test::ScopedEnv codePage_;
  test::ScopedRegistry registry_;
};

// CHS is the reference list and must hold the two packages the other tests use. Every language
// folder must then list the same files, each must parse, and each root element must carry the
// file's name without ".Lng".
TEST(ShippedPackages, EachLanguageHasTheSamePackagesAndEachParses) {
  const QStringList names = PackageNames(QStringLiteral("CHS"));
  EXPECT_TRUE(names.contains(QStringLiteral("TfrmExgr05.Lng")));
  EXPECT_TRUE(names.contains(QStringLiteral("TfrmBaseGene.Lng")));
  for (const QString& word : kLanguages) {
    EXPECT_EQ(PackageNames(word), names) << word.toStdString();
    for (const QString& name : names) {
      XmlDocument document;
      // ASSERT stops the whole test at the first package that does not parse, since its root
      // element cannot be checked.
      ASSERT_TRUE(document.Load(LanguageFolder(word) + name))
          << document.ErrorReason().toStdString();
      EXPECT_EQ(document.DocumentElement().Name() + ".Lng", name) << "root names the class";
    }
  }
}

// The class covers the CJK symbol, kana and unified ideograph blocks (U+3000 to U+9FFF) and the
// half- and full-width forms (U+FF00 to U+FFEF). Any English text containing one of these fails.
TEST(ShippedPackages, EnglishPackagesReplaceEveryTextInEnglish) {
  static const QRegularExpression chinese(
      QStringLiteral("[\\x{3000}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
  for (const QString& name : PackageNames(QStringLiteral("CHS"))) {
    const Texts simplified = PackageTexts(QStringLiteral("CHS"), name);
    const Texts english = PackageTexts(QStringLiteral("ENG"), name);
    // Every key in the Chinese package must exist in the English one. Keys that are only in
    // English are allowed.
    for (const auto& [where, text] : simplified)
      EXPECT_TRUE(english.count(where)) << "no English for " << (name + where).toStdString();
    for (const auto& [where, text] : english)
      EXPECT_FALSE(chinese.match(text).hasMatch()) << (name + where).toStdString();
  }
}

// Only the system code page changes between cases. GetLangString must then pick the package folder
// from it: 1252 gives English, 950 traditional and 936 simplified text for the same entry.
TEST(ShippedPackages, AreFoundThroughTheConfiguredCodePage) {
  const QString def = QStringLiteral("选择条件文字");
  const struct {
    const char* name;
    const char* systemCodePage;
    QString expected;
  } cases[] = {
      {"western system", "1252", QStringLiteral("option captions")},
      {"BIG5 system", "950", QStringLiteral("選擇條件文字")},
      {"GB2312 system", "936", QStringLiteral("选择条件文字")},
  };
  for (const auto& c : cases) {
    // Each iteration builds and destroys its own installation, so every case sees only its own
    // code page and registry.
    BuildInstallation installation(QString::fromLatin1(c.systemCodePage));
    EXPECT_EQ(GetLangString(dtClient, QStringLiteral("TfrmBaseGene"), QStringLiteral("sOption"),
                            QStringLiteral("default")),
              c.expected)
        << c.name;
  }
}

// The form is built by hand with the Chinese caption and ten Chinese items that the module form
// uses. Reading it through the TfrmExgr05 package must replace the texts in English while keeping
// the item count and the selected index.
TEST(ShippedPackages, AnEnglishWorkstationSeesTheTransferFormInEnglish) {
  BuildInstallation installation(QStringLiteral("1252"));
  auto form = test::MakeForm();
  auto* label = new TLabel(form.get(), form.get());
  label->SetName(QStringLiteral("lbl03"));
  label->SetCaption(QStringLiteral("抛转单据"));
  auto* documents = new TComboBox(form.get(), form.get());
  documents->SetName(QStringLiteral("cbo03"));
  documents->SetStyle(csDropDownList);
  documents->Items()->SetText(
      QStringLiteral("1.订单 \n2.订单变更 \n3.销货 \n4.销售发票 \n5.销退 \n"
                     "6.采购 \n7.采购变更 \n8.退货 \n9.基本信息 \nA.全部"));
  documents->SetItemIndex(0);

  TQmLangController controller(nullptr);
  // The package name is set before the controller is activated, so activation has a package to
  // load.
  controller.SetLangPackageName(QStringLiteral("TfrmExgr05"));
  controller.SetActive(true);
  controller.GetReader()->ReadComponent(form.get());
  EXPECT_EQ(label->Caption(), QStringLiteral("Documents"));
  EXPECT_EQ(documents->Items()->Count(), 10);
  EXPECT_EQ(documents->ItemIndex(), 0);
  EXPECT_EQ(documents->GetText(), QStringLiteral("1.Sales orders "));
  EXPECT_EQ(documents->Items()->Strings(9), QStringLiteral("A.All"));
}

}  // namespace
}  // namespace qm
