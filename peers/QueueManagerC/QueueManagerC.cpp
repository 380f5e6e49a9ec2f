/*
 * Runs the report queue automation object. The constructor settles how the application server is
 * reached and how long to wait, then registers OpenReport and TimeoutMs. OpenReport asks that
 * server's GetReport repeatedly, pausing in a nested event loop between calls, until the answer is
 * ready, refused or late. A ready report opens in a ReportViewer.
 */
#include "peers/QueueManagerC/QueueManagerC.h"

#include "environment/CorvaneINI.h"
#include "environment/LibStrs.h"
#include "peers/QueueManagerC/ReportViewer.h"
#include "platform/RemoteChannel.h"
#include "platform/System.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace qm::queuemanager {

namespace {

constexpr char kReportCounter[] = "ReportCounterS.dmReportCounter";

// The application server of the client configuration: in-process on this computer, else by
// socket. The connection lives as long as the answer.
Variant ConfiguredServer() {
  const TCorvaneIniC config;
  const Variant& servers = config.ServerAddresses;
  // The address list must be two-dimensional: row 0 holds the address and row 1 the port, both
  // read from the column at the lower bound of dimension 2.
  if (servers.DimCount() != 2) throw EOleException(QStringLiteral("No application server is configured"));
  const QString address = VarToStr(servers.At(0, servers.Bound(2).Low));
  const int port = servers.At(1, servers.Bound(2).Low).ToInt();
  if (IsLocalHostAddress(address))
    return Variant(CreateOleObject(QString::fromLatin1(kReportCounter)));
  auto connection = std::make_shared<RemoteConnection>();
  connection->SetAddress(address);
  connection->SetPort(port);
  connection->SetServerName(QString::fromLatin1(kReportCounter));
  connection->Open();
  // The module object keeps its connection alive.
  const DispatchPtr object = connection->AppServer();
  // The returned pointer's deleter does nothing but hold copies of connection and object, so both
  // stay alive as long as that deleter does.
  return Variant(DispatchPtr(object.get(), [connection, object](Dispatch*) {}));
}

}  // namespace

QueueManager::QueueManager(std::function<Variant()> server) : server_(std::move(server)) {
  if (!server_) server_ = ConfiguredServer;
  bool ok = false;
  const int configured = qEnvironmentVariableIntValue("QMX_REPORT_TIMEOUT_MS", &ok);
  // The environment value wins only when it parses and is positive; "0", "-5" or "abc" keep the
  // default of 60000.
  if (ok && configured > 0) TimeoutMs = configured;
  AddMethod(QStringLiteral("OpenReport"), [this](VariantList& args) -> Variant {
    if (args.empty()) throw EOleException(QStringLiteral("Expected OpenReport(request)"));
    return OpenReport(args[0]);
  });
  AddProperty(QStringLiteral("TimeoutMs"), [this](VariantList&) { return Variant(TimeoutMs); },
              [this](const Variant& value, VariantList&) { TimeoutMs = value.ToInt(); });
}

int QueueManager::OpenReport(const Variant& request) {
  const Variant job = request.Cell(0);
  const QString jobId = VarToStr(job.Cell(0)), key = VarToStr(job.Cell(1));
  const QString user = VarToStr(job.Cell(2));
  // Without a third cell the report is shown; with one, that cell's boolean decides.
  const bool show = request.CellCount() < 3 || request.Cell(2).ToBool();
  // The server is fetched once per call, and every poll of this call reuses it.
  const Variant server = server_();
  const QDeadlineTimer deadline(TimeoutMs);
  for (;;) {
    const Variant answer = OleCall(server, QStringLiteral("GetReport"), {jobId, key, user});
    const QString state = VarToStr(answer.Cell(0));
    if (state == QLatin1String("ready")) {
      if (show) {
        // The viewer has no parent and deletes itself when closed, so nothing here keeps a pointer
        // to it.
        auto* viewer = new ReportViewer(QStringLiteral("%1 %2").arg(jobId, key),
                                        VarToStr(answer.Cell(1)));
        viewer->show();
      }
      return 0;
    }
    // Any state other than "ready" and "waiting", an empty one included, is answered with 1.
    if (state != QLatin1String("waiting")) return 1;
    // The deadline is checked only after a "waiting" answer, so GetReport is always asked at least
    // once.
    if (deadline.hasExpired()) return 2;
    // Waits while the caller's windows keep painting and the running window keeps turning.
    QEventLoop pause;
    // Each pause lasts PollMs but not past the deadline: with PollMs 200 and 50 ms left, the pause
    // is 50 ms.
    QTimer::singleShot(std::min<qint64>(PollMs, deadline.remainingTime()), &pause,
                       &QEventLoop::quit);
    pause.exec();
  }
}

}  // namespace qm::queuemanager

// The factory named in the registry.
extern "C" __attribute__((visibility("default"))) qm::Dispatch* CreateQueueManagerC(
    const char16_t* progId) {
  // Only a matching prog id, compared without regard to case, gives an object; a null or different
  // id gives null.
  if (!progId || QString::fromUtf16(progId).compare(qm::queuemanager::kProgId,
                                                     Qt::CaseInsensitive) != 0)
    return nullptr;
  return new qm::queuemanager::QueueManager();
}
