/*
 * Turns a finished run into notices and keeps them in NOTICES. PlanNotices reads the recipients
 * XML from the job's package and builds the subject and body from the program name and the run
 * state. It makes one notice for each recipient and each way that recipient has switched on.
 * NoticeStore stores these notices and lets a deliverer claim a due pending notice under a lease.
 * Each attempt is written to NOTICE_ATTEMPTS, and the notice then becomes sent, failed or pending
 * again. Message notices can go into the INBOX table, and the store also lists notices, inbox
 * messages and unread texts for a user.
 */
#include "peers/appserver/Notices.h"

#include <QJsonObject>
#include <QRegularExpression>

#include "environment/schedule/PeriodSchedule.h"
#include "peers/appserver/JobPackage.h"
#include "platform/VariantWire.h"
#include "platform/XmlDocument.h"

namespace qm::appserver {

namespace {

// The position inside the package's first element where the recipients list sits;
// RecipientsElement answers Empty when the position is outside that element's bounds.
constexpr int kRecipientsElement = 12;

[[noreturn]] void BadList(const QString& why) {
  throw EConvertError(QStringLiteral("The recipients list is not readable: %1").arg(why));
}

// Narrow text that starts with an XML declaration is loaded as bytes so the parser follows the
// declared encoding. Other narrow text is first converted from `codePage`, and wide text goes in
// as it is. The result is false when parsing fails.
bool LoadList(XmlDocument& document, const Variant& element, int codePage) {
  if (element.Type() == VarType::String) {
    const std::string& bytes = element.NarrowBytes();
    // A text without a declaration is in the package's own code page.
    if (!QByteArray::fromStdString(bytes).trimmed().startsWith("<?xml"))
      return document.LoadText(TextOf(element, codePage));
    return document.LoadBytes(QByteArray::fromStdString(bytes));
  }
  return document.LoadText(element.ToString());
}

Recipient RecipientOf(const XmlNode& node) {
  const auto attr = [&node](const char* name) {
    return node.Attribute(QLatin1String(name)).Text().trimmed();
  };
  // The order follows Recipient's fields as PlanNotices uses them: Id, Name, Mobile, Mail, Type,
  // Msg. Each value is trimmed.
  return {attr("ID"), attr("Name"), attr("Mob"), attr("Mail"), attr("Type"), attr("Msg")};
}

QString ProgramName(SqlDatabase& db, const QString& moduleCode) {
  SqlStatement select = db.Prepare("SELECT MB002 FROM ADMMB WHERE MB001=?");
  select.Bind(1, moduleCode);
  // With no row the name is empty, and NoticeTexts then uses its shorter form, without a program
  // name.
  return select.Step() ? select.Text(0).trimmed() : QString();
}

// The user table's mobile number and mail address of a system user.
std::pair<QString, QString> UserContacts(SqlDatabase& db, const QString& userId) {
  SqlStatement select = db.Prepare("SELECT MA003, MA004 FROM QMXMA WHERE MA001=?");
  select.Bind(1, userId);
  // With no row both values are empty, so PlanNotices keeps whatever addresses the recipient
  // already had.
  if (!select.Step()) return {};
  return {select.Text(0).trimmed(), select.Text(1).trimmed()};
}

// What every notice of a run says: the subject and the body.
std::pair<QString, QString> NoticeTexts(SqlDatabase& db, const JobRecord& job,
                                        const RunRecord& run) {
  const QString program = ProgramName(db, job.ModuleCode);
  // The job id and module code are always named, the program name only when it is known; a
  // periodic job also gets its run number.
  QString what = program.isEmpty()
                     ? QStringLiteral("作业 %1（%2）").arg(job.Id, job.ModuleCode)
                     : QStringLiteral("作业 %1（%2 %3）").arg(job.Id, job.ModuleCode, program);
  if (job.Periodic) what += QStringLiteral("第 %1 次执行").arg(run.Number);
  const QString moment = MomentText(run.Finished);
  if (run.State == kJobDone)
    return {QStringLiteral("作业 %1 已完成").arg(job.Id),
            QStringLiteral("%1已于 %2 完成。").arg(what, moment)};
  // A failed run with no outcome text still gets a reason, a fixed placeholder.
  const QString reason = run.Outcome.isEmpty() ? QStringLiteral("原因不明") : run.Outcome;
  return {QStringLiteral("作业 %1 执行失败").arg(job.Id),
          QStringLiteral("%1于 %2 执行失败，原因：%3").arg(what, moment, reason)};
}

Variant RecipientsElement(const JobRecord& job) {
  const Variant package = DecodeVariant(job.Package);
  // A package that is not a one-dimensional, non-empty list, or whose first cell is not a list,
  // has no recipients.
  if (package.DimCount() != 1 || package.CellCount() < 1) return Variant();
  const Variant& env = package.Cell(0);
  if (env.DimCount() != 1) return Variant();
  const ArrayBound b = env.Bound(1);
  return kRecipientsElement >= b.Low && kRecipientsElement <= b.High ? env[kRecipientsElement]
                                                                      : Variant();
}

// ReadNotice reads the columns by position, so this list and ReadNotice must change together.
constexpr char kNoticeColumns[] =
    "SELECT NOTICE_NO, JOB_NO, RUN_NO, WAY, RECIPIENT, RECIPIENT_NAME, ADDRESS, SUBJECT, BODY, "
    "STATE, ATTEMPTS, NEXT_AT, REASON FROM NOTICES ";

NoticeRecord ReadNotice(const SqlStatement& row) {
  NoticeRecord notice;
  notice.Number = row.Int(0);
  // JOB_NO is stored as a number: JobIdText turns it back into the id's text, and JobNumber does
  // the opposite on writes.
  notice.JobId = JobIdText(row.Int(1));
  notice.Run = static_cast<int>(row.Int(2));
  notice.Way = row.Text(3);
  notice.Recipient = row.Text(4);
  notice.RecipientName = row.Text(5);
  notice.Address = row.Text(6);
  notice.Subject = row.Text(7);
  notice.Body = row.Text(8);
  notice.State = row.Text(9);
  notice.Attempts = static_cast<int>(row.Int(10));
  notice.NextAt = row.Double(11);
  notice.Reason = row.Text(12);
  return notice;
}

QJsonObject AttemptToJson(const NoticeAttempt& attempt) {
  return {{QStringLiteral("attempt"), attempt.Number},
          {QStringLiteral("at"), DateText(attempt.At)},
          {QStringLiteral("state"), attempt.Ok ? kNoticeSent : kNoticeFailed},
          {QStringLiteral("reason"), attempt.Reason}};
}

}  // namespace

// Each notice carries its attempts nested inside it. The notice number, job, subject, body and
// NEXT_AT are left out of the JSON.
QJsonArray NoticesToJson(const std::vector<NoticeRecord>& notices) {
  QJsonArray list;
  for (const NoticeRecord& notice : notices) {
    QJsonArray attempts;
    for (const NoticeAttempt& attempt : notice.AttemptList) attempts.append(AttemptToJson(attempt));
    list.append(QJsonObject{{QStringLiteral("run"), notice.Run},
                            {QStringLiteral("way"), notice.Way},
                            {QStringLiteral("recipient"), notice.Recipient},
                            {QStringLiteral("name"), notice.RecipientName},
                            {QStringLiteral("address"), notice.Address},
                            {QStringLiteral("state"), notice.State},
                            {QStringLiteral("reason"), notice.Reason},
                            {QStringLiteral("attempts"), attempts}});
  }
  return list;
}

std::vector<Recipient> ReadRecipients(const Variant& element, int codePage) {
  if (!element.IsText()) return {};
  const QString text = TextOf(element, codePage).trimmed();
  // A non-text element, an empty text or "N" means there are no recipients, and nothing is raised.
  if (text.isEmpty() || text == QLatin1String("N")) return {};
  XmlDocument document;
  // A list that cannot be parsed raises EConvertError with the parser's reason.
  if (!LoadList(document, element, codePage)) BadList(document.ErrorReason());
  static const QRegularExpression recipientName(QStringLiteral("^R\\d+$"));
  std::vector<Recipient> recipients;
  // Every recipient element counts, also after a gap in the numbers.
  for (const XmlNode& node : document.DocumentElement().ChildElements()) {
    // Only children named R followed by digits count, such as R1, R2 or R10; others are skipped,
    // and so is any recipient without an ID.
    if (!recipientName.match(node.Name()).hasMatch()) continue;
    Recipient recipient = RecipientOf(node);
    if (!recipient.Id.isEmpty()) recipients.push_back(std::move(recipient));
  }
  return recipients;
}

std::vector<NoticeRecord> PlanNotices(SqlDatabase& db, const JobRecord& job, const RunRecord& run,
                                      double now) {
  const std::vector<Recipient> recipients =
      ReadRecipients(RecipientsElement(job), ServerCodePage());
  // With no recipients the database is not queried at all.
  if (recipients.empty()) return {};
  const auto [subject, body] = NoticeTexts(db, job, run);
  std::vector<NoticeRecord> notices;
  for (const Recipient& recipient : recipients) {
    QString mobile = recipient.Mobile, mail = recipient.Mail;
    // A recipient whose Type is not "5" and who lacks a mobile number or mail address gets the
    // missing one from the user table; an address it already has is kept.
    if (recipient.Type != QLatin1String("5") && (mobile.isEmpty() || mail.isEmpty())) {
      const auto [userMobile, userMail] = UserContacts(db, recipient.Id);
      if (mobile.isEmpty()) mobile = userMobile;
      if (mail.isEmpty()) mail = userMail;
    }
    const QString ways[] = {kWayMessage, kWayShortMessage, kWayMail};
    const QString addresses[] = {recipient.Id, mobile, mail};
    for (int i = 0; i < 3; ++i) {
      // Each position of Msg switches on one way, in the order of `ways`. For example, "YNY" makes
      // a message to the recipient's ID and a mail to the mail address, but no short message. "Y"
      // alone makes only the message, because a position past the end gives empty text.
      if (recipient.Msg.mid(i, 1) != QLatin1String("Y")) continue;
      NoticeRecord notice;
      notice.JobId = job.Id;
      notice.Run = run.Number;
      notice.Way = ways[i];
      notice.Recipient = recipient.Id;
      notice.RecipientName = recipient.Name;
      notice.Address = addresses[i];
      notice.Subject = subject;
      notice.Body = body;
      // NEXT_AT is set from the claim clock, so the notice is due at once; Created uses the
      // caller's clock.
      notice.NextAt = ClaimClock();
      notice.Created = now;
      notices.push_back(std::move(notice));
    }
  }
  return notices;
}

void NoticeStore::Insert(const std::vector<NoticeRecord>& notices) {
  SqlStatement insert = db_.Prepare(
      "INSERT INTO NOTICES(JOB_NO, RUN_NO, WAY, RECIPIENT, RECIPIENT_NAME, ADDRESS, SUBJECT, "
      "BODY, STATE, ATTEMPTS, NEXT_AT, REASON, CREATED, UPDATED) "
      "VALUES (?,?,?,?,?,?,?,?,?,0,?,'',?,?)");
  for (const NoticeRecord& n : notices) {
    // One prepared statement serves every row, and Reset clears it for the next one. ATTEMPTS
    // starts at 0, REASON empty, and CREATED and UPDATED both get Created.
    insert.Bind(1, JobNumber(n.JobId)).Bind(2, std::int64_t{n.Run}).Bind(3, n.Way);
    insert.Bind(4, n.Recipient).Bind(5, n.RecipientName).Bind(6, n.Address);
    insert.Bind(7, n.Subject).Bind(8, n.Body).Bind(9, n.State).BindDouble(10, n.NextAt);
    insert.BindDouble(11, n.Created).BindDouble(12, n.Created);
    insert.Run();
    insert.Reset();
  }
}

std::optional<NoticeRecord> NoticeStore::ClaimDue(double leaseSeconds) {
  // Claims, like those on running jobs, run on the servers' common clock in UTC.
  const double clock = ClaimClock();
  // The select under a row lock and the lease update share one transaction, so two servers cannot
  // claim the same notice.
  SqlTransaction transaction(db_);
  SqlStatement select = db_.Prepare(
      (std::string(kNoticeColumns) +
       "WHERE STATE=? AND NEXT_AT<=? ORDER BY NEXT_AT, NOTICE_NO LIMIT 1" + db_.LockRows(true))
          .c_str());
  select.Bind(1, kNoticePending).BindDouble(2, clock);
  // When nothing is due, the transaction ends without a commit and nothing changes.
  if (!select.Step()) return std::nullopt;
  NoticeRecord notice = ReadNotice(select);
  SqlStatement lease = db_.Prepare("UPDATE NOTICES SET NEXT_AT=? WHERE NOTICE_NO=?");
  // The notice stays pending, but NEXT_AT moves on by the lease, so it is skipped until then.
  // Claimed at clock 1000 with lease 60, it becomes due again at 1060 unless an attempt is
  // recorded first.
  lease.BindDouble(1, clock + leaseSeconds).Bind(2, notice.Number);
  lease.Run();
  transaction.Commit();
  return notice;
}

std::optional<double> NoticeStore::NextDue() {
  // Leased notices count too, so the earliest time can be a lease's end.
  SqlStatement select = db_.Prepare("SELECT MIN(NEXT_AT) FROM NOTICES WHERE STATE=?");
  select.Bind(1, kNoticePending);
  if (!select.Step() || select.IsNull(0)) return std::nullopt;
  return select.Double(0);
}

// Runs inside the caller's transaction, and the attempt number comes from the stored ATTEMPTS, not
// from the copy in `notice`.
void NoticeStore::RecordAttemptLocked(const NoticeRecord& notice, bool ok, const QString& reason,
                                      bool final, double now, double retryAt, int maxAttempts) {
  SqlStatement count = db_.Prepare("SELECT ATTEMPTS FROM NOTICES WHERE NOTICE_NO=?");
  count.Bind(1, notice.Number);
  if (!count.Step()) throw ESqlError(QStringLiteral("There is no notice %1").arg(notice.Number));
  const std::int64_t attempt = count.Int(0) + 1;
  SqlStatement insert = db_.Prepare(
      "INSERT INTO NOTICE_ATTEMPTS(NOTICE_NO, ATTEMPT_NO, AT, OK, REASON) VALUES (?,?,?,?,?)");
  insert.Bind(1, notice.Number).Bind(2, attempt).BindDouble(3, now);
  insert.Bind(4, std::int64_t{ok ? 1 : 0}).Bind(5, ok ? QString() : reason);
  insert.Run();
  // Success gives sent. A failure gives failed when it is final or the attempts have run out, else
  // pending. For example, stored ATTEMPTS 2 and maxAttempts 3 give attempt 3, and 3 ≥ 3 means
  // failed.
  const QString state = ok ? kNoticeSent
                        : (final || attempt >= maxAttempts) ? kNoticeFailed
                                                             : kNoticePending;
  SqlStatement update = db_.Prepare(
      "UPDATE NOTICES SET STATE=?, ATTEMPTS=?, NEXT_AT=?, REASON=?, UPDATED=? WHERE NOTICE_NO=?");
  // Only a pending notice waits until retryAt; a finished one keeps its finishing time in NEXT_AT.
  update.Bind(1, state).Bind(2, attempt).BindDouble(3, state == kNoticePending ? retryAt : now);
  update.Bind(4, ok ? QString() : reason).BindDouble(5, now).Bind(6, notice.Number);
  update.Run();
}

void NoticeStore::RecordAttempt(const NoticeRecord& notice, bool ok, const QString& reason,
                                bool final, double now, double retryAt, int maxAttempts) {
  SqlTransaction transaction(db_);
  RecordAttemptLocked(notice, ok, reason, final, now, retryAt, maxAttempts);
  transaction.Commit();
}

void NoticeStore::DeliverToInbox(const NoticeRecord& notice, double now, int maxAttempts) {
  SqlTransaction transaction(db_);
  // A row that conflicts is skipped, and the attempt is still recorded as sent in the same
  // transaction.
  SqlStatement insert = db_.Prepare(
      "INSERT INTO INBOX(USER_ID, BODY, JOB_NO, NOTICE_NO, CREATED) VALUES (?,?,?,?,?) "
      "ON CONFLICT DO NOTHING");
  insert.Bind(1, notice.Address).Bind(2, notice.Body).Bind(3, JobNumber(notice.JobId));
  insert.Bind(4, notice.Number).BindDouble(5, now);
  insert.Run();
  RecordAttemptLocked(notice, true, QString(), false, now, now, maxAttempts);
  transaction.Commit();
}

std::vector<NoticeRecord> NoticeStore::Notices(const QString& jobId) {
  SqlStatement select = db_.Prepare(
      (std::string(kNoticeColumns) + "WHERE JOB_NO=? ORDER BY NOTICE_NO").c_str());
  select.Bind(1, JobNumber(jobId));
  std::vector<NoticeRecord> notices;
  while (select.Step()) notices.push_back(ReadNotice(select));
  // The attempts query is prepared once and bound again for each notice, with Reset between
  // notices.
  SqlStatement attempts = db_.Prepare(
      "SELECT ATTEMPT_NO, AT, OK, REASON FROM NOTICE_ATTEMPTS WHERE NOTICE_NO=? "
      "ORDER BY ATTEMPT_NO");
  for (NoticeRecord& notice : notices) {
    attempts.Bind(1, notice.Number);
    while (attempts.Step())
      notice.AttemptList.push_back({static_cast<int>(attempts.Int(0)), attempts.Double(1),
                                    attempts.Int(2) != 0, attempts.Text(3)});
    attempts.Reset();
  }
  return notices;
}

std::vector<NoticeStore::InboxMessage> NoticeStore::Inbox(const QString& userId) {
  SqlStatement select = db_.Prepare(
      "SELECT CREATED, READ_AT, BODY FROM INBOX WHERE USER_ID=? ORDER BY MESSAGE_NO");
  select.Bind(1, userId);
  std::vector<InboxMessage> messages;
  while (select.Step()) {
    InboxMessage message{select.Double(0), std::nullopt, select.Text(2)};
    // A NULL READ_AT leaves Read empty, meaning the message is unread.
    if (!select.IsNull(1)) message.Read = select.Double(1);
    messages.push_back(std::move(message));
  }
  return messages;
}

QStringList NoticeStore::TakeUnread(const QString& userId, double now) {
  // Reading and marking share one transaction, so a second call right after this one returns an
  // empty list.
  SqlTransaction transaction(db_);
  SqlStatement select = db_.Prepare(
      "SELECT BODY FROM INBOX WHERE USER_ID=? AND READ_AT IS NULL ORDER BY MESSAGE_NO");
  select.Bind(1, userId);
  QStringList texts;
  while (select.Step()) texts << select.Text(0);
  SqlStatement mark =
      db_.Prepare("UPDATE INBOX SET READ_AT=? WHERE USER_ID=? AND READ_AT IS NULL");
  mark.BindDouble(1, now).Bind(2, userId);
  mark.Run();
  transaction.Commit();
  return texts;
}

}  // namespace qm::appserver
