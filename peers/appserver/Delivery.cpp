/*
 * Sends due completion notices one at a time. Each claim leases one notice, and the notice goes by
 * its way to the user's inbox, to an SMTP server through libcurl, or to an HTTP form gateway. The
 * outcome is recorded with a retry time taken from the configured delay. Mail and short-message
 * attempts check settings and address before any network work, and answer a final failure for
 * anything retrying cannot mend. DeliverDueNotices loops until nothing is due or stop is set, and
 * the worker then waits until the next due notice, within a floor and the poll interval.
 */
#include "peers/appserver/Delivery.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>

#include "peers/appserver/Server.h"
#include "peers/appserver/ServerIni.h"

namespace qm::appserver {

namespace {

// Passed to ClaimDue as the lease on each claimed notice; five minutes is well above the 10-second
// connect and 30-second transfer limits that bound one attempt.
constexpr double kLeaseSeconds = 5 * 60;  // longer than any one attempt
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTimeoutSeconds = 30;
constexpr int kShortestWaitMs = 10;
// Upper bound for RetryDelay when it is read: one day in seconds.
constexpr int kMaxRetryDelaySeconds = 24 * 3600;

// A mail address that can stand in an SMTP command and a header as it is.
bool IsMailAddress(const QString& address) {
  // The local part allows only ASCII atom characters and dots; the domain allows letters, digits,
  // dots and hyphens, starting and ending with a letter or digit. No space, angle bracket, CR or
  // LF can pass, so the address goes into "<...>" and the To header unchanged.
  static const QRegularExpression form(
      QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+"
                     "@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$"));
  // Addresses longer than 254 characters are refused before the pattern is tried.
  return address.size() <= 254 && form.match(address).hasMatch();
}

void CurlReady() {
  // A function-local static, so curl_global_init runs once, on first use, with thread-safe
  // initialization even when several threads reach it together.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)ready;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, ListDeleter>;

// Answers a null handle when curl_easy_init fails, and both callers check for it. The buffer is
// cleared first so CurlFailure can tell whether curl wrote a message. Both callers declare the
// buffer before the handle, so it outlives the handle.
CurlHandle NewCurl(char* errorBuffer) {
  CurlReady();
  CurlHandle curl(curl_easy_init());
  if (!curl) return curl;
  errorBuffer[0] = '\0';
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
  // Keeps libcurl from using signals, which this code needs because it runs on a worker thread.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, kTimeoutSeconds);
  return curl;
}

// Prefers curl's detailed message from the error buffer and falls back to the generic text for the
// code while the buffer is still empty.
QString CurlFailure(CURLcode code, const char* errorBuffer) {
  const QString detail = QString::fromUtf8(errorBuffer);
  return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail;
}

// An encoded word (RFC 2047) for a header text that is not plain ASCII.
QByteArray HeaderText(const QString& text) {
  // Only printable ASCII (0x20 to 0x7E) passes as it is. Any control character, CR and LF among
  // them, or any non-ASCII character makes the whole text one base64 encoded word, so a subject
  // cannot add header lines.
  bool ascii = std::all_of(text.begin(), text.end(),
                           [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
  if (ascii) return text.toLatin1();
  return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// Called only after SendMail has checked both addresses against IsMailAddress, so toLatin1 loses
// nothing.
QByteArray MailMessage(const DeliverySettings& settings, const NoticeRecord& notice) {
  QByteArray to = notice.Address.toLatin1();
  if (!notice.RecipientName.isEmpty())
    to = HeaderText(notice.RecipientName) + " <" + to + ">";
  QByteArray body = notice.Body.toUtf8().toBase64();
  // Each inserted CRLF adds two bytes, so stepping by 78 keeps every line at 76 base64 characters.
  // For example, a 200-character body gets a break at 76 (size 202) and at 154 (size 204), giving
  // lines of 76, 76 and 48.
  for (qsizetype at = 76; at < body.size(); at += 78) body.insert(at, "\r\n");
  return "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() +
         "\r\nFrom: " + settings.MailFrom.toLatin1() + "\r\nTo: " + to +
         "\r\nSubject: " + HeaderText(notice.Subject) +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8"
         "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + body + "\r\n";
}

// The message being uploaded; Sent is the offset of the next byte libcurl will read.
struct Upload {
  QByteArray Data;
  qsizetype Sent = 0;
};

// The libcurl read callback copies at most size*count bytes from Sent on, and answering 0 ends the
// upload. For example, a 1000-byte message read with a 640-byte buffer yields 640, then 360, then
// 0.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const size_t left = static_cast<size_t>(upload->Data.size() - upload->Sent);
  const size_t n = std::min(left, size * count);
  std::copy_n(upload->Data.constData() + upload->Sent, n, buffer);
  upload->Sent += static_cast<qsizetype>(n);
  return n;
}

// A write callback that consumes the gateway's answer body; without it libcurl would write the
// body to stdout. Answering the full size tells curl the data was taken.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// Final defaults to false, so network errors and handle failures are tried again after the retry
// delay.
AttemptResult Failed(const QString& reason, bool final = false) { return {false, reason, final}; }

}  // namespace

// A missing or out-of-range value keeps the DeliverySettings default when Integer answers nothing:
// port 25 outside 1 to 65535, 30 seconds outside 0 to one day.
DeliverySettings ReadDeliverySettings() {
  DeliverySettings settings;
  const ServerIniSection notify("Notify");
  settings.SmtpHost = notify.Text("SmtpHost");
  settings.MailFrom = notify.Text("MailFrom");
  settings.SmsGateway = notify.Text("SmsGateway");
  settings.SmtpPort = notify.Integer("SmtpPort", 1, 65535).value_or(settings.SmtpPort);
  settings.RetryDelaySeconds =
      notify.Integer("RetryDelay", 0, kMaxRetryDelaySeconds).value_or(settings.RetryDelaySeconds);
  return settings;
}

// Only failures past the checks, from creating the handle or from the transfer, can be retried;
// every check before them fails finally.
AttemptResult SendMail(const DeliverySettings& settings, const NoticeRecord& notice) {
  if (settings.SmtpHost.isEmpty() || settings.MailFrom.isEmpty())
    return Failed(QStringLiteral("No mail server is configured ([Notify] SmtpHost and MailFrom "
                                 "of CorvaneS.ini)"), true);
  if (!IsMailAddress(settings.MailFrom))
    return Failed(QStringLiteral("The sender %1 is not a mail address").arg(settings.MailFrom),
                  true);
  if (notice.Address.isEmpty())
    return Failed(QStringLiteral("%1 has no mail address").arg(notice.Recipient), true);
  if (!IsMailAddress(notice.Address))
    return Failed(QStringLiteral("%1 is not a mail address").arg(notice.Address), true);
  char error[CURL_ERROR_SIZE];
  const CurlHandle curl = NewCurl(error);
  if (!curl) return Failed(QStringLiteral("The mail cannot be prepared"));
  const QByteArray url = QStringLiteral("smtp://%1:%2").arg(settings.SmtpHost)
                             .arg(settings.SmtpPort).toUtf8();
  const QByteArray from = "<" + settings.MailFrom.toLatin1() + ">";
  const QByteArray to = "<" + notice.Address.toLatin1() + ">";
  // libcurl keeps using this list during the transfer, so it must stay alive until
  // curl_easy_perform returns; it is freed when the function returns.
  CurlList recipients(curl_slist_append(nullptr, to.constData()));
  Upload upload{MailMessage(settings, notice)};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
  curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, from.constData());
  curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, &ReadUpload);
  curl_easy_setopt(curl.get(), CURLOPT_READDATA, &upload);
  // With UPLOAD set, curl sends the message produced by ReadUpload as the mail data after MAIL
  // FROM and RCPT TO.
  curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
  const CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK)
    return Failed(QStringLiteral("The mail server %1:%2: %3")
                      .arg(settings.SmtpHost).arg(settings.SmtpPort)
                      .arg(CurlFailure(code, error)));
  return {true, QString(), false};
}

