// The module's server library as its callers use it: loaded by name, its controller obtained
// through GetSvrController and driven by slot, the report file it writes read back.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

#include "peers/EXGR05S/EXGR05S.h"
#include "platform/System.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

using peertest::BinPath;

Variant List(std::initializer_list<Variant> cells) { return VarArrayOf(cells); }

// The option values of a transfer job (1 to 5 the module's, 6 to 9 the report form's).
Variant Options(Variant source, Variant target, Variant documents, Variant from, Variant to) {
  // Bounds run from 1 so option n sits at index n, the index the report's OptionN line shows:
  // Option3 reads values[3], with the list's cells joined by ';' ("A;A.全部").
  Variant values = Variant::Array({ArrayBound{1, 9}});
  values[1] = std::move(source);
  values[2] = std::move(target);
  values[3] = std::move(documents);
  values[4] = std::move(from);
  values[5] = std::move(to);
  // The report form's values are the same in every job, so the table rows vary only options 1 to
  // 5.
  values[6] = List({"每页打印签核", false, "001", "制表:", "审核:", "核准:"});
  values[7] = List({"每页打印页脚", true, "001", "", "", ""});
  values[8] = List({1, "公历 YYYYMMDD"});
  values[9] = "20250315";
  return values;
}

// Code "3" as both source and target gives the "every kind, both ways" row, whose first and last
// Result lines name both directions.
Variant Both() { return List({"3", "3.全部"}); }

// Run parameters as a workstation's direct query builds them, with the folder the job runner
// adds when `folder` is given.
Variant Params(const Variant& options, const QString& folder, const char* runId = "000000120001",
               const char* reportName = "") {
  // The workstation layout: job id at 0, report name at 1, option values at 5, mode at 6 (the
  // report's Mode reads "1"), run id at 8. The run id names the report file; when it is empty the
  // job id is used instead, as ReportNamesStayInTheReportsFolder checks.
  VariantList cells{"00000012", reportName, "DEMO", "DS",   "DEMO", options,
                    1,          "R",        runId,  3,      true,   "936"};
  // A null folder leaves the cell off, so the library has to find its folder from the server
  // configuration.
  if (!folder.isNull()) cells.push_back(folder);
  return VarArrayOf(cells);
}

// The report's lines by key.
QMap<QString, QString> ReportLines(const QString& path) {
  QFile file(path);
  // EXPECT rather than ASSERT, since the helper returns a value; an unreadable file yields an
  // empty map, so each later key check fails on its own.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  QMap<QString, QString> lines;
  // Each line splits at its first '=', so a value that holds '=' stays whole; a repeated key keeps
  // its last value.
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
    if (!line.isEmpty()) lines.insert(line.section(QLatin1Char('='), 0, 0), line.section('=', 1));
  return lines;
}

class EXGR05STest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QString error;
    // Each test loads the library anew; a failed load stops the test with the loader's error text.
    library_ = Library::Load(BinPath(QStringLiteral("EXGR05S.dll")), &error);
    ASSERT_TRUE(library_) << error.toStdString();
    // The factory is found by its exported name; Run calls it once per run.
    get_ = reinterpret_cast<TGetSvrControllerFunction>(library_->Symbol(kGetSvrControllerName));
    ASSERT_TRUE(get_);
  }

  // Runs through a new controller; the raised message, empty when Run returned.
  QString Run(const Variant& params) {
    // Replacing the controller makes the status, message and report file checked afterwards belong
    // to this run alone.
    controller_.reset(get_());
    try {
      controller_->Run(params);
    } catch (const Exception& e) {
      return e.Message();
    }
    return {};
  }
  // Both readers need a controller, so they are valid only after Run.
  QString ReportFile() const { return QString::fromStdU16String(controller_->GetReportFile()); }
  QString Message() const { return QString::fromStdU16String(controller_->GetMessageText()); }

  // Members are destroyed in reverse order: the controller goes first, then the library that holds
  // its code is unloaded, then the folder is removed.
  QTemporaryDir folder_;
  std::unique_ptr<Library> library_;
  TGetSvrControllerFunction get_ = nullptr;
  std::unique_ptr<TSvrController> controller_;
};

