// Language folders, message look-up and the small helpers of the language layer.
#include "language/LangCommon.h"

#include "platform/widgets/Classes.h"
#include "tests/language/LanguageTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace qm {
namespace {

using test::CodePages;
using test::Installation;

// Creates the CHS, CHT and ENG folders under the MultiLanguage folder of the given platform
// folder. The folder must already end with a separator, because the path is joined without adding
// one. All three folders exist afterwards, so an empty answer from a test means the code page maps
// to no folder, not that a folder is missing.
void MakeLanguageFolders(const QString& platformFolder) {
  for (const char* word : {"CHS", "CHT", "ENG"})
    QDir().mkpath(platformFolder + QStringLiteral("MultiLanguage/") + QLatin1String(word));
}

// When a second code page is given, it decides the folder. On its own, 936 gives CHS, yet {936,
// 437} expects ENG, and {936, 932} expects no folder at all even though all three folders exist.
TEST(LanguageDir, FollowsTheUserInterfaceCodePage) {
  const struct {
    const char* name;
    CodePages pages;
    const char* word;  // empty: no folder
  } cases[] = {
      {"GB2312 system", {QStringLiteral("936")}, "CHS"},
      {"BIG5 system", {QStringLiteral("950")}, "CHT"},
      {"western system", {QStringLiteral("1252")}, "ENG"},
      {"English chosen on a GB2312 system", {QStringLiteral("936"), QStringLiteral("437")}, "ENG"},
      {"a code page without a folder", {QStringLiteral("936"), QStringLiteral("932")}, ""},
  };
  for (const auto& c : cases) {
    Installation installation(c.pages);
    MakeLanguageFolders(installation.ClientFolder());
    // An empty word means no folder is expected, so the result must be an empty QString. Otherwise
    // the folder is expected with a trailing slash.
    const QString expected = *c.word ? installation.ClientFolder() + "MultiLanguage/" +
                                           QLatin1String(c.word) + "/"
                                     : QString();
    EXPECT_EQ(GetLanguageDir(dtClient), expected) << c.name;
  }
}

// The client has code page 936 and the server has {936, 950}. The server design follows the
// server's pages, so it finds CHT while the client finds CHS. Before any folder is made, the
// client's answer is empty.
TEST(LanguageDir, IsEmptyWithoutTheFolderAndFollowsTheServerForServerDesign) {
  Installation installation({QStringLiteral("936")},
                            {QStringLiteral("936"), QStringLiteral("950")});
  EXPECT_EQ(GetLanguageDir(dtClient), QString()) << "no folder installed";
  MakeLanguageFolders(installation.ServerFolder());
  EXPECT_EQ(GetLanguageDir(dtServer), installation.ServerFolder() + "MultiLanguage/CHT/");
  // The folders were made only under the server folder, so the client still finds none.
  EXPECT_EQ(GetLanguageDir(dtClient), QString()) << "the client has none";
}

// Everything on disk is lower case here. The answers keep the spelling found on disk rather than
// the spelling that was asked for.
TEST(LanguageDir, FoldersAndPackagesAreFoundWhateverTheirLetterCase) {
  Installation installation(CodePages{QStringLiteral("950")});
  const QString folder = installation.ClientFolder() + QStringLiteral("multilanguage/cht/");
  test::WriteFile(folder + QStringLiteral("tfrmbasegene.lng"),
                  "<TfrmBaseGene><sOption Msg=\"cased\"/></TfrmBaseGene>");
  EXPECT_EQ(GetLanguageDir(dtClient), folder);
  EXPECT_EQ(LangPackageFile(dtClient, QStringLiteral("TfrmBaseGene")),
            folder + QStringLiteral("tfrmbasegene.lng"));
  // When no file matches, the path is built from the requested name with the extension spelled
  // ".Lng".
  EXPECT_EQ(LangPackageFile(dtClient, QStringLiteral("TfrmOther")),
            folder + QStringLiteral("TfrmOther.Lng"))
      << "a package that is not there keeps its own spelling";
  EXPECT_EQ(GetLangString(dtClient, QStringLiteral("TfrmBaseGene"), QStringLiteral("sOption"),
                          QStringLiteral("default")),
            QStringLiteral("cased"));
}

TEST(LanguageDir, IsEmptyWithoutAnInstallation) {
  // Points the registry at a file that does not exist, for this test only, so no installation is
  // found.
  test::ScopedEnv registry("QMX_REGISTRY", QStringLiteral("/nonexistent/registry.reg"));
  EXPECT_EQ(GetLanguageDir(dtClient), QString());
}

// Each test gets a fresh installation with code page 936, so every package below is written to and
// read from the CHS folder.
class LangString : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each element serves one case below. sLater appears first without a Msg. sOrder appears
    // inside Group before it appears at the top level. The two sTwice elements share a name.
    installation_.WritePackage(QStringLiteral("CHS"), QStringLiteral("TfrmBaseGene"),
                               R"(<?xml version="1.0" encoding="UTF-8"?>
<TfrmBaseGene>
  <lblToday Caption="制表日期"/>
  <sOption Msg="选择条件文字"/>
  <Group><sDeep Msg="深处"/></Group>
  <sEmpty Msg=""/>
  <sNoMsg Text="x"/>
  <sTwice Msg="first"/>
  <sTwice Msg="second"/>
  <sLater/>
  <Group><sOrder Msg="inner"/><sLater Msg="later"/></Group>
  <sOrder Msg="outer"/>
</TfrmBaseGene>
)");
    // The sOption element is never closed, so this package is not well-formed.
    installation_.WritePackage(QStringLiteral("CHS"), QStringLiteral("TBroken"),
                               "<TBroken><sOption Msg=\"x\"></TBroken>");
  }
  // Every look-up uses the client design and the default "default", so each kind of failure shows
  // up as "default".
  QString Look(const char* package, const char* key) {
    return GetLangString(dtClient, QString::fromLatin1(package), QString::fromLatin1(key),
                         QStringLiteral("default"));
  }
  Installation installation_{{QStringLiteral("936")}};
};

