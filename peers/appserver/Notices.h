// Completion notices: who is told that a job ended, how, and whether it reached them.
//
// A job's package may carry a recipients list as environment element 12: an XML document
// whose root holds one element per recipient with the attributes ID, Name, Mob, Mail, Type
// ("1" a user of the system, "5" a portal user) and Msg, three "Y"/"N" flags for a system
// message, a short message and a mail. "N", an empty text or anything that is not a text (the
// earlier generation's alarm number) names nobody.
//
// When a run of such a job ends, each recipient gets one notice per way its flags ask for.
// The notices are stored with the run (NoticeStore::Insert in the same transaction) and
// delivered apart from the job runner (Delivery.h): a system message goes into the user's
// inbox on this server, a short message to the short-message gateway, a mail through the mail
// server. The mobile number and the mail address are the recipient's Mob and Mail, else, for a
// recipient that is not a portal user, the user table's (QMXMA).
//
// Tables (created with the schema, AppServerSchema.cpp):
//   NOTICES   NOTICE_NO (key), JOB_NO, RUN_NO, WAY ("message", "sms", "mail"), RECIPIENT (the
//             recipient's ID), RECIPIENT_NAME, ADDRESS (user, mobile number or mail address;
//             empty when none is known), SUBJECT, BODY, STATE ("pending", "sent", "failed"),
//             ATTEMPTS, NEXT_AT (while pending: when it is due, or when the claim of the server
//             trying it ends, in seconds since 1970 UTC (ClaimClock), so that servers in other
//             time zones agree on it), REASON (why the last attempt failed), CREATED, UPDATED
//   NOTICE_ATTEMPTS  NOTICE_NO, ATTEMPT_NO (from 1), AT, OK (1 or 0), REASON
//   INBOX     MESSAGE_NO (key), USER_ID, BODY, JOB_NO, NOTICE_NO (a notice leaves at most one
//             message), CREATED, READ_AT (NULL while unread)
#pragma once

#include "peers/appserver/AppServerStore.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::appserver {

// One recipient as the list names it.
struct Recipient {
  QString Id, Name, Mobile, Mail, Type, Msg;
};

// The recipients of a job's environment element 12 (narrow text in `codePage`, or wide text);
// none for "N", an empty text or a value that is not a text. Raises EConvertError with the
// reason when the text is not a recipients document.
std::vector<Recipient> ReadRecipients(const Variant& element, int codePage);

// Notice ways and states.
inline const QString kWayMessage = QStringLiteral("message");
inline const QString kWayShortMessage = QStringLiteral("sms");
inline const QString kWayMail = QStringLiteral("mail");
inline const QString kNoticePending = QStringLiteral("pending");
inline const QString kNoticeSent = QStringLiteral("sent");
inline const QString kNoticeFailed = QStringLiteral("failed");

struct NoticeAttempt {
  int Number = 0;
  double At = 0;
  bool Ok = false;
  QString Reason;
};

struct NoticeRecord {
  std::int64_t Number = 0;
  QString JobId;
  int Run = 0;
  QString Way, Recipient, RecipientName, Address, Subject, Body;
  QString State = kNoticePending;
  int Attempts = 0;
  double NextAt = 0;   // ClaimClock seconds
  double Created = 0;  // automation date; stored by NoticeStore::Insert, not read back
  QString Reason;
  std::vector<NoticeAttempt> AttemptList;  // filled by NoticeStore::Notices
};

// The notices a finished run of a job makes at `now`, due at once; none when the package names
// no recipients. The subject and body say, in Chinese, the job, its program, how the run ended
// (its reason when it failed) and when. Raises EConvertError for an unreadable recipients list.
std::vector<NoticeRecord> PlanNotices(SqlDatabase& db, const JobRecord& job, const RunRecord& run,
                                      double now);

// The notices of a job for its JSON export: way, recipient, name, address, run, state,
// attempts, reason and each attempt with its moment and reason.
QJsonArray NoticesToJson(const std::vector<NoticeRecord>& notices);

// The notices, attempts and inbox of a database. Statements bind their values.
class NoticeStore {
 public:
  explicit NoticeStore(SqlDatabase& db) : db_(db) {}

  // Stores new notices; the caller holds the transaction.
  void Insert(const std::vector<NoticeRecord>& notices);
  // The next pending notice due by ClaimClock; it is not due again for `leaseSeconds`, so
  // that another deliverer leaves it alone while this one tries it.
  std::optional<NoticeRecord> ClaimDue(double leaseSeconds);
  // When the next pending notice is due (ClaimClock); none when nothing is pending.
  std::optional<double> NextDue();
  // Records an attempt at `now` (an automation date). A successful one sends the notice; a
  // failed one fails it when it was the last allowed or `final` (retrying cannot help), else
  // it is due again at `retryAt` (ClaimClock).
  void RecordAttempt(const NoticeRecord& notice, bool ok, const QString& reason, bool final,
                     double now, double retryAt, int maxAttempts);
  // Puts a system message into its user's inbox (once per notice) and records the attempt.
  void DeliverToInbox(const NoticeRecord& notice, double now, int maxAttempts);
  // The notices of a job with their attempts, in order.
  std::vector<NoticeRecord> Notices(const QString& jobId);

  // A message of an inbox.
  struct InboxMessage {
    double Created = 0;
    std::optional<double> Read;
    QString Body;
  };
  // The messages of a user, read or not, oldest first.
  std::vector<InboxMessage> Inbox(const QString& userId);
  // The unread messages of a user, oldest first; they are read from now on.
  QStringList TakeUnread(const QString& userId, double now);

 private:
  void RecordAttemptLocked(const NoticeRecord& notice, bool ok, const QString& reason,
                           bool final, double now, double retryAt, int maxAttempts);
  SqlDatabase& db_;
};

}  // namespace qm::appserver
