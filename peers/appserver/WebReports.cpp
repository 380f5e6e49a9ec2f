/*
 * Serves the application server's web pages: the report view, the update routes and the portal's
 * SOAP service. All handlers share one AppServerStore, opened on first use and guarded by a mutex,
 * so requests reach the store one at a time. Listen must bind before Start runs the listening loop
 * on its own thread, and Stop ends that loop and joins the thread. ReportViewPage accepts a
 * request only when the ticket's owner matches UserID and the job, module and main-table name all
 * agree. Only then does it read the report and show it escaped inside a pre block.
 */
#include "peers/appserver/WebReports.h"

#include "peers/appserver/UpdateSource.h"

#include <httplib.h>

#include <QStringList>

#include <mutex>
#include <thread>

#include "peers/appserver/PortalService.h"
#include "peers/appserver/Reports.h"
#include "platform/Errors.h"

namespace qm::appserver {

namespace {

struct CultureTexts {
  const char* Lang;
  const char* Title;
  const char* Job;
  const char* Refused;
  const char* Missing;
};

// Only "en" and "zh-CHT" are matched, in any case. Anything else, including an empty culture, gets
// simplified Chinese.
CultureTexts TextsOf(const QString& culture) {
  if (culture.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
    return {"en", "Report", "Job", "This report is not yours to see.",
            "The report is not there (yet)."};
  if (culture.compare(QLatin1String("zh-CHT"), Qt::CaseInsensitive) == 0)
    return {"zh-Hant", "報表", "作業", "您無權查看此報表。", "報表尚未產生。"};
  return {"zh-Hans", "报表", "作业", "您无权查看此报表。", "报表尚未产生。"};
}

// %2 fills both the title and the heading. Only the heading is escaped here, so callers must
// escape the body.
QString Page(const CultureTexts& texts, const QString& heading, const QString& body) {
  return QStringLiteral(
             "<!DOCTYPE html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\">"
             "<title>%2</title><style>body{font-family:sans-serif;margin:16px}"
             "pre{font-family:monospace;font-size:14px;line-height:1.3}</style></head>"
             "<body><h1>%2</h1>%3</body></html>\n")
      .arg(QLatin1String(texts.Lang), heading.toHtmlEscaped(), body);
}

WebPage Refusal(int status, const CultureTexts& texts, const char* why) {
  return {status, Page(texts, QString::fromUtf8(texts.Title),
                       QStringLiteral("<p>%1</p>").arg(QString::fromUtf8(why).toHtmlEscaped()))};
}

}  // namespace

WebPage ReportViewPage(AppServerStore& store, const QString& platformFolder,
                       const std::function<QString(const QString&)>& key, double now) {
  const CultureTexts texts = TextsOf(key(QStringLiteral("Culture")));
  // The ticket's owner pair is the job id (first) and the user id (second), the user compared
  // case-insensitively.
  const auto owner = store.TicketOwner(key(QStringLiteral("Ticket")), now);
  if (!owner || owner->second.compare(key(QStringLiteral("UserID")), Qt::CaseInsensitive) != 0)
    return Refusal(403, texts, texts.Refused);
  const std::optional<JobRecord> job = store.Job(owner->first);
  const QString module = key(QStringLiteral("ReportID"));
  // The report key is the first 8 characters of the job id followed by "0001": "ABCDEFGH12" gives
  // "ABCDEFGH0001".
  const QString reportKey = owner->first.left(8) + QStringLiteral("0001");
  // MainTable must equal this concatenation exactly, unlike the case-insensitive module check.
  const QString mainTable = module + owner->first + reportKey + key(QStringLiteral("ExtName"));
  if (!job || job->ModuleCode.compare(module, Qt::CaseInsensitive) != 0 ||
      key(QStringLiteral("MainTable")) != mainTable)
    return Refusal(403, texts, texts.Refused);
  const std::optional<QString> path = FindReportFile(platformFolder, job->ModuleCode, reportKey);
  const std::optional<QString> report = path ? ReadReport(*path) : std::nullopt;
  // A missing report gives 404 only after every access check has passed.
  if (!report) return Refusal(404, texts, texts.Missing);
  const QString heading = QStringLiteral("%1 %2 %3 %4")
                              .arg(QString::fromUtf8(texts.Title), job->ModuleCode,
                                   QString::fromUtf8(texts.Job), job->Id);
  return {200, Page(texts, heading, QStringLiteral("<pre>%1</pre>").arg(report->toHtmlEscaped()))};
}

class WebReportServer::Impl {
 public:
  explicit Impl(QString folder) : folder_(std::move(folder)) {
    // Any path prefix before "/Server/ReportView.aspx" reaches the same page.
    server_.Get(R"((/.*)?/Server/ReportView\.aspx)",
                [this](const httplib::Request& request, httplib::Response& response) {
                  Serve(request, response);
                });
    AddUpdateRoutes(server_, folder_);
    server_.Post(R"((/.*)?/Portal/Service)",
                 [this](const httplib::Request& request, httplib::Response& response) {
                   ServePortal(request, response);
                 });
  }

