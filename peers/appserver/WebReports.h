// The web report page of the application server: "<site>/Server/ReportView.aspx" shows a
// job's report as an HTML page in the requested culture, to the user a ticket was issued for
// (WebReportTicket of the module object). The page's keys: UserID, CompanyID, DbName, Culture,
// ReportID, ExtName, MainTable, IsPageBreak, SendKey and Ticket. The same HTTP server answers
// the portal's web service (PortalService.h).
#pragma once

#include "peers/appserver/AppServerStore.h"

#include <QString>

#include <functional>
#include <memory>

namespace qm::appserver {

struct WebPage {
  int Status = 200;
  QString Html;
};

// The page for the query keys (`key` answers a key's decoded value, empty when absent).
WebPage ReportViewPage(AppServerStore& store, const QString& platformFolder,
                       const std::function<QString(const QString&)>& key, double now);

// An HTTP server of the page and the portal service on a thread of its own.
class WebReportServer {
 public:
  explicit WebReportServer(QString platformFolder);
  ~WebReportServer();  // stops
  // Binds; answers the port (the chosen one for 0). Raises EFileError.
  int Listen(const QString& host, int port);
  void Start();
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::appserver
