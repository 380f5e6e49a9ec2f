/*
 * Turns a run's parameter list into TransferParams, and those parameters into the report lines and
 * file name that EXGR05S.cpp writes. ReadParams picks the layout from the cell count alone.
 * BuildReport then reads the five options, derives the product-line directions, gathers refusal
 * reasons and lays out the lines in a fixed order: header, options, one result per document kind,
 * then status. Every malformed value goes through Bad, so each input error leaves as an
 * EConvertError starting "EXGR05S: " before anything is written.
 */
#include "peers/EXGR05S/TransferJob.h"

#include "peers/PeerCalls.h"

#include <utility>
#include <vector>

namespace qm::exgr05s {

namespace {

// Caps each cleaned name part at 64 UTF-16 units, so a report name is at most 7 + 64 + 1 + 64 + 4
// = 140 characters.
constexpr int kMaxNamePart = 64;

[[noreturn]] void Bad(const QString& why) {
  throw EConvertError(QStringLiteral("EXGR05S: %1").arg(why));
}

// Narrow texts of the parameters are in the code page the forms are authored in.
QString ParamText(const Variant& value, const QString& what) {
  // Lists and automation objects are refused here so that the error names the parameter instead of
  // giving TextOf's generic message.
  if (value.IsArray() || value.Type() == VarType::Dispatch)
    Bad(QStringLiteral("%1 must be a text").arg(what));
  return TextOf(value, kServerCodePage);
}

int IntOf(const Variant& value, const QString& what) {
  try {
    // An empty or null cell counts as 0; anything that ToInt rejects with EVariantError becomes an
    // EConvertError naming the value.
    return value.IsEmpty() || value.IsNull() ? 0 : value.ToInt();
  } catch (const EVariantError&) {
    Bad(QStringLiteral("%1 must be a number").arg(what));
  }
}

TransferParams ReadReportLayout(const Variant& p) {
  TransferParams r;
  r.JobId = ParamText(p.Cell(0), QStringLiteral("the job id"));
  r.ReportName = ParamText(p.Cell(1), QStringLiteral("the report name"));
  r.CompanyId = ParamText(p.Cell(2), QStringLiteral("the company"));
  r.UserId = ParamText(p.Cell(3), QStringLiteral("the user"));
  r.DbName = ParamText(p.Cell(4), QStringLiteral("the database"));
  // The options are kept as a raw Variant and read only by BuildReport, so a bad option raises
  // there and not in ReadParams.
  r.Options = p.Cell(5);
  r.Mode = IntOf(p.Cell(6), QStringLiteral("the mode"));
  // Upper-cased only for the report; in this layout the program type does not change how the other
  // cells are read.
  r.ProgramType = ParamText(p.Cell(7), QStringLiteral("the program type")).toUpper();
  r.RunId = ParamText(p.Cell(8), QStringLiteral("the run id"));
  r.ProductId = IntOf(p.Cell(9), QStringLiteral("the product id"));
  // Cell 10, the captions-built flag, tells a report design which captions it has; a
  // transfer report has no design.
  r.CodePage = ParamText(p.Cell(11), QStringLiteral("the language code page"));
  // A 13th cell is the platform folder from the job runner; with 12 cells the folder stays empty
  // and the server configuration's folder is used.
  if (p.CellCount() > 12) r.PlatformFolder = ParamText(p.Cell(12), QStringLiteral("the folder"));
  return r;
}

TransferParams ReadBatchLayout(const Variant& p) {
  TransferParams r;
  r.JobId = ParamText(p.Cell(0), QStringLiteral("the job id"));
  r.CompanyId = ParamText(p.Cell(1), QStringLiteral("the company"));
  r.UserId = ParamText(p.Cell(2), QStringLiteral("the user"));
  r.Options = p.Cell(3);
  r.DbName = ParamText(p.Cell(4), QStringLiteral("the database"));
  r.RunId = ParamText(p.Cell(5), QStringLiteral("the run id"));
  r.ProductId = IntOf(p.Cell(6), QStringLiteral("the product id"));
  r.ProgramType = QStringLiteral("B");
  // The cell count doubles as the mode: 8 cells (folder given) means the job runner, mode 0, and 7
  // cells means a workstation, mode 1.
  r.Mode = p.CellCount() > 7 ? 0 : 1;  // only the job runner gives the folder
  if (p.CellCount() > 7) r.PlatformFolder = ParamText(p.Cell(7), QStringLiteral("the folder"));
  return r;
}

// A chosen option: its code and the text shown for it.
struct Choice {
  QString Code;
  QString Text;
};

struct TransferOptions {
  Choice Source, Target, Documents;
  QString SourceVersion, TargetVersion;
};

Choice ChoiceOf(const Variant& options, int k, const QStringList& codes) {
  // Option numbers start at 1, so option k is at cell k-1.
  const Variant& value = options.Cell(k - 1);
  const QString what = QStringLiteral("option %1").arg(k);
  if (value.DimCount() != 1 || value.CellCount() < 2)
    Bad(what + QStringLiteral(" must be [code, text]"));
  // The code is trimmed before the check, so " 3 " is accepted as "3"; the text is kept as given,
  // and any cells after the second are ignored.
  Choice choice{ParamText(value.Cell(0), what).trimmed(), ParamText(value.Cell(1), what)};
  if (!codes.contains(choice.Code))
    Bad(QStringLiteral("%1 has the code \"%2\", not one of %3")
            .arg(what, choice.Code, codes.join(QLatin1Char(' '))));
  return choice;
}

TransferOptions ReadOptions(const Variant& options) {
  if (options.DimCount() != 1 || options.CellCount() < 5)
    Bad(QStringLiteral("the option values must be a list of at least five"));
  const QStringList lines = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
  const QStringList kinds = QStringLiteral("1 2 3 4 5 6 7 8 9 A").split(QLatin1Char(' '));
  TransferOptions o;
  o.Source = ChoiceOf(options, 1, lines);
  o.Target = ChoiceOf(options, 2, lines);
  o.Documents = ChoiceOf(options, 3, kinds);
  // Options 4 and 5 are plain texts, not choices; trimming makes a version of blanks only count as
  // empty, so it is refused.
  o.SourceVersion = ParamText(options.Cell(3), QStringLiteral("option 4")).trimmed();
  o.TargetVersion = ParamText(options.Cell(4), QStringLiteral("option 5")).trimmed();
  return o;
}

QStringList ProductLines(const QString& code) {
  const QString kx = QStringLiteral("KX-ERP"), tavix = QStringLiteral("Tavix");
  if (code == QLatin1String("1")) return {kx};
  if (code == QLatin1String("2")) return {tavix};
  return {kx, tavix};
}

// Every source line to every other target line, with the version numbers.
QStringList Directions(const TransferOptions& o) {
  QStringList directions;
  // For example, source "3", target "2" and versions 5.0 and 6.0 give only "KX-ERP 5.0 -> Tavix
  // 6.0", because Tavix -> Tavix is skipped. Source "1" with target "1" gives no direction.
  // simplified() closes the double space that an empty version leaves.
  for (const QString& from : ProductLines(o.Source.Code))
    for (const QString& to : ProductLines(o.Target.Code))
      if (from != to)
        directions << QStringLiteral("%1 %2 -> %3 %4")
                          .arg(from, o.SourceVersion, to, o.TargetVersion)
                          .simplified();
  return directions;
}

QStringList RefusalReasons(const TransferOptions& o, const QStringList& directions) {
  QStringList reasons;
  // Each reason refuses the whole run, not one kind. Reasons come in a fixed order (source
  // version, target version, same line), and each appears at most once.
  if (o.SourceVersion.isEmpty()) reasons << QStringLiteral("来源版号不可空白");
  if (o.TargetVersion.isEmpty()) reasons << QStringLiteral("目的版号不可空白");
  if (directions.isEmpty()) reasons << QStringLiteral("来源与目的产品别相同");
  return reasons;
}

// The document kinds of a code, with their names.
std::vector<std::pair<QString, QString>> Kinds(const QString& code) {
  static const char* const names[] = {"订单", "订单变更", "销货", "销售发票", "销退",
                                      "采购", "采购变更", "退货", "基本信息"};
  std::vector<std::pair<QString, QString>> kinds;
  // Code "A" gives all nine kinds in order, and "4" gives only ("4", its name). ChoiceOf has
  // already limited the code to these ten.
  for (int k = 1; k <= 9; ++k)
    if (code == QLatin1String("A") || code == QString::number(k))
      kinds.emplace_back(QString::number(k), QString::fromUtf8(names[k - 1]));
  return kinds;
}

QString TimeText(double now) {
  int year, month, day, hour, minute, second, msec;
  // now is an automation date; the milliseconds are dropped from the text.
  DecodeDate(now, year, month, day);
  DecodeTime(now, hour, minute, second, msec);
  return QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute,
                           second);
}

// A value kept on its own line.
QString OneLine(QString text) {
  // CR and LF become spaces, so a value can never start a new "Key=value" line.
  return text.replace(QLatin1Char('\r'), QLatin1Char(' '))
      .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString Line(const char* key, const QString& value) {
  return QLatin1String(key) + QLatin1Char('=') + OneLine(value);
}

QStringList HeaderLines(const TransferParams& p, double now) {
  return {Line("Module", QStringLiteral("EXGR05")),
          Line("JobID", p.JobId),
          Line("RunID", p.RunId),
          Line("Company", p.CompanyId),
          Line("User", p.UserId),
          Line("Database", p.DbName),
          Line("ProgramType", p.ProgramType),
          Line("Mode", QString::number(p.Mode)),
          Line("ProductID", QString::number(p.ProductId)),
          Line("CodePage", p.CodePage),
          Line("Time", TimeText(now))};
}

QStringList OptionLines(const TransferOptions& o) {
  const auto choice = [](const Choice& c) { return c.Code + QLatin1Char(';') + c.Text; };
  return {Line("Option1", choice(o.Source)), Line("Option2", choice(o.Target)),
          Line("Option3", choice(o.Documents)), Line("Option4", o.SourceVersion),
          Line("Option5", o.TargetVersion)};
}

QString SafeNamePart(const QString& text) {
  QString safe = text.left(kMaxNamePart);
  // Only ASCII letters, digits, "-" and "_" stay, so "/", "." and non-ASCII letters all become "_"
  // and cannot name another folder. For example, "R 1/é" becomes "R_1__".
  for (QChar& c : safe)
    if (!(c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('-') ||
                                  c == QLatin1Char('_'))))
      c = QLatin1Char('_');
  return safe;
}

}  // namespace

