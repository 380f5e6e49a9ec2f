// Qmlanguage.so as the module reaches it: loaded at run time, entry points looked up by name.
#include "peers/Qmlanguage/Qmlanguage.h"
#include "platform/CodePages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// Windows code page numbers, passed to the code-page helpers.
constexpr int kGb = 936;
constexpr int kBig5 = 950;

std::string Encode(const QString& text, int codePage) {
  // value() is taken unchecked, so the tests only encode texts the code page can hold.
  return qm::TryWideToCodePage(text, codePage).value();
}

QString Decode(const std::string& bytes, int codePage) {
  return qm::TryCodePageToWide(bytes, codePage).value();
}

// The library beside the test programs (<build>/bin), or where QMLANGUAGE_PATH points.
QString LibraryPath() {
  // A non-empty QMLANGUAGE_PATH wins; otherwise the path is ../bin relative to the folder of the
  // running test program.
  const QString forced = qEnvironmentVariable("QMLANGUAGE_PATH");
  if (!forced.isEmpty()) return forced;
  return QDir(QCoreApplication::applicationDirPath()).filePath("../bin/Qmlanguage.so");
}

// The four entry points, looked up the way a loader does.
struct Entries {
  QmlanguageConvertFn gbToBig5 = nullptr;
  QmlanguageConvertFn big5ToGb = nullptr;
  QmlanguageConvertFn getBig5Data = nullptr;
  QmlanguageConvertFn getGbData = nullptr;
  std::string error;
};

const Entries& Library() {
  // Loaded once per process by a function-local static, whose initialisation C++ makes
  // thread-safe. The handle is never closed, so the function pointers stay valid until the process
  // exits.
  static const Entries entries = [] {
    Entries found;
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here with a
    // dlerror message and not at the first call.
    void* handle = dlopen(QFile::encodeName(LibraryPath()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      // Recorded instead of asserted, so that SetUp reports the message in every test.
      found.error = dlerror();
      return found;
    }
    auto lookUp = [handle](const char* name) {
      // dlsym gives null for a name the library lacks; SetUp checks all four.
      return reinterpret_cast<QmlanguageConvertFn>(dlsym(handle, name));
    };
    found.gbToBig5 = lookUp("GBtoBIG5");
    found.big5ToGb = lookUp("BIG5toGB");
    found.getBig5Data = lookUp("GetBIG5Data");
    found.getGbData = lookUp("GetGBData");
    return found;
  }();
  return entries;
}

class QmlanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Entries& entries = Library();
    ASSERT_TRUE(entries.error.empty()) << entries.error;
    ASSERT_TRUE(entries.gbToBig5 && entries.big5ToGb && entries.getBig5Data && entries.getGbData);
  }

  // Both conversions copy the library's result at once, as the header asks.
  static std::string ToBig5(const std::string& gb) { return Library().gbToBig5(gb.c_str()); }
  static std::string ToGb(const std::string& big5) { return Library().big5ToGb(big5.c_str()); }
  // GB bytes to BIG5 and back, then decoded; the original comes back only when both directions are
  // exact, e.g. 订单变更 -> 訂單變更 -> 订单变更.
  static QString RoundTrip(const QString& text) {
    return Decode(ToGb(ToBig5(Encode(text, kGb))), kGb);
  }
};

struct Pair {
  const char* name;
  const char* simplified;
  const char* traditional;
};

TEST_F(QmlanguageTest, ConvertsKnownPairsBothWaysUnderEveryName) {
  // Pairs whose two forms are the same, such as 全部, check that characters without a variant pass
  // through unchanged; "mixed" checks ASCII between hanzi.
  const Pair pairs[] = {
      {"simplified", "简体", "簡體"},      {"invoice", "发票", "發票"},
      {"order_change", "订单变更", "訂單變更"}, {"sales", "销货", "銷貨"},
      {"purchase", "采购", "採購"},        {"all", "全部", "全部"},
      {"ok", "确定", "確定"},              {"cancel", "取消", "取消"},
      {"system_options", "系统选项", "系統選項"}, {"basic_options", "基本选项", "基本選項"},
      {"mixed", "版本V1.2 (测试)", "版本V1.2 (測試)"},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    const std::string gb = Encode(QString::fromUtf8(pair.simplified), kGb);
    const std::string big5 = Encode(QString::fromUtf8(pair.traditional), kBig5);
    EXPECT_EQ(ToBig5(gb), big5);
    EXPECT_EQ(ToGb(big5), gb);
    // The Get...Data names must give the same bytes as the conversion names.
    EXPECT_EQ(std::string(Library().getBig5Data(gb.c_str())), big5);
    EXPECT_EQ(std::string(Library().getGbData(big5.c_str())), gb);
  }
}

TEST_F(QmlanguageTest, FormTextsSurviveTheRoundTrip) {
  // The fixture is found relative to the source file through __FILE__, not relative to the binary,
  // so the source tree must be present when the tests run.
  const QString path = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(
      "../fixtures/lang/form_texts.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
  int checked = 0;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QString text = QString::fromUtf8(line);
    const std::string big5 = ToBig5(Encode(text, kGb));
    // No ? may be added or lost. In BIG5 the byte 0x3F is never a trail byte, so each ? in the
    // output is a real question mark.
    EXPECT_EQ(std::count(big5.begin(), big5.end(), '?'), text.count('?')) << line.toStdString();
    EXPECT_EQ(RoundTrip(text), text);
    ++checked;
  }
  // Guards against a fixture cut short, which would let the loop pass with little or nothing
  // checked.
  EXPECT_GT(checked, 100) << "the fixture lost its texts";
}

