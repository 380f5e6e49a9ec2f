/*
 * Checks Format, which fills printf-like placeholders from a list of variants, against tables of
 * pattern, arguments and expected text. Each table row is run inside its own try block, so one bad
 * row is reported and the loop goes on. A second table checks that each bad pattern or mismatched
 * argument raises EConvertError, with a message that quotes the pattern. One test changes the
 * process-wide decimal separator in Formats() and then restores it. Another formats a dispatch
 * object with %p and compares the text with the object's address.
 */
#include "platform/Format.h"

#include "platform/Automation.h"
#include "platform/Locale.h"

#include <gtest/gtest.h>

#include <limits>

namespace qm {
namespace {

// One table row, shared by both tables. The name labels failures, and expected stays empty and
// unread in the raising table.
struct FormatCase {
  const char* name;
  QString pattern;
  VariantList args;
  QString expected;
};

TEST(Format, FillsPlaceholders) {
  // Worked cases: "%1:s %s %0:s %s" with a,b,c gives b, then index 2 (c), then a, then index 1
  // (b). A negative "*" width of -4 left-aligns 7 in four places. 9.96 at one decimal carries to
  // "10.0".
  const FormatCase cases[] = {
      {"integer", "%d", {42}, "42"},
      {"negative integer", "%d", {-42}, "-42"},
      {"integer precision pads with zeros", "%.2d:%.2d", {8, 5}, "08:05"},
      {"zeros go after the sign", "%.4d", {-7}, "-0007"},
      {"date key", "%d%.2d%.2d", {2024, 3, 9}, "20240309"},
      {"smallest integer", "%d", {std::numeric_limits<int>::min()}, "-2147483648"},
      {"unsigned", "%u", {-1}, "4294967295"},
      {"hex in upper case", "%x", {255}, "FF"},
      {"hex precision", "%.2x|%.4x", {10, 255}, "0A|00FF"},
      {"negative hex", "%x", {-1}, "FFFFFFFF"},
      {"wide text", "Type= %s, ID= %s ", {"E", "000006"}, "Type= E, ID= 000006 "},
      {"narrow text", "[%s]", {Variant::Narrow("abc")}, "[abc]"},
      {"precision truncates text", "%.2s", {"abcdef"}, "ab"},
      {"width right-aligns", "%5s|%5d", {"ab", 7}, "   ab|    7"},
      {"minus left-aligns", "%-5s|%-4d|", {"ab", 7}, "ab   |7   |"},
      {"width does not cut", "%2s", {"abcdef"}, "abcdef"},
      {"width from the arguments", "%*d", {5, 42}, "   42"},
      {"negative width from the arguments", "%*d|", {-4, 7}, "7   |"},
      {"precision from the arguments", "%.*f", {3, 3.14159}, "3.142"},
      {"index", "%1:s %0:s", {"a", "b"}, "b a"},
      {"index sets the next argument", "%1:s %s %0:s %s", {"a", "b", "c"}, "b c a b"},
      {"index with width", "%1:-3s|", {"a", "b"}, "b  |"},
      {"percent", "100%% of %d%%", {5}, "100% of 5%"},
      {"no placeholders", "plain", {}, "plain"},
      {"extra arguments are fine", "%s", {"a", "b", 3}, "a"},
      {"upper-case type", "%D|%S", {1, "x"}, "1|x"},
      {"fixed, two decimals by default", "%f", {1.5}, "1.50"},
      {"fixed rounds half away from zero", "%.0f|%.2f", {2.5, 0.125}, "3|0.13"},
      {"fixed keeps the binary value", "%.2f", {1.005}, "1.00"},
      {"fixed from an integer", "%.1f", {3}, "3.0"},
      {"negative zero has no sign", "%.2f", {-0.001}, "0.00"},
      {"negative fixed", "%.1f", {-2.25}, "-2.3"},
      {"carry adds a digit", "%.1f", {9.96}, "10.0"},
      {"number with thousands", "%n", {1234567.891}, "1,234,567.89"},
      {"number without decimals", "%.0n|%n", {999.5, -1234.0}, "1,000|-1,234.00"},
      {"money", "%m", {1234.5}, "1,234.50"},
      {"scientific", "%e", {1.5}, "1.50000000000000E+000"},
      {"scientific precision", "%.3e", {-123456.0}, "-1.23E+005"},
      {"scientific small", "%.2e", {0.000123}, "1.2E-004"},
      {"general", "%g|%g|%g", {0.1, 100.0, 1.0 / 3}, "0.1|100|0.333333333333333"},
      {"general large and small", "%g|%g|%g", {1e20, 0.00001, 0.000001}, "1E20|0.00001|1E-6"},
      {"general precision", "%.3g|%.3g", {1234.5, 2.5}, "1.23E3|2.5"},
      {"date as number", "%.1f", {Variant::FromDate(45000.25)}, "45000.3"},
  };
  for (const FormatCase& c : cases) {
    // The catch turns an exception into a failure for this row only, so the remaining rows still
    // run.
    try {
      EXPECT_EQ(Format(c.pattern, c.args).toStdString(), c.expected.toStdString()) << c.name;
    } catch (const Exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

TEST(Format, FollowsTheDecimalSeparator) {
  // Formats() returns a reference to the shared settings, so the change reaches Format and must be
  // undone before any assertion can end the test.
  FormatSettings& formats = Formats();
  const QChar saved = formats.DecimalSeparator;
  formats.DecimalSeparator = QLatin1Char(',');
  QString text;
  // EXPECT_NO_THROW swallows a throw, so the restore on the next line always runs and later tests
  // never inherit ','.
  EXPECT_NO_THROW(text = Format(QStringLiteral("%.2f %n"), {1.5, 1234.5}));
  formats.DecimalSeparator = saved;
  // With ',' as the decimal mark, the expected %n text groups thousands with '.'.
  EXPECT_EQ(text, QStringLiteral("1,50 1.234,50"));
}

// A Dispatch whose Invoke rejects every name. The %p test only needs a live object's address.
class NoObject final : public Dispatch {
 public:
  Variant Invoke(const QString& name, InvokeKind, VariantList&) override {
    throw UnknownNameError(name);
  }
};

TEST(Format, PointerIsTheObjectAddress) {
  const auto object = std::make_shared<NoObject>();
  const QString text = Format(QStringLiteral("%p"), {Variant(DispatchPtr(object))});
  // Two hex digits per pointer byte, for example 16 on a 64-bit build, so the address is
  // zero-padded to full width.
  EXPECT_EQ(text.size(), static_cast<qsizetype>(sizeof(void*) * 2));
  // Read back as base 16, the text must equal the raw address of the shared object.
  EXPECT_EQ(text.toULongLong(nullptr, 16), reinterpret_cast<quintptr>(object.get()));
  EXPECT_EQ(text, text.toUpper());
}

TEST(Format, RaisesOnMismatchOrMissingArgument) {
  const FormatCase cases[] = {
      {"text for an integer", "%d", {"12"}, ""},
      {"double for an integer", "%d", {1.0}, ""},
      {"boolean for an integer", "%d", {true}, ""},
      {"text for hex", "%x", {"FF"}, ""},
      {"number for text", "%s", {12}, ""},
      {"empty for text", "%s", {Variant()}, ""},
      {"null for text", "%s", {Variant::Null()}, ""},
      {"text for a float", "%f", {"1.5"}, ""},
      {"number for a pointer", "%p", {12}, ""},
      {"no argument", "%s", {}, ""},
      {"fewer arguments", "Type= %s, ID= %s ", {"E"}, ""},
      {"index past the arguments", "%2:s", {"a", "b"}, ""},
      {"index moves past the end", "%1:s %s", {"a", "b"}, ""},
      {"width argument not an integer", "%*d", {"5", 1}, ""},
      {"width argument missing", "%*d", {}, ""},
      {"absurd width from the arguments", "%*d", {std::numeric_limits<int>::max(), 1}, ""},
      {"unknown type", "%z", {1}, ""},
      {"lone percent at the end", "50%", {1}, ""},
      {"unfinished placeholder", "%5", {1}, ""},
      {"index without number", "%:s", {"a"}, ""},
  };
  // Every row here must throw. A row that returns is reported together with the text it produced.
  for (const FormatCase& c : cases) {
    try {
      const QString text = Format(c.pattern, c.args);
      ADD_FAILURE() << c.name << ": gave " << text.toStdString();
    } catch (const EConvertError& e) {
      // The message embeds the pattern through %1, so each row checks its own pattern text.
      EXPECT_EQ(e.Message(),
                QStringLiteral("Format '%1' invalid or incompatible with argument").arg(c.pattern))
          << c.name;
    }
  }
}

}  // namespace
}  // namespace qm