// The answer is the Msg of the first element in document order that carries the key's name and has
// a Msg. An empty Msg still counts and gives an empty string. Keys with query syntax and package
// names with a path find nothing.
TEST_F(LangString, AnswersTheMsgOfTheFirstElementOfTheKeyElseTheDefault) {
  const struct {
    const char* name;
    const char* package;
    const char* key;
    QString expected;
  } cases[] = {
      {"message", "TfrmBaseGene", "sOption", QStringLiteral("选择条件文字")},
      {"at any depth", "TfrmBaseGene", "sDeep", QStringLiteral("深处")},
      {"empty Msg", "TfrmBaseGene", "sEmpty", QString()},
      {"element without Msg", "TfrmBaseGene", "sNoMsg", QStringLiteral("default")},
      {"first of two", "TfrmBaseGene", "sTwice", QStringLiteral("first")},
      {"first in document order", "TfrmBaseGene", "sOrder", QStringLiteral("inner")},
      {"first that has a Msg", "TfrmBaseGene", "sLater", QStringLiteral("later")},
      {"no such key", "TfrmBaseGene", "sNothing", QStringLiteral("default")},
      {"key that is no element name", "TfrmBaseGene", "sOption|//sDeep",
       QStringLiteral("default")},
      {"no such package", "TfrmNothing", "sOption", QStringLiteral("default")},
      {"package name with a path", "../CHS/TfrmBaseGene", "sOption", QStringLiteral("default")},
      {"package that is not well-formed", "TBroken", "sOption", QStringLiteral("default")},
  };
  for (const auto& c : cases) EXPECT_EQ(Look(c.package, c.key), c.expected) << c.name;
}

