/*
 * Turns a client's job package, a list whose element 0 is an environment list, into a stored job
 * record, and exports records as JSON. JobFromPackage reads the environment through EnvAt by the
 * array's own indexes and checks the generation mode and start moment. For a periodic package it
 * replaces the start with the schedule's first run moment, and ScheduleOf later rebuilds that
 * schedule from the stored bytes. VariantToJson walks a value recursively with ArrayToJson and
 * NarrowToJson, and JobToJson uses it for the package and each run's values, converting narrow
 * text with the code page ServerCodePage supplies.
 */
#include "peers/appserver/JobPackage.h"

#include "environment/CorvaneINI.h"
#include "platform/CodePages.h"
#include "platform/VariantWire.h"

#include <QJsonArray>

namespace qm::appserver {

namespace {

// Environment element `k` (the array's own indexes), Empty when it has none.
Variant EnvAt(const Variant& env, int k) {
  const ArrayBound b = env.Bound(1);
  // Outside the bounds gives Empty rather than an error, so a list indexed 0 to 9 gives Empty for
  // element 10 and the generation mode then defaults to 0.
  return k >= b.Low && k <= b.High ? env[k] : Variant();
}

[[noreturn]] void BadPackage(const QString& why) {
  throw EConvertError(QStringLiteral("The job package is not valid: %1").arg(why));
}

int GenerationMode(const Variant& env) {
  const Variant mode = EnvAt(env, 10);
  if (mode.IsEmpty()) return 0;
  // The mode must be stored as an integer: the text "1" or a double is refused, as is 3.
  if (mode.Type() != VarType::Integer || mode.ToInt() < 0 || mode.ToInt() > 2)
    BadPackage(QStringLiteral("the generation mode %1 is not 0, 1 or 2").arg(VarToStr(mode)));
  return mode.ToInt();
}

// When the job was to run or was assembled: element 11, else 7, else now.
double RunAt(const Variant& env) {
  // Element 11 is tried before 7; an element that is present but not a date refuses the package
  // instead of falling back to the next one.
  for (int k : {11, 7}) {
    const Variant when = EnvAt(env, k);
    if (when.IsEmpty()) continue;
    try {
      return when.ToDate();
    } catch (const EVariantError&) {
      BadPackage(QStringLiteral("environment element %1 is not a date").arg(k));
    }
  }
  // Only when both elements are absent does the job take the moment it is read.
  return Now();
}

QJsonValue ArrayToJson(const Variant& value, int codePage) {
  QJsonArray cells;
  for (int i = 0; i < value.CellCount(); ++i) cells.append(VariantToJson(value.Cell(i), codePage));
  // The bounds object is needed only when positions alone cannot give the indexes.
  if (value.DimCount() == 1 && value.Bound(1).Low == 0) return cells;
  QJsonArray bounds;
  for (int d = 1; d <= value.DimCount(); ++d)
    bounds.append(QJsonArray{value.Bound(d).Low, value.Bound(d).High});
  return QJsonObject{{QStringLiteral("bounds"), bounds}, {QStringLiteral("cells"), cells}};
}

QJsonValue NarrowToJson(const Variant& value, int codePage) {
  const std::string& bytes = value.NarrowBytes();
  return QJsonObject{
      {QStringLiteral("narrow"), TextOf(value, codePage)},
      {QStringLiteral("codepage"), codePage},
      {QStringLiteral("hex"), QString::fromLatin1(QByteArray::fromStdString(bytes).toHex())}};
}

}  // namespace

int ServerCodePage() {
  bool ok = false;
  // A missing or non-numeric setting leaves ok false, and a trial conversion refuses a code page
  // the system cannot convert; both fall back to kServerCodePage.
  const int codePage = TCorvaneIniS().DBCodePage.toInt(&ok);
  return ok && TryCodePageToWide({}, codePage) ? codePage : kServerCodePage;
}

JobRecord JobFromPackage(const Variant& package, int codePage) {
  if (package.DimCount() != 1 || package.Bound(1).Low != 0 || package.Bound(1).Count() < 1)
    BadPackage(QStringLiteral("it must be a list from 0"));
  const Variant& env = package[0];
  if (env.DimCount() != 1) BadPackage(QStringLiteral("element 0 must be the environment list"));
  JobRecord job;
  // The whole package is stored re-encoded, so ScheduleOf and JobToJson can decode it later as it
  // arrived.
  job.Package = EncodeVariant(package);
  // Trimmed, so a code made only of spaces counts as naming no module.
  job.ModuleCode = TextOf(EnvAt(env, 1), codePage).trimmed();
  if (job.ModuleCode.isEmpty()) BadPackage(QStringLiteral("it names no module"));
  job.CompanyId = TextOf(EnvAt(env, 4), codePage);
  job.UserId = TextOf(EnvAt(env, 5), codePage);
  job.DbName = TextOf(EnvAt(env, 6), codePage);
  job.ProgramType = TextOf(EnvAt(env, 9), codePage);
  job.GenerationMode = GenerationMode(env);
  job.RunAt = RunAt(env);
  if (IsPeriodicPackage(package)) {
    try {
      const TPeriodicJob schedule(package, job.RunAt);
      // The start becomes the schedule's first run moment; when it has none, the moment from
      // element 11 or 7 stays.
      job.RunAt = schedule.RunMoment(1).value_or(job.RunAt);
      job.Note = schedule.Note();
    } catch (const EConvertError& e) {
      throw EConvertError(QStringLiteral("The periodic job is refused: %1").arg(e.Message()));
    }
    job.Periodic = true;
    job.GenerationMode = 2;  // a periodic job always runs at its own moments
  }
  job.State = kJobWaiting;
  job.Submitted = job.Updated = Now();
  return job;
}

TPeriodicJob ScheduleOf(const JobRecord& job) {
  const Variant package = DecodeVariant(job.Package);
  // The schedule is rebuilt from the environment's own moment, not from job.RunAt, which
  // JobFromPackage already replaced with the first run moment.
  return TPeriodicJob(package, RunAt(package[0]));
}

QString DateText(double date) {
  int year, month, day, hour, minute, second, msec;
  // Each part is zero-padded to a fixed width, so year 5 prints as 0005 and 7 milliseconds as 007.
  DecodeDate(date, year, month, day);
  DecodeTime(date, hour, minute, second, msec);
  return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
      .arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'))
      .arg(day, 2, 10, QLatin1Char('0')).arg(hour, 2, 10, QLatin1Char('0'))
      .arg(minute, 2, 10, QLatin1Char('0')).arg(second, 2, 10, QLatin1Char('0'))
      .arg(msec, 3, 10, QLatin1Char('0'));
}

QJsonValue VariantToJson(const Variant& value, int codePage) {
  switch (value.Type()) {
    case VarType::Empty: return QJsonObject{{QStringLiteral("empty"), true}};
    case VarType::Null: return QJsonValue(QJsonValue::Null);
    case VarType::Integer: return value.ToInt();
    // Doubles are wrapped so that a whole value such as 3.0 is not read back as the integer 3.
    case VarType::Double: return QJsonObject{{QStringLiteral("double"), value.ToDouble()}};
    case VarType::Date:
      return QJsonObject{{QStringLiteral("date"), DateText(value.ToDate())},
                         {QStringLiteral("days"), value.ToDate()}};
    case VarType::Boolean: return value.ToBool();
    case VarType::String: return NarrowToJson(value, codePage);
    case VarType::WideString: return value.ToString();
    case VarType::Array: return ArrayToJson(value, codePage);
    // Dispatch leaves the switch and is exported as a marker object only, without any of its
    // contents.
    case VarType::Dispatch: break;
  }
  return QJsonObject{{QStringLiteral("dispatch"), true}};
}

QJsonObject JobToJson(const JobRecord& job, const std::vector<RunRecord>& runs, int codePage) {
  QJsonObject json{
      {QStringLiteral("id"), job.Id},
      {QStringLiteral("state"), job.State},
      {QStringLiteral("module"), job.ModuleCode},
      {QStringLiteral("company"), job.CompanyId},
      {QStringLiteral("user"), job.UserId},
      {QStringLiteral("database"), job.DbName},
      {QStringLiteral("programType"), job.ProgramType},
      {QStringLiteral("generationMode"), job.GenerationMode},
      {QStringLiteral("runAt"), DateText(job.RunAt)},
      {QStringLiteral("computer"), job.Computer ? QJsonValue(*job.Computer) : QJsonValue()},
      {QStringLiteral("report"), job.Report},
      {QStringLiteral("outcome"), job.Outcome},
      {QStringLiteral("submitted"), DateText(job.Submitted)},
      {QStringLiteral("updated"), DateText(job.Updated)}};
  json.insert(QStringLiteral("package"), VariantToJson(DecodeVariant(job.Package), codePage));
  json.insert(QStringLiteral("packageMsgpack"),
              QString::fromLatin1(QByteArray::fromStdString(job.Package).toHex()));
  json.insert(QStringLiteral("periodic"), job.Periodic);
  json.insert(QStringLiteral("note"), job.Note);
  // nextRun is set only while the job waits: the retry moment when there is one, otherwise RunAt;
  // in other states it is null.
  json.insert(QStringLiteral("nextRun"), job.State == kJobWaiting
                                             ? QJsonValue(DateText(job.RetryAt.value_or(job.RunAt)))
                                             : QJsonValue());
  json.insert(QStringLiteral("retryAt"),
              job.RetryAt ? QJsonValue(DateText(*job.RetryAt)) : QJsonValue());
  json.insert(QStringLiteral("ended"), job.Ended ? QJsonValue(DateText(*job.Ended)) : QJsonValue());
  QJsonArray runList;
  // Each run record, one per attempt, gets its own object with its option values decoded.
  for (const RunRecord& run : runs)
    runList.append(QJsonObject{
        {QStringLiteral("run"), run.Number},
        {QStringLiteral("attempt"), run.Attempt},
        {QStringLiteral("runAt"), DateText(run.RunAt)},
        {QStringLiteral("runDate"), run.RunDate},
        {QStringLiteral("state"), run.State},
        {QStringLiteral("outcome"), run.Outcome},
        {QStringLiteral("values"), VariantToJson(DecodeVariant(run.Values), codePage)},
        {QStringLiteral("started"), DateText(run.Started)},
        {QStringLiteral("finished"), DateText(run.Finished)}});
  json.insert(QStringLiteral("runs"), runList);
  return json;
}

}  // namespace qm::appserver