// All GB2312 level-1 hanzi (bytes B0A1..D7F9). Filter, stated exactly so that it cannot hide a
// fault: the characters of `kNotInBig5` have neither their traditional form nor their own form
// in BIG5 and must come out as "?"; the characters of `kNotReversible` convert to a traditional
// form that OpenCC's Taiwan tables take back to another character (乾 -> 干, 抬 -> 擡 as the
// traditional form, 著 -> 着). Every other character must come back unchanged.
TEST_F(QmlanguageTest, CommonCharactersSurviveTheRoundTrip) {
  const QString kNotInBig5 = QString::fromUtf8("硷傈酶钎叁墒酞锨");
  const QString kNotReversible = QString::fromUtf8("乾抬著");
  QString unencodable;
  QString changed;
  for (int lead = 0xB0; lead <= 0xD7; ++lead) {
    // Row 0xD7 ends at 0xF9 because D7FA..D7FE are unassigned in GB2312: 39 full rows of 94 plus
    // 89 gives the 3755 level-1 characters.
    for (int trail = 0xA1; trail <= (lead == 0xD7 ? 0xF9 : 0xFE); ++trail) {
      const std::string gb{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string big5 = ToBig5(gb);
      const QString character = Decode(gb, kGb);
      // A lone ? means this single character had no form in BIG5.
      if (big5 == "?") {
        unencodable += character;
      } else if (ToGb(big5) != gb && !kNotReversible.contains(character)) {
        changed += character;
      }
    }
  }
  // Characters are collected in byte order, so kNotInBig5 must list them in GB order.
  EXPECT_EQ(unencodable, kNotInBig5);
  EXPECT_EQ(changed, QString()) << changed.toStdString();
  // Each listed exception must really change on the round trip, so a stale entry in the list makes
  // the test fail.
  for (const QChar character : kNotReversible) EXPECT_NE(RoundTrip(character), character);
}

TEST_F(QmlanguageTest, AsciiPassesUnchanged) {
  // Every printable ASCII character plus tab, CR and LF; bytes below 0x80 stand for themselves in
  // both encodings.
  const std::string ascii = "OK Cancel 0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\t\r\n";
  EXPECT_EQ(ToBig5(ascii), ascii);
  EXPECT_EQ(ToGb(ascii), ascii);
}

TEST_F(QmlanguageTest, NullAndEmptyInputGiveEmptyText) {
  for (QmlanguageConvertFn convert : {Library().gbToBig5, Library().big5ToGb,
                                      Library().getBig5Data, Library().getGbData}) {
    // A null input still returns a pointer to an empty string, never null, for each of the four
    // entry points.
    ASSERT_NE(convert(nullptr), nullptr);
    EXPECT_STREQ(convert(nullptr), "");
    EXPECT_STREQ(convert(""), "");
  }
}

struct Fallback {
  const char* name;
  bool toBig5;
  std::string input;
  std::string expected;
};

TEST_F(QmlanguageTest, CharactersTheTargetLacksNeverCostTheRest) {
  const auto gb = [](const char* text) { return Encode(QString::fromUtf8(text), kGb); };
  const auto big5 = [](const char* text) { return Encode(QString::fromUtf8(text), kBig5); };
  const Fallback rows[] = {
      // 硷 and its traditional form 礆 are both missing from BIG5.
      {"question_mark_when_neither_form_exists", true, gb("简体硷发票"), big5("簡體?發票")},
      // 訏 simplifies to U+2C8D9, outside GBK, while GBK has 訏 itself.
      {"original_kept_when_target_has_it", false, big5("訏 OK 簡體"), gb("訏 OK 简体")},
      {"invalid_byte_in_gb", true, gb("简") + "\xFF" + gb("体"), big5("簡?體")},
      {"lead_byte_at_end_of_big5", false, big5("簡體") + "\xA4", gb("简体?")},
  };
  for (const Fallback& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.toBig5 ? ToBig5(row.input) : ToGb(row.input), row.expected);
  }
}

TEST_F(QmlanguageTest, ResultMayBePassedBackAsInput) {
  const std::string gb = Encode(QString::fromUtf8("订单变更"), kGb);
  // The BIG5 pointer returned by one call is read by the other call, with no copy made between
  // them.
  EXPECT_EQ(std::string(Library().big5ToGb(Library().gbToBig5(gb.c_str()))), gb);
}

TEST_F(QmlanguageTest, ThreadsConvertAtTheSameTimeWithTheirOwnResults) {
  const std::string gb = Encode(QString::fromUtf8("系统选项"), kGb);
  const std::string big5 = Encode(QString::fromUtf8("系統選項"), kBig5);
  // Each thread counts into its own slot, so the counters need no lock.
  std::vector<int> faults(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < faults.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // The direction alternates with the parity of i + t, so neighbouring threads call opposite
        // conversions at the same moment.
        const bool toBig5 = (i + static_cast<int>(t)) % 2 == 0;
        const std::string& input = toBig5 ? gb : big5;
        const std::string& expected = toBig5 ? big5 : gb;
        const char* result = (toBig5 ? Library().gbToBig5 : Library().big5ToGb)(input.c_str());
        // Each result is compared before the same thread's next call, so a result buffer shared
        // between threads would show up as a mismatch.
        if (expected != result) ++faults[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(faults, std::vector<int>(faults.size(), 0));
}

}  // namespace