// A package is kept parsed between look-ups; a change of the file, however made, shows at once.
TEST_F(LangString, AnEditedOrReplacedPackageIsSeenAtOnce) {
  // This is the package SetUp wrote, spelled as the look-up finds it.
  const QString file =
      installation_.ClientFolder() + QStringLiteral("MultiLanguage/CHS/TfrmBaseGene.Lng");
  // An ASSERT inside this lambda ends only the lambda, not the test.
  const auto rewrite = [&](const QString& path, const char* text) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(QByteArray("<TfrmBaseGene><sOption Msg=\"") + text + "\"/></TfrmBaseGene>");
  };
  // This first look-up parses the package and keeps it for the steps that follow.
  ASSERT_EQ(Look("TfrmBaseGene", "sOption"), QStringLiteral("选择条件文字"));

  // Written in place, with another size, then with the same size at another time.
  rewrite(file, "one");
  // "one" has a different length from the original Msg. Setting the time back a minute means the
  // next write of the same length cannot share a timestamp with this one, even on a coarse clock.
  QFile touched(file);
  ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
  ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                  QFileDevice::FileModificationTime));
  touched.close();
  EXPECT_EQ(Look("TfrmBaseGene", "sOption"), QStringLiteral("one"));
  // "two" is as long as "one", so only the modification time tells the two versions apart.
  rewrite(file, "two");
  EXPECT_EQ(Look("TfrmBaseGene", "sOption"), QStringLiteral("two"));

  // Replaced by another file of the same size and time, as an installer renames one in place.
  const QDateTime stamp = QDateTime::currentDateTime().addSecs(-120);
  // Every file stamped here gets the same fixed time two minutes back.
  const auto setTime = [&](const QString& path) {
    QFile stamped(path);
    ASSERT_TRUE(stamped.open(QIODevice::ReadWrite));
    ASSERT_TRUE(stamped.setFileTime(stamp, QFileDevice::FileModificationTime));
  };
  setTime(file);
  // This look-up keeps the stamped "two" version before the swap.
  ASSERT_EQ(Look("TfrmBaseGene", "sOption"), QStringLiteral("two"));
  // "six" is as long as "two" and gets the same stamp. Only the file itself differs, so a check of
  // size and time alone would still answer "two".
  const QString replacement = file + QStringLiteral(".new");
  rewrite(replacement, "six");
  setTime(replacement);
  // QFile::rename refuses to overwrite an existing file, so the C rename is used to replace the
  // file in one step.
  ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(),
                     QFile::encodeName(file).constData()), 0);
  EXPECT_EQ(Look("TfrmBaseGene", "sOption"), QStringLiteral("six"));

  // Broken, then removed: the default, never the text kept from before.
  test::WriteFile(file, "<TfrmBaseGene><sOption Msg=\"bad\"></TfrmBaseGene>");
  // A package that fails to parse gives the default, not the text kept from the last good parse.
  EXPECT_EQ(Look("TfrmBaseGene", "sOption"), QStringLiteral("default"));
  rewrite(file, "ten");
  EXPECT_EQ(Look("TfrmBaseGene", "sOption"), QStringLiteral("ten"));
  ASSERT_TRUE(QFile::remove(file));
  EXPECT_EQ(Look("TfrmBaseGene", "sOption"), QStringLiteral("default"));
}

// The language is resolved again on each look-up. The environment code page applies only while
// big5 is in scope, and a settings file written later takes effect on the very next call.
TEST(LangStringConfiguration, AChangedLanguageIsSeenAtOnce) {
  Installation installation(CodePages{QStringLiteral("936")});
  installation.WritePackage(QStringLiteral("CHS"), QStringLiteral("TfrmBaseGene"),
                            "<TfrmBaseGene><sOption Msg=\"简体\"/></TfrmBaseGene>");
  installation.WritePackage(QStringLiteral("CHT"), QStringLiteral("TfrmBaseGene"),
                            "<TfrmBaseGene><sOption Msg=\"繁體\"/></TfrmBaseGene>");
  const auto look = [] {
    return GetLangString(dtClient, QStringLiteral("TfrmBaseGene"), QStringLiteral("sOption"),
                         QStringLiteral("default"));
  };
  EXPECT_EQ(look(), QStringLiteral("简体"));
  {
    test::ScopedEnv big5("QMX_ANSI_CODEPAGE", QStringLiteral("950"));
    EXPECT_EQ(look(), QStringLiteral("繁體")) << "the system's code page";
  }
  EXPECT_EQ(look(), QStringLiteral("简体"));
  // UICodePage=950 in the client's settings file switches the client to CHT.
  test::WriteFile(installation.ClientFolder() + QStringLiteral("CorvaneC.ini"),
                  "[Server Information]\r\nComputerName=127.0.0.1\r\n"
                  "[CodePage]\r\nUICodePage=950\r\n");
  EXPECT_EQ(look(), QStringLiteral("繁體")) << "the settings file";
}

