/*
 * Checks the code page helpers: choosing an ANSI code page from a locale name or from a numeric
 * override in QMX_ANSI_CODEPAGE, converting text to and from single- and double-byte code pages,
 * turning what does not map into ? or U+FFFD, searching byte strings without matching inside
 * double-byte characters, and telling lead bytes apart. Most checks run a table of cases and print
 * the case's name or locale on failure, so the failing row is named.
 */
#include "platform/CodePages.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// The encoding suffix and the @ modifier after the territory do not change the result, Chinese
// territories split between 936 and 950, and C, POSIX and an empty name all fall back to 1252.
TEST(CodePages, AnsiCodePageFollowsLanguageAndTerritory) {
  const struct {
    const char* locale;
    int codePage;
  } cases[] = {
      {"zh_CN.UTF-8", 936}, {"zh_SG", 936},       {"zh_TW.UTF-8", 950}, {"zh_HK.UTF-8", 950},
      {"zh_MO", 950},       {"zh_TW.Big5", 950},  {"en_US.UTF-8", 1252}, {"de_DE@euro", 1252},
      {"C", 1252},          {"C.UTF-8", 1252},    {"POSIX", 1252},       {"", 1252},
      {"ja_JP.UTF-8", 932}, {"ko_KR.UTF-8", 949}, {"ru_RU.UTF-8", 1251}, {"pl_PL", 1250},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AnsiCodePageForLocale(QString::fromLatin1(c.locale)), c.codePage) << c.locale;
}

TEST(CodePages, SystemCodePageComesFromTheLocaleUnlessOverridden) {
  // LC_ALL is set to a locale that maps to 950, so an accepted override of 936 can be told apart
  // from the locale's own value.
  const test::ScopedEnv lcAll("LC_ALL", QStringLiteral("zh_TW.UTF-8"));
  {
    const test::ScopedEnv none("QMX_ANSI_CODEPAGE", QString());
    EXPECT_EQ(SystemAnsiCodePage(), 950);
  }
  {
    const test::ScopedEnv forced("QMX_ANSI_CODEPAGE", QStringLiteral("936"));
    EXPECT_EQ(SystemAnsiCodePage(), 936);
  }
  {
    const test::ScopedEnv junk("QMX_ANSI_CODEPAGE", QStringLiteral("big5"));
    EXPECT_EQ(SystemAnsiCodePage(), 950) << "a value that is no number is not an override";
  }
}

TEST(CodePages, ChineseTextRoundTrips) {
  const struct {
    const char* name;
    int codePage;
    QString text;
    std::string bytes;
  } cases[] = {
      {"GB2312", 936, QStringLiteral("订单转换 ABC"), "\xB6\xA9\xB5\xA5\xD7\xAA\xBB\xBB ABC"},
      {"BIG5", 950, QStringLiteral("訂單轉換 ABC"), "\xAD\x71\xB3\xE6\xC2\xE0\xB4\xAB ABC"},
      {"BIG5 with a backslash trail byte", 950, QStringLiteral("許功"), "\xB3\x5C\xA5\x5C"},
      {"western", 1252, QStringLiteral("café"), "caf\xE9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TryWideToCodePage(c.text, c.codePage), c.bytes) << c.name;
    EXPECT_EQ(TryCodePageToWide(c.bytes, c.codePage), c.text) << c.name;
  }
}

TEST(CodePages, UnmappableCharactersBecomeQuestionMarks) {
  // A character the target code page lacks becomes a single ?, while the other characters keep
  // their bytes.
  EXPECT_EQ(TryWideToCodePage(QStringLiteral("a订b"), 1252), std::string("a?b"));
  EXPECT_EQ(TryWideToCodePage(QStringLiteral("x€y"), 936), std::string("x\x80y"))
      << "the euro sign is in code page 936";
  EXPECT_EQ(TryWideToCodePage(QStringLiteral("ก訂"), 950), std::string("?\xAD\x71"));
  // A byte that forms no valid character in 936 decodes to U+FFFD.
  EXPECT_EQ(TryCodePageToWide(std::string("a\xFF" "b"), 936), QStringLiteral("a\uFFFDb"));
  // For an unknown code page the Try form returns nullopt, while WideToCodePage falls back to the
  // system code page, forced to 936 by the override below.
  EXPECT_EQ(TryWideToCodePage(QStringLiteral("x"), 99999), std::nullopt);
  const test::ScopedEnv forced("QMX_ANSI_CODEPAGE", QStringLiteral("936"));
  EXPECT_EQ(WideToCodePage(QStringLiteral("订"), 99999), std::string("\xB6\xA9"))
      << "an unknown code page falls back to the system one";
}

TEST(CodePages, FindSkipsMatchesInsideDoubleByteCharacters) {
  // In GBK, 億 is 83 7C and 乗 is 81 5C: their trail bytes are "|" and "\".
  const std::string gbk = "\x83\x7C" "a|b" "\x81\x5C" "c\\d";
  const struct {
    const char* name;
    std::string needle;
    int codePage;
    std::size_t from;
    std::size_t expected;
  } cases[] = {
      {"separator after a character with that trail byte", "|", 936, 0, 3},
      {"backslash after a character with that trail byte", "\\", 936, 0, 8},
      {"single-byte code page matches trail bytes", "|", 1252, 0, 1},
      {"start position", "|", 936, 4, std::string::npos},
      {"whole character", "\x81\x5C", 936, 0, 5},
      {"needle starting on a trail byte", "\x7C" "a", 936, 0, std::string::npos},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindInCodePage(gbk, c.needle, c.codePage, c.from), c.expected) << c.name;
  // Decoding the whole buffer confirms where the character boundaries lie that the searches above
  // depend on.
  EXPECT_EQ(TryCodePageToWide(gbk, 936), QStringLiteral("億a|b乗c\\d"));
}

TEST(CodePages, LeadBytesOfDoubleByteCodePages) {
  EXPECT_TRUE(IsDoubleByteCodePage(936));
  EXPECT_FALSE(IsDoubleByteCodePage(1252));
  // In 950, 0xB3 starts a double-byte character, while 0x5C is expected not to count as a lead
  // byte.
  EXPECT_TRUE(IsLeadByte(950, 0xB3));
  EXPECT_FALSE(IsLeadByte(950, 0x5C));
  EXPECT_TRUE(IsLeadByte(932, 0x81));
  EXPECT_FALSE(IsLeadByte(932, 0xA5)) << "half-width katakana are single bytes";
  EXPECT_FALSE(IsLeadByte(1252, 0xB3));
}

}  // namespace
}  // namespace qm
