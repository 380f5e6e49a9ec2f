#include "peers/appserver/ModuleSession.h"

#include "peers/appserver/ReportCounterS.h"

namespace qm::appserver {

namespace {

// Creates the module object of a known server name from its library; raises EOleError.
DispatchPtr CreateModuleObject(const QString& name, const QString& folder,
                               std::unique_ptr<Library>& library) {
  QString reason;
  library = Library::Load(QString::fromLatin1(kReportCounterLibrary), &reason);
  if (!library) throw EOleError(QStringLiteral("Cannot load the module library: %1").arg(reason));
  auto factory = reinterpret_cast<FolderFactoryExport>(library->Symbol(kFolderFactory));
  if (!factory) throw EOleError(QStringLiteral("The module library has no factory"));
  // Objects and the values they made may outlive this connection's hold on the library.
  library->Pin();
  const std::u16string id = name.toStdU16String();
  const std::u16string where = folder.toStdU16String();
  Dispatch* object = factory(id.c_str(), where.c_str());
  if (!object) throw EOleError(QStringLiteral("The module library created no object"));
  return DispatchPtr(object);
}

}  // namespace

ModuleSession::~ModuleSession() {
  object_.reset();  // before the library handle goes
}

std::string ModuleSession::Handle(const rpc::Request& request) {
  if (request.Method == rpc::kOpenMethod) return Open(request.Id, request.Params);
  if (request.Method == rpc::kInvokeMethod) return Invoke(request);
  return rpc::EncodeError(request.Id, rpc::kUnknownMethod,
                          QStringLiteral("Unknown method %1").arg(request.Method));
}

std::string ModuleSession::Open(int id, const Variant& params) {
  const int count = params.CellCount();
  if (count < 1 || count > 2 || !params[0].IsText() || (count == 2 && !params[1].IsText()))
    return rpc::EncodeError(id, rpc::kRefused,
                            QStringLiteral("open takes [server name] or [server name, user]"));
  const QString name = VarToStr(params[0]);
  if (object_)
    return rpc::EncodeError(
        id, rpc::kRefused,
        QStringLiteral("%1 is already open on this connection").arg(serverName_));
  if (!IsModuleObjectName(name))
    return rpc::EncodeError(id, rpc::kRefused, QStringLiteral("Unknown server name %1").arg(name));
  try {
    object_ = CreateModuleObject(name, folder_, library_);
    if (count == 2) {
      VariantList user{params[1]};
      object_->Invoke(kBindUserMethod, InvokeKind::Method, user);
    }
  } catch (const Exception& e) {
    object_.reset();
    return rpc::EncodeError(id, rpc::kRaised, e.Message());
  }
  serverName_ = name;
  return rpc::EncodeResult(id, Variant::Null());
}

std::string ModuleSession::Invoke(const rpc::Request& request) {
  const int id = request.Id;
  if (!object_)
    return rpc::EncodeError(id, rpc::kRefused,
                            QStringLiteral("No module object is open: send open first"));
  rpc::InvokeCall call;
  try {
    call = rpc::ParseInvokeParams(request.Params);
  } catch (const EWireError& e) {
    return rpc::EncodeError(id, rpc::kRefused, e.Message());
  }
  if (call.Name.compare(kBindUserMethod, Qt::CaseInsensitive) == 0)
    return rpc::EncodeError(id, rpc::kRefused,
                            QStringLiteral("The user is named when the object is opened"));
  try {
    HandOverReceivedPackage(call, request.Frame);
    const Variant returned = object_->Invoke(call.Name, call.Kind, call.Args);
    if (jobSubmitted_ && call.Name.compare(QLatin1String("Request"), Qt::CaseInsensitive) == 0)
      jobSubmitted_();
    return rpc::EncodeResult(id, rpc::InvokeResult(returned, call.Args));
  } catch (const Exception& e) {
    return rpc::EncodeError(id, rpc::kRaised, e.Message());
  } catch (const std::exception& e) {
    return rpc::EncodeError(id, rpc::kRaised, QString::fromUtf8(e.what()));
  } catch (...) {
    return rpc::EncodeError(id, rpc::kRaised, QStringLiteral("%1 failed").arg(call.Name));
  }
}

void ModuleSession::HandOverReceivedPackage(const rpc::InvokeCall& call,
                                            std::string_view frame) {
  const bool submits = call.Kind == InvokeKind::Method &&
                       (call.Name.compare(QLatin1String("Request"), Qt::CaseInsensitive) == 0 ||
                        call.Name.compare(QLatin1String("Request1"), Qt::CaseInsensitive) == 0);
  if (!submits || frame.empty() ||
      serverName_.compare(kReportCounterProgId, Qt::CaseInsensitive) != 0)
    return;
  if (const std::optional<std::string_view> bytes = rpc::InvokeArgumentBytes(frame, 0)) {
    VariantList value{Variant::Narrow(std::string(*bytes))};
    object_->Invoke(QStringLiteral("ReceivedPackage"), InvokeKind::PropertyPut, value);
  }
}

}  // namespace qm::appserver