AttemptResult SendShortMessage(const DeliverySettings& settings, const NoticeRecord& notice) {
  // Parsed before the emptiness check, so an empty setting still meets the final "not configured"
  // failure rather than the invalid-address one.
  const QUrl gateway(settings.SmsGateway);
  if (settings.SmsGateway.isEmpty())
    return Failed(QStringLiteral("No short-message gateway is configured ([Notify] SmsGateway "
                                 "of CorvaneS.ini)"), true);
  if (!gateway.isValid() || (gateway.scheme() != QLatin1String("http") &&
                             gateway.scheme() != QLatin1String("https")))
    return Failed(QStringLiteral("The gateway %1 is no http address").arg(settings.SmsGateway),
                  true);
  if (notice.Address.isEmpty())
    return Failed(QStringLiteral("%1 has no mobile number").arg(notice.Recipient), true);
  char error[CURL_ERROR_SIZE];
  const CurlHandle curl = NewCurl(error);
  if (!curl) return Failed(QStringLiteral("The short message cannot be prepared"));
  const QByteArray url = gateway.toEncoded();
  // Both fields are percent-encoded UTF-8, so "+49 1" becomes "%2B49%201" and an ampersand in the
  // body cannot split the form.
  const QByteArray form = "number=" + QUrl::toPercentEncoding(notice.Address) +
                          "&text=" + QUrl::toPercentEncoding(notice.Body);
  CurlList headers(curl_slist_append(
      nullptr, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8"));
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
  // Keeps the transfer to http and https, whatever the URL or a redirect would lead to.
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, form.constData());
  // POSTFIELDS is not copied by libcurl, so `form` must live until curl_easy_perform returns; the
  // explicit size spares curl a strlen.
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Discard);
  const CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK)
    return Failed(QStringLiteral("The gateway %1: %2")
                      .arg(settings.SmsGateway, CurlFailure(code, error)));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // The status is checked only after the transport succeeded. Any status outside 2xx, such as 503
  // or 400, is a failure that will be retried, not a final one.
  if (status < 200 || status > 299)
    return Failed(QStringLiteral("The gateway %1 answered %2").arg(settings.SmsGateway)
                      .arg(status));
  return {true, QString(), false};
}

