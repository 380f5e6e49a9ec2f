// Remote-data components: the socket connection to an application server, the simple object
// broker, and a client data set fed by a named provider of the application server.
#pragma once

#include "platform/RemoteChannel.h"
#include "platform/Variant.h"
#include "platform/widgets/Classes.h"
#include "platform/widgets/Component.h"
#include "platform/widgets/Events.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace qm {

class TSimpleObjectBroker;

// A socket connection to an application server and its module object (`AppServer`).
class TSocketConnection : public TNonVisualComponent {
  Q_OBJECT
  Q_PROPERTY(QString Address READ Address WRITE SetAddress)
  Q_PROPERTY(int Port READ Port WRITE SetPort)
  Q_PROPERTY(QString ServerName READ ServerName WRITE SetServerName)
  Q_PROPERTY(bool Connected READ Connected WRITE SetConnected)
  Q_PROPERTY(qm::TSimpleObjectBroker* ObjectBroker READ ObjectBroker WRITE SetObjectBroker)

 public:
  explicit TSocketConnection(TComponent* owner);
  QString Address() const { return connection_.Address(); }
  void SetAddress(const QString& address) { connection_.SetAddress(address); }
  int Port() const { return connection_.Port(); }
  void SetPort(int port) { connection_.SetPort(port); }
  QString ServerName() const { return connection_.ServerName(); }
  void SetServerName(const QString& name) { connection_.SetServerName(name); }
  // The user the server opens the module object for (see RemoteConnection::SetUser).
  QString User() const { return connection_.User(); }
  void SetUser(const QString& user) { connection_.SetUser(user); }
  // The certificate authorities of an encrypted connection (see
  // RemoteConnection::SetTlsAuthority).
  QString TlsAuthority() const { return connection_.TlsAuthority(); }
  void SetTlsAuthority(const QString& file) { connection_.SetTlsAuthority(file); }
  TSimpleObjectBroker* ObjectBroker() const { return broker_; }
  void SetObjectBroker(TSimpleObjectBroker* broker) { broker_ = broker; }

  bool Connected() const { return connection_.Connected(); }
  void SetConnected(bool value);
  // Connects and asks for the module object; raises EOleError on failure.
  void Open();
  void Close();
  // The module object as a Variant (unassigned when there is none).
  Variant AppServer() const;
  // Makes an in-process object the connection's application server (local mode).
  void SetAppServer(DispatchPtr object) { connection_.SetAppServer(std::move(object)); }
  RemoteConnection& Connection() { return connection_; }

 private:
  RemoteConnection connection_;
  QPointer<TSimpleObjectBroker> broker_;
};

// A list of application servers a connection may choose from.
class TSimpleObjectBroker : public TNonVisualComponent {
  Q_OBJECT
  Q_PROPERTY(qm::TStrings* Servers READ Servers)
  Q_PROPERTY(bool LoadBalanced READ LoadBalanced WRITE SetLoadBalanced)

 public:
  explicit TSimpleObjectBroker(TComponent* owner);
  TStrings* Servers() const { return servers_; }
  bool LoadBalanced() const { return loadBalanced_; }
  void SetLoadBalanced(bool value) { loadBalanced_ = value; }
  // The next server address in turn; empty without servers.
  QString NextServer();

 private:
  TStrings* servers_;
  bool loadBalanced_ = false;
  int next_ = 0;
};

class TField;
// OnGetText(Sender, Text, DisplayText) and OnSetText(Sender, Text) of a field.
QM_DECLARE_EVENT(TFieldGetTextEvent, TField*, QString&, bool);
QM_DECLARE_EVENT(TFieldSetTextEvent, TField*, const QString&);

enum class TFieldType { ftString, ftMemo, ftInteger, ftFloat, ftDateTime, ftBoolean, ftVariant };