// The two packages differ, so each answer shows which folder was read: CHS for the client with
// 936, and CHT for the server with 950.
TEST(LangStringDesign, TheServerDesignReadsTheServersPackages) {
  Installation installation({QStringLiteral("936")},
                            {QStringLiteral("936"), QStringLiteral("950")});
  installation.WritePackage(QStringLiteral("CHS"), QStringLiteral("TfrmBaseGene"),
                            "<TfrmBaseGene><sOption Msg=\"client\"/></TfrmBaseGene>");
  test::WriteFile(
      installation.ServerFolder() + QStringLiteral("MultiLanguage/CHT/TfrmBaseGene.Lng"),
      "<TfrmBaseGene><sOption Msg=\"server\"/></TfrmBaseGene>");
  const auto look = [](TDesignType design) {
    return GetLangString(design, QStringLiteral("TfrmBaseGene"), QStringLiteral("sOption"),
                         QStringLiteral("default"));
  };
  EXPECT_EQ(look(dtClient), QStringLiteral("client"));
  EXPECT_EQ(look(dtServer), QStringLiteral("server"));
}

// Code page 932 maps to no folder, so the look-up answers the default even though a CHS package
// exists here and in the fixture's installation.
TEST_F(LangString, ACodePageWithoutFolderAlwaysAnswersTheDefault) {
  Installation japanese(CodePages{QStringLiteral("936"), QStringLiteral("932")});
  QDir().mkpath(japanese.ClientFolder() + "MultiLanguage/CHS");
  japanese.WritePackage(QStringLiteral("CHS"), QStringLiteral("TfrmBaseGene"),
                        "<TfrmBaseGene><sOption Msg=\"x\"/></TfrmBaseGene>");
  EXPECT_EQ(Look("TfrmBaseGene", "sOption"), QStringLiteral("default"));
}

// The name is the text before the first underscore. The index is the rest, read as an integer, or
// -1 when it is not one. For example, "Lines_1_2" gives "Lines" and -1 because "1_2" is no
// integer. The name is stripped even when the index is invalid, and "Items_-2" gives -2 as it
// stands.
TEST(IndexSuffix, SplitsNameAndIndex) {
  const struct {
    const char* text;
    int index;
    const char* name;
  } cases[] = {{"Items_3", 3, "Items"}, {"Caption", -1, "Caption"}, {"Items_x", -1, "Items"},
               {"Lines_1_2", -1, "Lines"}, {"_5", 5, ""},          {"Items_-2", -2, "Items"},
               {"Items_", -1, "Items"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ParseIndexSuffix(QString::fromLatin1(c.text)), c.index) << c.text;
    EXPECT_EQ(StripIndexSuffix(QString::fromLatin1(c.text)), QString::fromLatin1(c.name))
        << c.text;
  }
}

TEST(StringsLine, GrowsTheListToTheLineAndReplacesIt) {
  const struct {
    const char* name;
    int n;
    QStringList expected;
  } cases[] = {
      {"past the end", 3, {"a", "", "", "x"}},
      {"an existing line", 0, {"x"}},
      {"negative", -1, {"a"}},
      {"beyond the limit", kMaxStringsLine + 1, {"a"}},
  };
  for (const auto& c : cases) {
    TStrings list;
    list.Add(QStringLiteral("a"));
    SetStringsLine(&list, c.n, QStringLiteral("x"));
    EXPECT_EQ(list.Lines(), c.expected) << c.name;
  }
}

// Only an attribute node yields text. An element with inner text and a null node both give an
// empty string.
TEST(NodeText, IsTheTextOfAttributesOnly) {
  XmlDocument document;
  ASSERT_TRUE(document.LoadText(QStringLiteral("<a Msg=\"m\">inner</a>")));
  EXPECT_EQ(NodeText(document.SelectSingleNode(QStringLiteral("//a/@Msg"))), QStringLiteral("m"));
  EXPECT_EQ(NodeText(document.DocumentElement()), QString());
  EXPECT_EQ(NodeText(XmlNode()), QString());
}

}  // namespace
}  // namespace qm