namespace {

// Inbox notices go straight to DeliverToInbox and get no log line here. An unknown way fails
// finally. Every other attempt is recorded with the next try set RetryDelaySeconds after
// ClaimClock(), the clock that WaitMs compares NextDue against.
void Attempt(NoticeStore& notices, const NoticeRecord& notice, const DeliverySettings& settings,
             const DeliveryOptions& options) {
  if (notice.Way == kWayMessage) {
    notices.DeliverToInbox(notice, Now(), options.MaxAttempts);
    return;
  }
  AttemptResult result;
  if (notice.Way == kWayMail)
    result = SendMail(settings, notice);
  else if (notice.Way == kWayShortMessage)
    result = SendShortMessage(settings, notice);
  else
    result = Failed(QStringLiteral("There is no way %1").arg(notice.Way), true);
  notices.RecordAttempt(notice, result.Ok, result.Reason, result.Final, Now(),
                        ClaimClock() + settings.RetryDelaySeconds, options.MaxAttempts);
  Log(QStringLiteral("notice %1 (%2 to %3, job %4): %5")
          .arg(notice.Number)
          .arg(notice.Way, notice.Recipient, notice.JobId,
               result.Ok ? QStringLiteral("sent") : result.Reason));
}

}  // namespace

int DeliverDueNotices(AppServerStore& store, const DeliveryOptions& options,
                      const std::atomic<bool>* stop) {
  // The settings are read once per round, so a changed configuration takes effect from the next
  // round on.
  const DeliverySettings settings = options.Settings();
  NoticeStore notices(store.Database());
  int tried = 0;
  // Stop is checked only before a claim, so an attempt under way always finishes. The count
  // includes failed attempts.
  while (!(stop && *stop)) {
    const std::optional<NoticeRecord> notice = notices.ClaimDue(kLeaseSeconds);
    if (!notice) break;
    Attempt(notices, *notice, settings, options);
    ++tried;
  }
  return tried;
}

DeliveryWorker::DeliveryWorker(DeliveryOptions options)
    : StoreWorker(options.PlatformFolder, options.PollMs, QStringLiteral("notice delivery")),
      options_(std::move(options)) {}

// Stopping here, before options_ is destroyed, keeps a running Round from reading destroyed
// options.
DeliveryWorker::~DeliveryWorker() { Stop(); }

void DeliveryWorker::Round(AppServerStore& store, const std::atomic<bool>* stop) {
  DeliverDueNotices(store, options_, stop);
}

int DeliveryWorker::WaitMs(AppServerStore& store) const {
  const std::optional<double> next = NoticeStore(store.Database()).NextDue();
  if (!next) return PollMs();
  // For example, a notice due 2.5 s from now gives 2500 ms. An overdue one gives the 10 ms floor.
  // One due in a minute, with PollMs 5000, gives 5000.
  const double untilNext = (*next - ClaimClock()) * 1000.0;
  return static_cast<int>(
      std::clamp(untilNext, double{kShortestWaitMs}, static_cast<double>(PollMs())));
}

}  // namespace qm::appserver
