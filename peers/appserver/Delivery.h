// Delivery of completion notices (Notices.h), apart from the job runner: a serving server
// delivers them in a thread of its own (DeliveryWorker), "run-due" makes one attempt of each
// notice due when it has run the jobs.
//
//   message  the user's inbox on this server (read with "qmx-appserver inbox USER" and shown by
//            the host shell when it starts)
//   mail     through the mail server (SMTP): a plain-text mail in UTF-8 with the notice's
//            subject and body
//   sms      an HTTP POST to the short-message gateway with the form fields "number" (the mobile
//            number) and "text" (the body), UTF-8, application/x-www-form-urlencoded; any answer
//            of status 2xx counts as sent
//
// Settings, section [Notify] of the server configuration (CorvaneS.ini), read before each
// round of deliveries:
//   SmtpHost, SmtpPort (25)  the mail server; MailFrom  the sender's address
//   SmsGateway               the gateway's address (http:// or https://)
//   RetryDelay               seconds before a failed notice is tried again (30)
// A notice is tried at most three times; every attempt is recorded with its reason. A notice
// that cannot succeed however often it is tried (no address for the recipient, an address
// that is no mail address, a way that is not configured) fails at its first attempt.
#pragma once

#include "peers/appserver/AppServerStore.h"
#include "peers/appserver/Notices.h"
#include "peers/appserver/StoreWorker.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qm::appserver {

struct DeliverySettings {
  QString SmtpHost;
  int SmtpPort = 25;
  QString MailFrom;
  QString SmsGateway;
  int RetryDelaySeconds = 30;
};

// The settings of the server configuration; the defaults when it cannot be read.
DeliverySettings ReadDeliverySettings();

struct DeliveryOptions {
  QString PlatformFolder;
  std::function<DeliverySettings()> Settings = [] { return ReadDeliverySettings(); };
  int MaxAttempts = 3;
  int PollMs = 5000;  // longest wait before looking for due notices again
};

// How one attempt went; `Final` when trying again cannot help.
struct AttemptResult {
  bool Ok = false;
  QString Reason;
  bool Final = false;
};

// One attempt of a mail or a short message; never raises.
AttemptResult SendMail(const DeliverySettings& settings, const NoticeRecord& notice);
AttemptResult SendShortMessage(const DeliverySettings& settings, const NoticeRecord& notice);

// Makes one attempt of every notice that is due now and records it; answers how many were
// tried. Stops early, between two notices, once `stop` (when given) is set.
int DeliverDueNotices(AppServerStore& store, const DeliveryOptions& options,
                      const std::atomic<bool>* stop = nullptr);

// Delivers due notices in a thread of its own until stopped; Wake when a run made some.
class DeliveryWorker final : public StoreWorker {
 public:
  explicit DeliveryWorker(DeliveryOptions options);
  ~DeliveryWorker() override;  // lets the attempt under way finish

 private:
  void Round(AppServerStore& store, const std::atomic<bool>* stop) override;
  int WaitMs(AppServerStore& store) const override;

  DeliveryOptions options_;
};

}  // namespace qm::appserver