TransferParams ReadParams(const Variant& params) {
  if (params.DimCount() != 1) Bad(QStringLiteral("the run parameters must be a list"));
  const int count = params.CellCount();
  // For example, 13 cells give the report layout with a folder, and 8 give the batch layout with a
  // folder. Any other count, including 9 to 11, is refused.
  if (count == 12 || count == 13) return ReadReportLayout(params);
  if (count == 7 || count == 8) return ReadBatchLayout(params);
  Bad(QStringLiteral("the run parameters hold %1 values; a job's hold 12, or 7 for program "
                     "type B")
          .arg(count));
}

TransferReport BuildReport(const TransferParams& params, double now) {
  const TransferOptions options = ReadOptions(params.Options);
  const QStringList directions = Directions(options);
  TransferReport report;
  report.Reasons = RefusalReasons(options, directions);
  // Every kind line carries the same status; here the reasons are joined by ", ", while the
  // controller's message joins them by "; ".
  const QString status =
      report.Refused() ? QStringLiteral("refused: ") + report.Reasons.join(QStringLiteral(", "))
                       : QStringLiteral("done");
  report.Lines = HeaderLines(params, now) + OptionLines(options);
  // OneLine covers the whole line, because the kind's name, the directions and the status do not
  // pass through Line.
  for (const auto& [code, name] : Kinds(options.Documents.Code))
    report.Lines << OneLine(QStringLiteral("Result%1=%2;%3;%4")
                                .arg(code, name, directions.join(QStringLiteral(", ")), status));
  report.Lines << Line("Status", report.Refused() ? QStringLiteral("refused")
                                                  : QStringLiteral("done"));
  return report;
}

QString ReportFileName(const TransferParams& params) {
  // For example, an empty run id, job id "J7" and report name "A.B" give "EXGR05_J7_A_B.txt".
  QString base = !params.RunId.isEmpty()   ? params.RunId
                 : !params.JobId.isEmpty() ? params.JobId
                                           : QStringLiteral("local");
  QString name = QStringLiteral("EXGR05_") + SafeNamePart(base);
  if (!params.ReportName.isEmpty()) name += QLatin1Char('_') + SafeNamePart(params.ReportName);
  return name + QStringLiteral(".txt");
}

}  // namespace qm::exgr05s
