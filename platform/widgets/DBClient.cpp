/*
 * Implements the remote-data components declared in DBClient.h. The socket connection forwards to
 * its RemoteConnection, and the broker hands out its servers in turn. The client data set fetches
 * field names and rows from a named provider through OleCall on the application server, keeps the
 * records sorted by the index fields, and tracks a current record and an edit buffer. TField, a
 * friend of the data set, reads the edit buffer while editing and the current record otherwise.
 * SetValue works only after Edit, and Post writes the buffer back, sorts again and finds the
 * record's new position.
 */
#include "platform/widgets/DBClient.h"

#include "platform/Automation.h"

#include <algorithm>

namespace qm {

QM_DECLARE_EXCEPTION(EDatabaseError, Exception);

// ---------------------------------------------------------------------------- TSocketConnection

TSocketConnection::TSocketConnection(TComponent* owner) : TNonVisualComponent(owner) {}

void TSocketConnection::SetConnected(bool value) {
  if (value)
    Open();
  else
    Close();
}

void TSocketConnection::Open() { connection_.Open(); }

void TSocketConnection::Close() { connection_.Close(); }

Variant TSocketConnection::AppServer() const {
  // A connection failure returns an unassigned Variant instead of an exception, so Open reports it
  // through its own type check.
  try {
    return Variant(connection_.AppServer());
  } catch (const EOleError&) {
    return Variant();
  }
}

// -------------------------------------------------------------------------- TSimpleObjectBroker

TSimpleObjectBroker::TSimpleObjectBroker(TComponent* owner)
    : TNonVisualComponent(owner), servers_(new TStrings(this)) {}

QString TSimpleObjectBroker::NextServer() {
  if (servers_->Count() == 0) return QString();
  // next_ is reduced by the current count before use, so it stays in range after servers are
  // removed. With 3 servers and next_ at 5, it becomes 2, the third server is returned, and next_
  // becomes 3, which wraps to 0 on the next call.
  next_ = next_ % servers_->Count();
  return servers_->Strings(next_++);
}

// ------------------------------------------------------------------------------------- TField

TField::TField(QObject* dataSet, QString name, TFieldType type)
    : QObject(dataSet), name_(std::move(name)), type_(type) {}

int TField::Index() const {
  // A field's QObject parent is the data set that created it in AddField or SetData, and the cast
  // depends on that. The result is -1 when the field is not in fields_.
  const auto* set = static_cast<const TClientDataSet*>(parent());
  for (int i = 0; i < set->FieldCount(); ++i)
    if (set->Fields(i) == this) return i;
  return -1;
}

Variant TField::Value() const {
  const auto* set = static_cast<const TClientDataSet*>(parent());
  // While editing, the value comes from the edit buffer, so changes not yet posted are visible.
  if (set->editing_) return set->editBuffer_.at(static_cast<std::size_t>(Index()));
  // An empty data set yields Null rather than indexing an empty record list.
  if (set->Eof() && set->RecordCount() == 0) return Variant::Null();
  return set->records_.at(static_cast<std::size_t>(set->current_))
      .at(static_cast<std::size_t>(Index()));
}

void TField::SetValue(const Variant& value) {
  auto* set = static_cast<TClientDataSet*>(parent());
  // Only the edit buffer changes; the record changes when Post runs.
  if (!set->editing_) throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
  set->editBuffer_.at(static_cast<std::size_t>(Index())) = value;
}

QString TField::Text() const {
  QString text = AsString();
  // The handler may rewrite the text in place; the true argument is the DisplayText flag.
  if (OnGetText.Assigned()) OnGetText(const_cast<TField*>(this), text, true);
  return text;
}

void TField::SetText(const QString& text) {
  // A set OnSetText replaces the assignment entirely, so SetValue is not called.
  if (OnSetText.Assigned())
    OnSetText(this, text);
  else
    SetValue(text);
}

// ----------------------------------------------------------------------------- TClientDataSet

TClientDataSet::TClientDataSet(TComponent* owner) : TNonVisualComponent(owner) {
  RegisterEventType<TFieldGetTextEvent>();
  RegisterEventType<TFieldSetTextEvent>();
}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::SetIndexFieldNames(const QString& names) {
  indexFieldNames_ = names;
  // An inactive data set is sorted by the new fields on its next SetData.
  if (active_) Sort();
}

void TClientDataSet::SetActive(bool value) {
  if (value)
    Open();
  else
    Close();
}

void TClientDataSet::Open() {
  // Opening an open data set does nothing; it must be closed first to fetch the data again.
  if (active_) return;
  if (!remoteServer_) throw EDatabaseError(QStringLiteral("Missing remote server"));
  const Variant server = remoteServer_->AppServer();
  if (server.Type() != VarType::Dispatch)
    throw EDatabaseError(QStringLiteral("Remote server has no application server"));
  const Variant names = OleCall(server, QStringLiteral("GetProviderFields"), {providerName_});
  const Variant rows = OleCall(server, QStringLiteral("GetProviderRows"), {providerName_});
  QStringList fieldNames;
  for (int i = 0; names.IsArray() && i < names.CellCount(); ++i)
    fieldNames << VarToStr(names.Cell(i));
  std::vector<VariantList> records;
  for (int r = 0; rows.IsArray() && r < rows.CellCount(); ++r) {
    const Variant row = rows.Cell(r);
    VariantList values;
    // Each row is padded with Null or cut to the field count, so every record holds exactly one
    // value per field, which Index-based access relies on.
    for (int c = 0; c < fieldNames.size(); ++c)
      values.push_back(row.IsArray() && c < row.CellCount() ? row.Cell(c) : Variant::Null());
    records.push_back(std::move(values));
  }
  SetData(fieldNames, records);
}

TField* TClientDataSet::AddField(const QString& name, TFieldType type) {
  // A name that already exists, in any case, returns the existing field rather than adding a
  // second one.
  if (TField* existing = FindField(name)) return existing;
  fields_.push_back(new TField(this, name, type));
  return fields_.back();
}

void TClientDataSet::SetData(const QStringList& fieldNames, const std::vector<VariantList>& rows) {
  // Fields that exist already keep their labels and text handlers.
  std::vector<TField*> fields;
  for (const QString& name : fieldNames) {
    TField* field = FindField(name);
    fields.push_back(field ? field : new TField(this, name, TFieldType::ftString));
  }
  // Fields that are not in the new list are deleted.
  for (TField* old : fields_)
    if (std::find(fields.begin(), fields.end(), old) == fields.end()) delete old;
  fields_ = fields;
  records_ = rows;
  active_ = true;
  editing_ = false;
  // After sorting, the current record is the first one in index order.
  Sort();
  First();
}

void TClientDataSet::Close() {
  // The fields are kept, so persistent fields and their handlers survive a reopen.
  records_.clear();
  active_ = false;
  editing_ = false;
  current_ = 0;
}

TField* TClientDataSet::Fields(int index) const {
  return index >= 0 && index < FieldCount() ? fields_[static_cast<std::size_t>(index)] : nullptr;
}

TField* TClientDataSet::FindField(const QString& name) const {
  for (TField* f : fields_)
    if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f;
  return nullptr;
}

TField* TClientDataSet::FieldByName(const QString& name) const {
  if (TField* f = FindField(name)) return f;
  throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

QString TClientDataSet::DisplayLabelOf(const QString& fieldName) const {
  const TField* f = FindField(fieldName);
  return f ? f->DisplayLabel() : QString();
}

void TClientDataSet::First() {
  current_ = 0;
  eof_ = RecordCount() == 0;
}

void TClientDataSet::Next() {
  // At the last record the position stays put and only eof_ is set.
  if (current_ + 1 < RecordCount())
    ++current_;
  else
    eof_ = true;
}

std::vector<int> TClientDataSet::IndexColumns() const {
  std::vector<int> columns;
  // "Name; Id" gives the columns of Name, then Id; unknown names are skipped.
  for (const QString& name : indexFieldNames_.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (const TField* f = FindField(name.trimmed())) columns.push_back(f->Index());
  return columns;
}

int TClientDataSet::Compare(const VariantList& a, const VariantList& b) const {
  for (int column : IndexColumns()) {
    // Values are compared as strings, so "10" sorts before "9".
    const QString x = VarToStr(a.at(static_cast<std::size_t>(column)));
    const QString y = VarToStr(b.at(static_cast<std::size_t>(column)));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

void TClientDataSet::Sort() {
  // A stable sort keeps records with equal keys in their previous order, and with no index fields
  // the order does not change.
  std::stable_sort(records_.begin(), records_.end(),
                   [this](const VariantList& a, const VariantList& b) { return Compare(a, b) < 0; });
}

bool TClientDataSet::FindKey(const VariantList& values) {
  const std::vector<int> columns = IndexColumns();
  for (int r = 0; r < RecordCount(); ++r) {
    bool match = true;
    const VariantList& record = records_[static_cast<std::size_t>(r)];
    // Only as many columns as both the values and the index have are compared, so an empty list
    // matches the first record.
    for (std::size_t i = 0; i < values.size() && i < columns.size() && match; ++i)
      match = VarToStr(record[static_cast<std::size_t>(columns[i])]) == VarToStr(values[i]);
    if (match) {
      current_ = r;
      eof_ = false;
      return true;
    }
  }
  return false;
}

void TClientDataSet::Edit() {
  if (!active_ || RecordCount() == 0) throw EDatabaseError(QStringLiteral("Cannot edit"));
  editBuffer_ = records_[static_cast<std::size_t>(current_)];
  editing_ = true;
}

void TClientDataSet::Post() {
  // Post without a prior Edit does nothing.
  if (!editing_) return;
  records_[static_cast<std::size_t>(current_)] = editBuffer_;
  editing_ = false;
  // The posted record is copied because Sort moves records. The loop then moves to the first
  // record with an equal index key.
  const VariantList posted = records_[static_cast<std::size_t>(current_)];
  Sort();
  for (int r = 0; r < RecordCount(); ++r) {
    if (Compare(records_[static_cast<std::size_t>(r)], posted) == 0) {
      current_ = r;
      break;
    }
  }
}

}  // namespace qm