TEST_F(EXGR05STest, RunWritesTheReportWithAResultLinePerDocumentKind) {
  const struct {
    const char* name;
    Variant options;
    TSvrRunStatus status;
    const char* message;
    QStringList results;  // the Result lines, in order
    QMap<QString, QString> lines;
  } rows[] = {
      {"every kind, both ways",
       Options(Both(), Both(), List({"A", "A.全部"}), "5.0", "6.0"),
       srDone,
       "",
       {"订单;KX-ERP 5.0 -> Tavix 6.0, Tavix 5.0 -> KX-ERP 6.0;done", "订单变更", "销货",
        "销售发票", "销退", "采购", "采购变更", "退货",
        "基本信息;KX-ERP 5.0 -> Tavix 6.0, Tavix 5.0 -> KX-ERP 6.0;done"},
       {{"JobID", "00000012"}, {"RunID", "000000120001"}, {"Option3", "A;A.全部"},
        {"Option4", "5.0"}, {"Mode", "1"}, {"ProductID", "3"}, {"Status", "done"}}},
      {"version numbers missing",
       Options(List({"1", "1.KX-ERP"}), List({"2", "2.Tavix "}), List({"1", "1.订单 "}), "",
               " "),
       srRefused,
       "来源版号不可空白; 目的版号不可空白",
       {"订单;KX-ERP -> Tavix;refused: 来源版号不可空白, 目的版号不可空白"},
       {{"Option2", "2;2.Tavix "}, {"Option5", ""}, {"Status", "refused"}}},
      {"one product line to itself",
       Options(List({"2", "2.Tavix"}), List({"2", "2.Tavix "}), List({"5", "5.销退 "}), "1",
               "2"),
       srRefused,
       "来源与目的产品别相同",
       {"销退;;refused: 来源与目的产品别相同"},
       {{"Status", "refused"}}},
      {"narrow texts in code page 936",
       Options(Both(), List({Variant::Narrow("1"), Variant::Narrow("1.KX-ERP ")}),
               List({Variant::Narrow("1"), Variant::Narrow("1.\xb6\xa9\xb5\xa5 ")}),
               Variant::Narrow("5.0"), Variant::Narrow("6.0")),
       srDone,
       "",
       {"订单;Tavix 5.0 -> KX-ERP 6.0;done"},
       {{"Option3", "1;1.订单 "}}},
  };
  // Every row uses the same run id, so each run rewrites the same report file.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A refused job still returns from Run; the refusal shows only in the status, the message and
    // the report.
    ASSERT_EQ(Run(Params(row.options, folder_.path())), QString());
    EXPECT_EQ(controller_->GetStatus(), row.status);
    EXPECT_EQ(Message(), QString::fromUtf8(row.message));
    EXPECT_EQ(ReportFile(), folder_.filePath(QStringLiteral("Reports/EXGR05_000000120001.txt")));
    const QMap<QString, QString> lines = ReportLines(ReportFile());
    QStringList results;
    // Result1 to Result9 are gathered in kind order and missing kinds are skipped, so a one-kind
    // job yields one line.
    for (int kind = 1; kind <= 9; ++kind)
      if (lines.contains(QStringLiteral("Result%1").arg(kind)))
        results << lines.value(QStringLiteral("Result%1").arg(kind));
    ASSERT_EQ(results.size(), row.results.size());
    // Only prefixes are compared, so text that follows the expected part of a Result line is not
    // checked.
    for (int i = 0; i < results.size(); ++i) EXPECT_TRUE(results[i].startsWith(row.results[i]));
    // Only the keys a row lists are compared; a key missing from the report reads as an empty
    // string.
    for (auto it = row.lines.begin(); it != row.lines.end(); ++it)
      EXPECT_EQ(lines.value(it.key()), it.value()) << it.key().toStdString();
  }
}

