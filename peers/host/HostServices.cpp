/*
 * Builds three automation objects (counter, validator and lookup window) that forward their method
 * calls by name to a shared HostDataSource. The source opens its link on demand: an in-process
 * object for the local address, otherwise a remote connection that presents the stored session
 * ticket. For a remote source, Login must run before the first Connect, because Connect sends
 * whatever ticket Login left; Login also drops any open object so the next call reconnects with
 * that ticket. The lookup-window methods fetch lists from the source, show modal dialogs from
 * LookupDialogs, and place them over the caller's window when its handle names a widget in this
 * process.
 */
#include "peers/host/HostServices.h"

#include <QWidget>

#include "environment/CorvaneINI.h"
#include "peers/PeerCalls.h"
#include "peers/host/LookupDialogs.h"

namespace qm::host {

namespace {

// Job forms send their texts to these services in the server code page; a list is no text.
QString ServerText(const Variant& value) { return value.IsArray() ? QString() : TextOf(value); }

// Elements of the lookup window's array that this host reads.
enum LookupElement {
  kTable = 0,
  kKey = 1,
  kParameters = 2,
  kSeveral = 3,
  kSearch = 4,
  // Index 5 is skipped because F2GetData never reads it.
  kDb = 6,
  kWindow = 7
};

// Frees a form when the dialog is over, however it ends.
template <class F>
struct FormHolder {
  F* form;
  // The destructor also runs during stack unwinding, so an exception from ShowModal or from
  // reading the selection still frees the form.
  ~FormHolder() { form->Free(); }
  F* operator->() const { return form; }
};

// Puts a dialog over the window that asked for it, when that window is known here.
void PlaceOver(TCustomForm& form, const Variant& windowHandle) {
  bool known = false;
  qlonglong handle = 0;
  // The handle is taken from the variant's text; a conversion exception, a non-numeric text or a
  // zero handle all leave the dialog where its constructor put it. For example, 12345 becomes
  // "12345" and then the handle 12345.
  try {
    handle = VarToStr(windowHandle).toLongLong(&known);
  } catch (const Exception&) {
    known = false;
  }
  QWidget* owner = known && handle ? QWidget::find(static_cast<WId>(handle)) : nullptr;
  if (!owner) return;
  // This replaces the poScreenCenter set by the dialog constructors, so the move below decides the
  // position.
  form.SetPosition(poDesigned);
  // Aligns the two centres: an owner centred at (500,400) and a 360x330 form, whose own centre is
  // (180,165), give a move to (320,235).
  form.move(owner->geometry().center() - form.rect().center());
}

// Any non-array value, such as Empty, Null or a scalar, yields no cells, so callers can loop
// without checking the server's answer.
VariantList CellsOf(const Variant& list) {
  VariantList cells;
  if (list.IsArray())
    for (int i = 0; i < list.CellCount(); ++i) cells.push_back(list.Cell(i));
  return cells;
}

class Counter final : public AutomationObject {
 public:
  explicit Counter(HostDataSourcePtr source) : source_(std::move(source)) {
    AddMethod(QStringLiteral("GetSysInfo"), [this](VariantList& args) {
      NeedArgs(args, 1, "GetSysInfo(company)");
      // Only the first argument is forwarded; any extra arguments are dropped.
      VariantList call{args[0]};
      return source_->Call(QStringLiteral("GetSysInfo"), call);
    });
    AddMethod(QStringLiteral("GetCounter"), [this](VariantList& args) {
      NeedArgs(args, 3, "GetCounter(name, argument, [company, db])");
      // Exactly three arguments go out, and the name is upper-cased: "simplesql" is sent as
      // "SIMPLESQL". A name given as an array is sent as an empty string.
      VariantList call{ServerText(args[0]).toUpper(), args[1], args[2]};
      return source_->Call(QStringLiteral("GetCounter"), call);
    });
  }

 private:
  HostDataSourcePtr source_;
};

class Validator final : public AutomationObject {
 public:
  explicit Validator(HostDataSourcePtr source) : source_(std::move(source)) {
    // ProductID and BaseLimited are only held in this object; no method here sends them to the
    // source.
    AddProperty(
        QStringLiteral("ProductID"), [this](VariantList&) { return productId_; },
        [this](const Variant& value, VariantList&) { productId_ = value; });
    AddProperty(
        QStringLiteral("BaseLimited"), [this](VariantList&) { return baseLimited_; },
        [this](const Variant& value, VariantList&) { baseLimited_ = value; });
    // Both methods share one body; the captured name points to a string literal, so it stays valid
    // for the object's lifetime.
    for (const char* name : {"QueryData", "CheckValue"}) {
      AddMethod(QLatin1String(name), [this, name](VariantList& args) {
        NeedArgs(args, 5, "(table, key, db, parameters, out result)");
        // Slot 4 starts Empty and is filled by the server through the by-reference call, then
        // copied back into the caller's out argument.
        VariantList call{args[0], args[1], args[2], args[3], Variant()};
        const Variant found = source_->Call(QLatin1String(name), call);
        args[4] = call[4];
        return found;
      });
    }
  }