  void ServePortal(const httplib::Request& request, httplib::Response& response) {
    PortalAnswer answer;
    try {
      std::lock_guard lock(mutex_);
      // The store is opened on the first request. If opening fails, store_ stays null and the next
      // request tries again.
      if (!store_) store_ = std::make_unique<AppServerStore>(folder_);
      answer = AnswerPortalRequest(*store_,
                                   QString::fromUtf8(request.get_header_value("SOAPAction")),
                                   QByteArray::fromStdString(request.body));
    } catch (const Exception& e) {
      answer = {500, e.Message().toUtf8(), "text/plain; charset=utf-8"};
    }
    response.status = answer.HttpStatus;
    response.set_header("Cache-Control", "no-store");
    response.set_content(answer.Body.toStdString(), answer.ContentType.toStdString());
  }

  void Serve(const httplib::Request& request, httplib::Response& response) {
    WebPage page;
    try {
      std::lock_guard lock(mutex_);
      if (!store_) store_ = std::make_unique<AppServerStore>(folder_);
      page = ReportViewPage(
          *store_, folder_,
          [&request](const QString& name) {
            return QString::fromStdString(request.get_param_value(name.toStdString()));
          },
          UtcNow());
    } catch (const Exception& e) {
      // The 500 page is only the escaped message, not a whole page.
      page = {500, e.Message().toHtmlEscaped()};
    }
    response.status = page.Status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(page.Html.toStdString(), "text/html; charset=utf-8");
  }

  httplib::Server server_;
  std::thread thread_;
  QString folder_;
  std::mutex mutex_;
  std::unique_ptr<AppServerStore> store_;  // guarded by mutex_
};

WebReportServer::WebReportServer(QString platformFolder)
    : impl_(std::make_unique<Impl>(std::move(platformFolder))) {}

WebReportServer::~WebReportServer() { Stop(); }

int WebReportServer::Listen(const QString& host, int port) {
  const std::string address = host.toStdString();
  // Port 0 takes any free port and returns it; a failed bind gives -1 and raises.
  const int bound = port == 0 ? impl_->server_.bind_to_any_port(address)
                              : (impl_->server_.bind_to_port(address, port) ? port : -1);
  if (bound <= 0)
    throw EFileError(QStringLiteral("The web report server cannot listen on %1:%2").arg(host).arg(port));
  return bound;
}

void WebReportServer::Start() {
  // listen_after_bind blocks until Stop.
  if (!impl_->thread_.joinable())
    impl_->thread_ = std::thread([this] { impl_->server_.listen_after_bind(); });
}

void WebReportServer::Stop() {
  // Ending the listening loop lets the thread finish so it can be joined.
  impl_->server_.stop();
  if (impl_->thread_.joinable()) impl_->thread_.join();
}

}  // namespace qm::appserver