TEST_F(EXGR05STest, ParametersThatAreNoJobsFailTheRunWithAMessage) {
  // A valid option set that the "mode not a number" row puts into otherwise good parameters.
  const Variant good = Options(Both(), Both(), List({"1", "1.订单"}), "5", "6");
  const struct {
    const char* name;
    Variant params;
    const char* mentions;
  } rows[] = {
      {"too few values", List({"00000012", "DEMO"}), "hold 2 values"},
      {"document kind not known",
       Params(Options(Both(), Both(), List({"B", "B.?"}), "5", "6"), folder_.path()),
       "option 3"},
      {"option values not a list", Params(Variant("x"), folder_.path()), "option values"},
      {"mode not a number", [&] {
         // Index 6 holds the mode; a list there in place of a number must fail the run.
         Variant p = Params(good, folder_.path());
         p[6] = List({1});
         return p;
       }(), "the mode"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each failure must raise, mark the controller srFailed, keep the raised text as its message
    // and name no report.
    const QString raised = Run(row.params);
    EXPECT_TRUE(raised.contains(QLatin1String(row.mentions))) << raised.toStdString();
    EXPECT_EQ(controller_->GetStatus(), srFailed);
    EXPECT_EQ(Message(), raised);
    EXPECT_EQ(ReportFile(), QString());
  }
  // Checked once after the loop: no failed run, whichever row, created the Reports folder.
  EXPECT_FALSE(QFileInfo::exists(folder_.filePath(QStringLiteral("Reports"))));
}

TEST_F(EXGR05STest, ReportNamesStayInTheReportsFolder) {
  const Variant options = Options(Both(), Both(), List({"9", "9.基本信息 "}), "5", "6");
  // Path characters become '_': run id "../../x" gives "______x" and report name "../up" gives
  // "___up", joined with '_' after "EXGR05_".
  ASSERT_EQ(Run(Params(options, folder_.path(), "../../x", "../up")), QString());
  EXPECT_EQ(ReportFile(), folder_.filePath(QStringLiteral("Reports/EXGR05_______x____up.txt")));
  ASSERT_EQ(Run(Params(options, folder_.path(), "")), QString());
  EXPECT_EQ(QFileInfo(ReportFile()).fileName(), QStringLiteral("EXGR05_00000012.txt"));
}

TEST_F(EXGR05STest, BatchLayoutAndTheServerConfigurationsFolder) {
  const Variant options = Options(Both(), Both(), List({"2", "2.订单变更 "}), "5", "6");
  // The batch layout has eight cells: options at 3, run id at 5, folder at 7. It leads to
  // ProgramType "B" and Mode "0".
  const Variant batch =
      List({"00000013", "DEMO", "DS", options, "DEMO", "000000130001", 3, folder_.path()});
  ASSERT_EQ(Run(batch), QString());
  QMap<QString, QString> lines = ReportLines(ReportFile());
  EXPECT_EQ(lines.value("ProgramType"), QStringLiteral("B"));
  EXPECT_EQ(lines.value("Mode"), QStringLiteral("0"));

  // A workstation's run names no folder: the server configuration's platform folder serves.
  EXPECT_TRUE(Run(Params(options, QString())).contains(QLatin1String("platform folder")));
  QTemporaryDir server;
  // The registry value lasts as long as `registry`; while it is set, a run without a folder cell
  // writes under the server path.
  const test::ScopedRegistry registry(
      QStringLiteral("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
                     "\"ServerPath\"=\"%1\"\n")
          .arg(server.path()));
  ASSERT_EQ(Run(Params(options, QString())), QString());
  // Absolute forms are compared so that differences in how the two paths are spelled do not
  // matter.
  EXPECT_EQ(QFileInfo(ReportFile()).absolutePath(),
            QFileInfo(server.filePath(QStringLiteral("Reports"))).absoluteFilePath());
}

}  // namespace
}  // namespace qm