 private:
  HostDataSourcePtr source_;
  Variant productId_ = Variant(3);
  Variant baseLimited_ = Variant(QString());
};

class LookupWindow final : public AutomationObject {
 public:
  explicit LookupWindow(HostDataSourcePtr source) : source_(std::move(source)) {
    AddMethod(QStringLiteral("F2GetData"), [this](VariantList& args) {
      NeedArgs(args, 1, "F2GetData([table, key, parameters, ...])");
      return F2GetData(args[0]);
    });
    AddMethod(QStringLiteral("ShowInputDay"), [](VariantList& args) {
      NeedArgs(args, 1, "ShowInputDay([era calendar flag, YYYYMMDD, db])");
      return ShowInputDay(args[0]);
    });
    AddMethod(QStringLiteral("GetPhrase"), [this](VariantList& args) {
      NeedArgs(args, 2, "GetPhrase(user, db, window handle)");
      return GetPhrase(args[0], args[1], args.size() > 2 ? args[2] : Variant());
    });
  }

 private:
  Variant F2GetData(const Variant& request) {
    // The request must be one-dimensional and must have an index kWindow, so it needs at least 8
    // cells.
    if (request.DimCount() != 1 || request.CellCount() <= kWindow)
      throw EOleException(QStringLiteral("F2GetData takes one array of 19 elements"));
    const QString table = ServerText(request.Cell(kTable));
    // The server takes the arguments in the order table, key, db, parameters, which differs from
    // their order in the request.
    VariantList call{table, request.Cell(kKey), request.Cell(kDb), request.Cell(kParameters)};
    const Variant list = source_->Call(QStringLiteral("GetLookupList"), call);
    QStringList columns;
    // Cell 0 of the answer holds the column captions and cell 1 holds the rows, each an array; a
    // missing part gives no columns or no rows.
    for (const Variant& caption : CellsOf(list.Cell(0))) columns << VarToStr(caption);
    std::vector<VariantList> rows;
    for (const Variant& row : CellsOf(list.Cell(1))) rows.push_back(CellsOf(row));
    const Variant flag = request.Cell(kSeveral);
    // Multiple selection applies only for a real Boolean True; an integer 1, for example, still
    // gives a single pick.
    const bool several = flag.Type() == VarType::Boolean && flag.ToBool();
    FormHolder<TfrmLookup> form{new TfrmLookup(QStringLiteral("资料查询 - ") + table, columns,
                                               std::move(rows), ServerText(request.Cell(kSearch)),
                                               several)};
    PlaceOver(*form.form, request.Cell(kWindow));
    // Any result other than OK, including closing the window, answers Empty.
    if (form->ShowModal() != mrOk) return Variant();
    if (several) {
      VariantList picked;
      for (const VariantList& row : form->SelectedRows()) picked.push_back(VarArrayOf(row));
      // An answer of several rows is an array of row arrays; nothing selected answers Empty.
      return picked.empty() ? Variant() : VarArrayOf(picked);
    }
    const std::optional<VariantList> row = form->SelectedRow();
    return row ? VarArrayOf(*row) : Variant();
  }

  // The db cell is never read and no source is used, so this method is static.
  static Variant ShowInputDay(const Variant& request) {
    const VariantList cells = CellsOf(request);
    if (cells.size() < 2)
      throw EOleException(QStringLiteral("ShowInputDay takes [era calendar flag, YYYYMMDD, db]"));
    // Empty and Null count as false without being converted.
    const bool era = !cells[0].IsEmpty() && !cells[0].IsNull() && cells[0].ToBool();
    // A key that DateFromKey rejects gives an invalid date, which the dialog replaces with today.
    FormHolder<TfrmInputDay> form{new TfrmInputDay(era, DateFromKey(VarToStr(cells[1])))};
    // A cancelled dialog answers an empty string, not Empty.
    return form->ShowModal() == mrOk ? Variant(form->DateKey()) : Variant(QString());
  }

