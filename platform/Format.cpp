#include "platform/Format.h"

#include "platform/Locale.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qm {

namespace {

constexpr int kDefaultFloatDigits = 15;  // significant digits of %e and %g
constexpr int kMaxFloatDigits = 18;
constexpr qint64 kMaxNumber = 100000;  // largest width or precision

// One "%[index:][-][width][.precision]type" after its "%".
struct Spec {
  bool left = false;
  int width = 0;
  int precision = -1;  // -1: not given
  QChar type;
};

// A finite value as decimal digits: value = d0.d1d2... x 10^exponent.
struct Decimal {
  bool negative = false;
  QString digits;
  int exponent = 0;

  // Digit of the power 10^power, '0' outside the digits held.
  QChar DigitAt(int power) const {
    const int k = exponent - power;
    return k >= 0 && k < digits.size() ? digits[k] : QLatin1Char('0');
  }
};

// The value with 18 significant digits, as the platform's float-to-text conversion takes it.
Decimal ToDecimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17e", std::fabs(value));
  const QString text = QString::fromLatin1(buffer);
  const qsizetype e = text.indexOf(QLatin1Char('e'));
  Decimal d;
  d.negative = std::signbit(value);
  d.digits = text.left(e).remove(QLatin1Char('.'));
  d.exponent = text.mid(e + 1).toInt();
  return d;
}

// Keeps `keep` leading digits, rounding half away from zero in decimal (so 2.5 gives 3 where
// the binary rounding of printf gives 2). A carry past the first digit adds one.
void RoundTo(Decimal& d, int keep) {
  if (keep >= d.digits.size()) {
    d.digits = d.digits.leftJustified(keep, QLatin1Char('0'));
    return;
  }
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[keep] >= QLatin1Char('5');
  d.digits.truncate(keep);
  if (!up) return;
  int i = keep - 1;
  for (; i >= 0 && d.digits[i] == QLatin1Char('9'); --i) d.digits[i] = QLatin1Char('0');
  if (i >= 0) {
    d.digits[i] = QChar(d.digits[i].unicode() + 1);
  } else {
    d.digits.prepend(QLatin1Char('1'));
    ++d.exponent;
  }
}

QString Signed(bool negative, const QString& body) {
  // A value that rounds to zero shows no sign.
  const bool zero = std::all_of(body.begin(), body.end(), [](QChar c) {
    return !c.isDigit() || c == QLatin1Char('0');
  });
  return negative && !zero ? QLatin1Char('-') + body : body;
}

QString WholeDigits(const Decimal& d, bool thousands) {
  QString whole;
  for (int power = std::max(d.exponent, 0); power >= 0; --power) whole += d.DigitAt(power);
  if (thousands) {
    const QChar group =
        Formats().DecimalSeparator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, group);
  }
  return whole;
}

QString FixedText(double value, int decimals, bool thousands) {
  Decimal d = ToDecimal(value);
  RoundTo(d, d.exponent + 1 + decimals);
  QString text = WholeDigits(d, thousands);
  if (decimals > 0) text += Formats().DecimalSeparator;
  for (int power = -1; power >= -decimals; --power) text += d.DigitAt(power);
  return Signed(d.negative, text);
}

// "d.dddE+ddd": `digits` significant digits; the general format drops trailing zeros and
// the plus sign.
QString ExponentText(double value, int digits, int minExponentDigits, bool general) {
  Decimal d = ToDecimal(value);
  if (value == 0) d.exponent = 0;
  RoundTo(d, digits);
  QString rest = d.digits.mid(1, digits - 1);
  if (general) {
    while (rest.endsWith(QLatin1Char('0'))) rest.chop(1);
  }
  QString text = d.digits.left(1);
  if (!rest.isEmpty()) text += Formats().DecimalSeparator + rest;
  const QString sign = d.exponent < 0 ? QStringLiteral("-")
                       : general      ? QString()
                                      : QStringLiteral("+");
  const QString exponent = QString::number(std::abs(d.exponent));
  text += QLatin1Char('E') + sign + exponent.rightJustified(minExponentDigits, QLatin1Char('0'));
  return Signed(d.negative, text);
}

// The general format: fixed notation unless the value needs more digits before the point
// than the precision allows or is below 0.00001; no trailing zeros.
QString GeneralText(double value, int digits) {
  if (value == 0) return QStringLiteral("0");
  Decimal d = ToDecimal(value);
  RoundTo(d, digits);
  if (d.exponent >= digits || d.exponent < -5) return ExponentText(value, digits, 0, true);
  QString text = WholeDigits(d, false);
  QString fraction;
  for (int power = -1; power > d.exponent - digits; --power) fraction += d.DigitAt(power);
  while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
  if (!fraction.isEmpty()) text += Formats().DecimalSeparator + fraction;
  return Signed(d.negative, text);
}