// One column of a data set and its value in the current record.
class TField : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString FieldName READ FieldName)
  Q_PROPERTY(QString DisplayLabel READ DisplayLabel WRITE SetDisplayLabel)

 public:
  TField(QObject* dataSet, QString name, TFieldType type);
  QString FieldName() const { return name_; }
  QString DisplayLabel() const { return displayLabel_.isEmpty() ? name_ : displayLabel_; }
  void SetDisplayLabel(const QString& label) { displayLabel_ = label; }
  TFieldType DataType() const { return type_; }
  int Index() const;

  Variant Value() const;
  void SetValue(const Variant& value);  // the data set must be in edit mode
  // The text through OnGetText / OnSetText when they are set.
  QString Text() const;
  void SetText(const QString& text);
  QString AsString() const { return VarToStr(Value()); }

  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

 private:
  QString name_;
  QString displayLabel_;
  TFieldType type_;
};

// A data set in memory, filled from a provider of the application server when opened.
// Records are kept in the order of the index fields.
class TClientDataSet : public TNonVisualComponent {
  Q_OBJECT
  Q_PROPERTY(QString ProviderName READ ProviderName WRITE SetProviderName)
  Q_PROPERTY(qm::TSocketConnection* RemoteServer READ RemoteServer WRITE SetRemoteServer)
  Q_PROPERTY(QString IndexFieldNames READ IndexFieldNames WRITE SetIndexFieldNames)
  Q_PROPERTY(bool Active READ Active WRITE SetActive)

 public:
  explicit TClientDataSet(TComponent* owner);
  ~TClientDataSet() override;

  QString ProviderName() const { return providerName_; }
  void SetProviderName(const QString& name) { providerName_ = name; }
  TSocketConnection* RemoteServer() const { return remoteServer_; }
  void SetRemoteServer(TSocketConnection* server) { remoteServer_ = server; }
  QString IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const QString& names);

  bool Active() const { return active_; }
  void SetActive(bool value);
  // Fetches the provider's fields and rows from the remote server; raises on failure.
  void Open();
  void Close();

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const;
  TField* FindField(const QString& name) const;  // without regard to case; null when none
  TField* FieldByName(const QString& name) const;  // raises when none
  Q_INVOKABLE QString DisplayLabelOf(const QString& fieldName) const;

  int RecordCount() const { return static_cast<int>(records_.size()); }
  int RecNo() const { return current_ + 1; }
  void First();
  void Next();
  bool Eof() const { return current_ >= RecordCount() || RecordCount() == 0 || eof_; }
  // Moves to the record whose index fields equal `values`; false (and no move) when none.
  bool FindKey(const VariantList& values);
  void Edit();
  void Post();
  void Cancel() { editing_ = false; }
  bool Editing() const { return editing_; }
  // Suspends the controls bound to the data set (none here) while a batch of changes runs.
  void DisableControls() { ++controlsDisabled_; }
  void EnableControls() { if (controlsDisabled_ > 0) --controlsDisabled_; }
  bool ControlsDisabled() const { return controlsDisabled_ > 0; }

  // A persistent field, as a form designer declares it; opening keeps it and its handlers.
  TField* AddField(const QString& name, TFieldType type);
  // Fills the data set directly (used by providers in the same process and by tests).
  void SetData(const QStringList& fieldNames, const std::vector<VariantList>& rows);

 private:
  friend class TField;
  void Sort();
  int Compare(const VariantList& a, const VariantList& b) const;
  std::vector<int> IndexColumns() const;

  QString providerName_;
  QPointer<TSocketConnection> remoteServer_;
  QString indexFieldNames_;
  bool active_ = false;
  std::vector<TField*> fields_;
  std::vector<VariantList> records_;
  VariantList editBuffer_;
  int current_ = 0;
  bool eof_ = false;
  bool editing_ = false;
  int controlsDisabled_ = 0;
};

// The link between a data set and the data-aware controls that show its fields.
class TDataSource : public TNonVisualComponent {
  Q_OBJECT
  Q_PROPERTY(qm::TClientDataSet* DataSet READ DataSet WRITE SetDataSet)

 public:
  explicit TDataSource(TComponent* owner) : TNonVisualComponent(owner) {}
  TClientDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TClientDataSet* dataSet) { dataSet_ = dataSet; }

 private:
  QPointer<TClientDataSet> dataSet_;
};

}  // namespace qm

Q_DECLARE_METATYPE(qm::TFieldGetTextEvent)
Q_DECLARE_METATYPE(qm::TFieldSetTextEvent)
