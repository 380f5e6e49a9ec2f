/*
 * Serves one client connection. Handle sends each request to Login, Open or Invoke by its method
 * name, and each of them answers with an encoded result or error instead of raising. Login checks
 * the user's password against the store, which is acquired at its first use, and returns a ticket.
 * Open works out the caller from the ticket, or from the named user in trusted local mode, then
 * loads the module library, creates the one module object of the connection and binds the user to
 * it. Invoke passes later calls to that object, so "open" has to come before any "invoke".
 */
#include "peers/appserver/ModuleSession.h"

#include "peers/appserver/AppServerStore.h"
#include "peers/appserver/JobPackage.h"
#include "peers/appserver/ReportCounterS.h"
#include "peers/appserver/Server.h"
#include "peers/appserver/Sessions.h"

namespace qm::appserver {

namespace {

// Creates the module object of a known server name from its library; raises EOleError.
DispatchPtr CreateModuleObject(const QString& name, const QString& folder,
                               std::unique_ptr<Library>& library) {
  QString reason;
  // Whatever server name is asked for, the same library is loaded; the name only chooses which
  // object the factory makes.
  library = Library::Load(QString::fromLatin1(kReportCounterLibrary), &reason);
  if (!library) throw EOleError(QStringLiteral("Cannot load the module library: %1").arg(reason));
  auto factory = reinterpret_cast<FolderFactoryExport>(library->Symbol(kFolderFactory));
  if (!factory) throw EOleError(QStringLiteral("The module library has no factory"));
  // Objects and the values they made may outlive this connection's hold on the library.
  library->Pin();
  // The factory takes UTF-16 C strings, and these locals keep the buffers alive while it runs.
  const std::u16string id = name.toStdU16String();
  const std::u16string where = folder.toStdU16String();
  Dispatch* object = factory(id.c_str(), where.c_str());
  // When this raises, the library is still loaded and pinned, and `library` holds it for the
  // caller.
  if (!object) throw EOleError(QStringLiteral("The module library created no object"));
  return DispatchPtr(object);
}

// A password as sent: the bytes of narrow text, UTF-8 of wide text.
QByteArray PasswordBytes(const Variant& value) {
  // Narrow text keeps its bytes as they came, so the check sees exactly what the client sent; any
  // other variant becomes text and then UTF-8.
  if (value.Type() == VarType::String) return QByteArray::fromStdString(value.NarrowBytes());
  return VarToStr(value).toUtf8();
}

// True only when the cell count is between `from` and `to` and every cell is text; for example, a
// login with two cells fails, because `from` is 3.
bool TextsOnly(const Variant& params, int from, int to) {
  const int count = params.CellCount();
  if (count < from || count > to) return false;
  for (int i = 0; i < count; ++i)
    if (!params[i].IsText()) return false;
  return true;
}

}  // namespace

ModuleSession::ModuleSession(QString platformFolder, std::function<void()> jobSubmitted,
                             SessionPolicy policy)
    : folder_(std::move(platformFolder)),
      jobSubmitted_(std::move(jobSubmitted)),
      policy_(policy) {}

ModuleSession::~ModuleSession() {
  object_.reset();  // before the library handle goes
  AppServerStore::Release(std::move(store_));  // open for the next connection
}

AppServerStore& ModuleSession::Store() {
  // The store is opened only when something needs it: a login, or an open that carries a ticket. A
  // trusted open without a ticket never opens it.
  if (!store_) store_ = AppServerStore::Acquire(folder_);
  return *store_;
}

std::string ModuleSession::Handle(const rpc::Request& request) {
  if (request.Method == rpc::kLoginMethod) return Login(request.Id, request.Params);
  if (request.Method == rpc::kOpenMethod) return Open(request.Id, request.Params);
  if (request.Method == rpc::kInvokeMethod) return Invoke(request);
  return rpc::EncodeError(request.Id, rpc::kUnknownMethod,
                          QStringLiteral("Unknown method %1").arg(request.Method));
}

std::string ModuleSession::Login(int id, const Variant& params) {
  // Anything other than exactly three text cells is refused before the database is touched.
  if (!TextsOnly(params, 3, 3))
    return rpc::EncodeError(id, rpc::kRefused,
                            QStringLiteral("login takes [user, company, password]"));
  const QString user = TextOf(params[0], kServerCodePage).trimmed();
  try {
    // Sessions end by the group's common clock; the client is told when by this server's.
    const double utcNow = UtcNow();
    const IssuedTicket issued =
        Accounts(Store().Database())
            .Login(user, TextOf(params[1], kServerCodePage), PasswordBytes(params[2]), utcNow,
                   policy_.LifetimeDays);
    Log(QStringLiteral("%1 of %2 logged in").arg(issued.User, issued.Company));
    // Moves the expiry from the UTC clock to this server's clock. For example, utcNow 100.0,
    // Expires 100.5 and Now 100.3 give 100.8.
    const double expires = Now() + (issued.Expires - utcNow);
    return rpc::EncodeResult(id, VarArrayOf({Variant(issued.Ticket), Variant(issued.User),
                                             Variant(issued.Company), Variant::FromDate(expires)}));
  } catch (const EAuthRefused& e) {
    Log(QStringLiteral("login of %1 refused: %2").arg(user, e.Message()));
    return rpc::EncodeError(id, rpc::kRefused, e.Message());
  } catch (const Exception& e) {
    return rpc::EncodeError(id, rpc::kRaised, e.Message());
  }
}

std::pair<QString, QString> ModuleSession::Caller(const Variant& params) {
  // The user is cell 1 and the ticket cell 2; a missing cell gives an empty string, so [server
  // name] alone has no user and no ticket.
  const QString named =
      params.CellCount() > 1 ? TextOf(params[1], kServerCodePage).trimmed() : QString();
  const QString ticket = params.CellCount() > 2 ? VarToStr(params[2]).trimmed() : QString();
  if (ticket.isEmpty()) {
    // The trusted local mode returns no company, and with an empty name Open binds nobody.
    if (policy_.TrustedLocal) return {named, QString()};
    throw EOleException(QStringLiteral("open needs a session ticket: log in first"));
  }
  const std::optional<SessionOwner> owner =
      Accounts(Store().Database()).Session(ticket, UtcNow());
  if (!owner)
    throw EOleException(QStringLiteral(
        "The session ticket is not valid (unknown, expired or its user disabled): log in "
        "again"));
  // The names are compared without case, and the ticket owner's spelling is the one returned.
  if (owner->User.compare(named, Qt::CaseInsensitive) != 0)
    throw EOleException(QStringLiteral("The session ticket is %1's, not %2's")
                            .arg(owner->User, named.isEmpty() ? QStringLiteral("nobody") : named));
  return {owner->User, owner->Company};
}

std::string ModuleSession::Open(int id, const Variant& params) {
  if (!TextsOnly(params, 1, 3))
    return rpc::EncodeError(
        id, rpc::kRefused, QStringLiteral("open takes [server name, user, session ticket]"));
  const QString name = VarToStr(params[0]);
  // Only one object is allowed per connection; a second open is refused even for the same name.
  if (object_)
    return rpc::EncodeError(
        id, rpc::kRefused,
        QStringLiteral("%1 is already open on this connection").arg(serverName_));
  if (!IsModuleObjectName(name))
    return rpc::EncodeError(id, rpc::kRefused, QStringLiteral("Unknown server name %1").arg(name));
  std::pair<QString, QString> caller;
  // Caller signals a ticket problem with EOleException, which becomes a refusal; other failures
  // become kRaised.
  try {
    caller = Caller(params);
  } catch (const EOleException& e) {
    return rpc::EncodeError(id, rpc::kRefused, e.Message());
  } catch (const Exception& e) {
    return rpc::EncodeError(id, rpc::kRaised, e.Message());
  }
  try {
    object_ = CreateModuleObject(name, folder_, library_);
    const auto& [user, company] = caller;
    // With user "u" and company "c" the object gets BindUser(u, c); a trusted open gets
    // BindUser(u); with no user there is no binding.
    if (!user.isEmpty()) {
      VariantList bound{Variant(user)};
      if (!company.isEmpty()) bound.push_back(Variant(company));
      object_->Invoke(kBindUserMethod, InvokeKind::Method, bound);
    }
  } catch (const Exception& e) {
    // Dropping the object lets a later open try again, and serverName_ stays as it was.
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
  // Clients may not call BindUser, so the user bound at open cannot be replaced afterwards.
  if (call.Name.compare(kBindUserMethod, Qt::CaseInsensitive) == 0)
    return rpc::EncodeError(id, rpc::kRefused,
                            QStringLiteral("The user is named when the object is opened"));
  try {
    // This comes before the call, so the object already holds the raw bytes when Request reads its
    // package.
    HandOverReceivedPackage(call, request.Frame);
    const Variant returned = object_->Invoke(call.Name, call.Kind, call.Args);
    // This runs only for "Request", not "Request1", and only when the call returned without
    // raising.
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
  // The bytes are handed over only for method calls named Request or Request1, when the frame is
  // not empty and the report counter object is open.
  const bool submits = call.Kind == InvokeKind::Method &&
                       (call.Name.compare(QLatin1String("Request"), Qt::CaseInsensitive) == 0 ||
                        call.Name.compare(QLatin1String("Request1"), Qt::CaseInsensitive) == 0);
  if (!submits || frame.empty() ||
      serverName_.compare(kReportCounterProgId, Qt::CaseInsensitive) != 0)
    return;
  // If the first argument cannot be found in the frame, nothing is handed over and the call goes
  // on with the parsed arguments.
  if (const std::optional<std::string_view> bytes = rpc::InvokeArgumentBytes(frame, 0)) {
    VariantList value{Variant::Narrow(std::string(*bytes))};
    object_->Invoke(QStringLiteral("ReceivedPackage"), InvokeKind::PropertyPut, value);
  }
}

}  // namespace qm::appserver