  Variant GetPhrase(const Variant& user, const Variant& db, const Variant& window) {
    VariantList call{user, db};
    std::vector<VariantList> rows;
    // Each phrase becomes a one-column row of the lookup dialog.
    for (const Variant& phrase : CellsOf(source_->Call(QStringLiteral("GetPhrases"), call)))
      rows.push_back({phrase});
    // With no phrases the dialog is never shown.
    if (rows.empty()) return Variant(QString());
    FormHolder<TfrmLookup> form{new TfrmLookup(QStringLiteral("常用语"),
                                               {QStringLiteral("常用语")}, std::move(rows),
                                               QString())};
    PlaceOver(*form.form, window);
    if (form->ShowModal() != mrOk) return Variant(QString());
    const std::optional<VariantList> row = form->SelectedRow();
    return row ? Variant(VarToStr(row->front())) : Variant(QString());
  }

  HostDataSourcePtr source_;
};

}  // namespace

HostDataSource::HostDataSource(QString address, int port)
    : address_(std::move(address)), port_(port) {}

HostDataSourcePtr HostDataSource::FromClientConfiguration() {
  const TCorvaneIniC client;
  const Variant& servers = client.ServerAddresses;
  // Row 0 of the server list holds addresses and row 1 holds ports; column 0 is the first server.
  // With no column, the address is left empty, which makes every Connect raise.
  if (servers.DimCount() != 2 || servers.Bound(2).Count() < 1)
    return std::make_shared<HostDataSource>(QString(), 0);
  auto source = std::make_shared<HostDataSource>(VarToStr(servers.At(0, 0)).trimmed(),
                                                 servers.At(1, 0).ToInt());
  source->SetTlsAuthority(client.TlsAuthority);
  return source;
}

void HostDataSource::Login(const QString& user, const QString& company,
                           const QByteArray& password) {
  if (Local()) return;
  if (address_.isEmpty())
    throw EOleError(QStringLiteral("The client configuration names no application server"));
  RemoteConnection login;
  login.SetAddress(address_);
  login.SetPort(port_);
  login.SetTlsAuthority(tlsAuthority_);
  // A refused login throws here, so user_ and ticket_ keep their earlier values.
  const SessionTicket session = login.Login(user, company, password);
  user_ = session.User;
  ticket_ = session.Ticket;
  // Dropping the object and the connection forces the next Connect to open afresh and present the
  // new ticket.
  object_.reset();  // connections from now on are the session's
  connection_.Close();
}

void HostDataSource::Connect() {
  // A broken connection (a restarted server) is opened anew.
  if (object_ && (Local() || connection_.Connected())) return;
  // The object is cleared before reconnecting, so a failed attempt leaves nothing stale and the
  // next call tries again.
  object_.reset();
  if (address_.isEmpty())
    throw EOleError(QStringLiteral("The client configuration names no application server"));
  if (Local()) {
    object_ = CreateOleObject(kHostServicesProgId);
    // The in-process object is bound to the user only when one is known.
    if (!user_.isEmpty()) OleCall(Variant(object_), QStringLiteral("BindUser"), {user_});
    return;
  }
  connection_.SetAddress(address_);
  connection_.SetPort(port_);
  connection_.SetServerName(kHostServicesProgId);
  connection_.SetUser(user_);
  connection_.SetTicket(ticket_);
  connection_.SetTlsAuthority(tlsAuthority_);
  connection_.Open();
  object_ = connection_.AppServer();
}

Variant HostDataSource::Call(const QString& name, VariantList& args) {
  // Every call goes through Connect, so a connection lost to a server restart is reopened at the
  // next call.
  Connect();
  return OleCallRef(Variant(object_), name, args);
}

QStringList NewMessages(const HostDataSourcePtr& source, const QString& user) {
  VariantList call{user};
  QStringList texts;
  // An answer that is not an array gives an empty list.
  for (const Variant& text : CellsOf(source->Call(QStringLiteral("GetNewMessages"), call)))
    texts << VarToStr(text);
  return texts;
}

DispatchPtr NewCounterObject(const HostDataSourcePtr& source) {
  // Connecting first makes an unreachable server fail the creation, not the first call; the same
  // applies to the two factories below.
  source->Connect();
  return std::make_shared<Counter>(source);
}

DispatchPtr NewValidatorObject(const HostDataSourcePtr& source) {
  source->Connect();
  return std::make_shared<Validator>(source);
}

DispatchPtr NewLookupWindowObject(const HostDataSourcePtr& source) {
  source->Connect();
  return std::make_shared<LookupWindow>(source);
}

}  // namespace qm::host