QString SpecialFloat(double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

class Formatter {
 public:
  Formatter(const QString& pattern, const VariantList& args) : pattern_(pattern), args_(args) {}

  QString Run() {
    QString out;
    qsizetype i = 0;
    while (i < pattern_.size()) {
      const qsizetype percent = pattern_.indexOf(QLatin1Char('%'), i);
      if (percent < 0) {
        out += QStringView(pattern_).mid(i);
        break;
      }
      out += QStringView(pattern_).mid(i, percent - i);
      i = percent + 1;
      out += Placeholder(i);
    }
    return out;
  }

 private:
  [[noreturn]] void Fail() const {
    throw EConvertError(
        QStringLiteral("Format '%1' invalid or incompatible with argument").arg(pattern_));
  }

  QChar At(qsizetype i) const { return i < pattern_.size() ? pattern_[i] : QChar(); }

  const Variant& NextArg() {
    if (next_ < 0 || next_ >= static_cast<qsizetype>(args_.size())) Fail();
    return args_[static_cast<std::size_t>(next_++)];
  }

  // A number written in the pattern or "*" (taken from the arguments); -1 when neither.
  // Widths and precisions beyond kMaxNumber are refused rather than allocated.
  int Number(qsizetype& i) {
    if (At(i) == QLatin1Char('*')) {
      ++i;
      const Variant& arg = NextArg();
      if (arg.Type() != VarType::Integer || std::abs(qint64(arg.ToInt())) > kMaxNumber) Fail();
      return arg.ToInt();
    }
    if (!At(i).isDigit()) return -1;
    qint64 value = 0;
    while (At(i).isDigit()) {
      value = value * 10 + At(i).digitValue();
      if (value > kMaxNumber) Fail();
      ++i;
    }
    return static_cast<int>(value);
  }

  Spec Parse(qsizetype& i) {
    Spec spec;
    bool star = At(i) == QLatin1Char('*');
    int number = Number(i);
    if (At(i) == QLatin1Char(':')) {  // an index: later placeholders go on from it
      if (number < 0) Fail();
      next_ = number;
      ++i;
      number = -1;
      star = false;
    }
    if (number < 0 && !star) {
      if (At(i) == QLatin1Char('-')) {
        spec.left = true;
        ++i;
      }
      star = At(i) == QLatin1Char('*');
      number = Number(i);
    }
    if (number < 0 && star) {
      // A negative width from the arguments aligns left, as a "-" would.
      spec.left = true;
      number = -number;
    }
    spec.width = std::max(number, 0);
    if (At(i) == QLatin1Char('.')) {
      ++i;
      spec.precision = std::max(Number(i), 0);
    }
    spec.type = At(i).toLower();
    ++i;
    return spec;
  }

  QString Placeholder(qsizetype& i) {
    if (At(i) == QLatin1Char('%')) {
      ++i;
      return QStringLiteral("%");
    }
    const Spec spec = Parse(i);
    const QString text = Convert(spec, NextArg());
    if (text.size() >= spec.width) return text;
    return spec.left ? text.leftJustified(spec.width) : text.rightJustified(spec.width);
  }

  QString Convert(const Spec& spec, const Variant& arg) {
    switch (spec.type.unicode()) {
      case 'd': return IntegerText(spec, arg);
      case 'u': return Digits(QString::number(static_cast<quint32>(IntArg(arg))), spec);
      case 'x':
        return Digits(QString::number(static_cast<quint32>(IntArg(arg)), 16).toUpper(), spec);
      case 'e': case 'f': case 'g': case 'n': case 'm': return FloatText(spec, FloatArg(arg));
      case 's': return TextArg(spec, arg);
      case 'p': return PointerText(arg);
      default: Fail();
    }
  }

  int IntArg(const Variant& arg) const {
    if (arg.Type() != VarType::Integer) Fail();
    return arg.ToInt();
  }

  double FloatArg(const Variant& arg) const {
    // Integers and dates are numbers too; a Variant holding a whole number is still one.
    if (arg.Type() != VarType::Double && arg.Type() != VarType::Integer &&
        arg.Type() != VarType::Date)
      Fail();
    return arg.ToDouble();
  }

  // Precision of an integer is its least number of digits.
  static QString Digits(const QString& digits, const Spec& spec) {
    return spec.precision > digits.size() ? digits.rightJustified(spec.precision, QLatin1Char('0'))
                                          : digits;
  }

  QString IntegerText(const Spec& spec, const Variant& arg) const {
    const qint64 value = IntArg(arg);
    const QString digits = Digits(QString::number(value < 0 ? -value : value), spec);
    return value < 0 ? QLatin1Char('-') + digits : digits;
  }

  QString FloatText(const Spec& spec, double value) const {
    if (!std::isfinite(value)) return SpecialFloat(value);
    const int decimals = spec.precision < 0 ? 2 : std::min(spec.precision, kMaxFloatDigits);
    const int digits = spec.precision < 0 ? kDefaultFloatDigits
                                          : std::clamp(spec.precision, 1, kMaxFloatDigits);
    switch (spec.type.unicode()) {
      case 'e': return ExponentText(value, digits, 3, false);
      case 'g': return GeneralText(value, digits);
      case 'f': return FixedText(value, decimals, false);
      default: return FixedText(value, decimals, true);  // n and m
    }
  }

  QString TextArg(const Spec& spec, const Variant& arg) const {
    if (!arg.IsText()) Fail();
    const QString text = arg.ToString();
    return spec.precision >= 0 ? text.left(spec.precision) : text;
  }

  QString PointerText(const Variant& arg) const {
    if (arg.Type() != VarType::Dispatch) Fail();
    const auto address = reinterpret_cast<quintptr>(arg.AsDispatch().get());
    return QString::number(address, 16).toUpper().rightJustified(
        static_cast<qsizetype>(sizeof(void*) * 2), QLatin1Char('0'));
  }

  const QString& pattern_;
  const VariantList& args_;
  qsizetype next_ = 0;
};

}  // namespace

QString Format(const QString& pattern, const VariantList& args) {
  return Formatter(pattern, args).Run();
}

}  // namespace qm
