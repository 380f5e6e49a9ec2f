#include "peers/appserver/SqlDb.h"

#include <sqlite3.h>

namespace qm::appserver {

namespace {

// How long a statement waits for another connection's write lock before it fails.
constexpr int kBusyTimeoutMs = 15000;

std::mutex& ProcessWriter() {
  static std::mutex writer;
  return writer;
}

QString ErrorText(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

}  // namespace

SqlDatabase::SqlDatabase(const QString& path) {
  const QByteArray name = path.toUtf8();
  const int rc =
      sqlite3_open_v2(name.constData(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString why = db_ ? ErrorText(db_) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close(db_);
    db_ = nullptr;
    throw ESqlError(QStringLiteral("Cannot open the database %1: %2").arg(path, why));
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  try {
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
}

SqlDatabase::~SqlDatabase() { sqlite3_close(db_); }

void SqlDatabase::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const QString why = QString::fromUtf8(message ? message : "unknown error");
    sqlite3_free(message);
    throw ESqlError(why);
  }
}

SqlStatement SqlDatabase::Prepare(const char* sql) { return SqlStatement(db_, sql); }

std::int64_t SqlDatabase::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int SqlDatabase::Changes() const { return sqlite3_changes(db_); }

SqlStatement::SqlStatement(sqlite3* db, const char* sql) : db_(db) {
  Check(sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr));
}

SqlStatement::~SqlStatement() { sqlite3_finalize(stmt_); }

SqlStatement::SqlStatement(SqlStatement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

void SqlStatement::Check(int rc) const {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) throw ESqlError(ErrorText(db_));
}

SqlStatement& SqlStatement::Bind(int index, const Variant& value) {
  switch (value.Type()) {
    case VarType::Empty:
    case VarType::Null:
      Check(sqlite3_bind_null(stmt_, index));
      return *this;
    case VarType::Integer:
    case VarType::Boolean:
      return Bind(index, static_cast<std::int64_t>(value.ToInt()));
    case VarType::Double:
    case VarType::Date:
      return BindDouble(index, value.ToDouble());
    case VarType::String:
      return BindBlob(index, value.NarrowBytes());
    case VarType::WideString:
      return Bind(index, value.ToString());
    default:
      throw ESqlError(QStringLiteral("A %1 value cannot be stored")
                          .arg(QLatin1String(VarTypeName(value.Type()))));
  }
}

SqlStatement& SqlStatement::Bind(int index, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  Check(sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT));
  return *this;
}

SqlStatement& SqlStatement::Bind(int index, std::int64_t number) {
  Check(sqlite3_bind_int64(stmt_, index, number));
  return *this;
}

SqlStatement& SqlStatement::BindDouble(int index, double number) {
  Check(sqlite3_bind_double(stmt_, index, number));
  return *this;
}

SqlStatement& SqlStatement::BindBlob(int index, std::string_view bytes) {
  // A zero-length blob must still be a blob, not NULL: give SQLite a valid pointer.
  static const char kNothing = 0;
  Check(sqlite3_bind_blob64(stmt_, index, bytes.empty() ? &kNothing : bytes.data(), bytes.size(),
                            SQLITE_TRANSIENT));
  return *this;
}

bool SqlStatement::Step() {
  const int rc = sqlite3_step(stmt_);
  Check(rc);
  return rc == SQLITE_ROW;
}

void SqlStatement::Run() {
  while (Step()) {
  }
}

void SqlStatement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int SqlStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }

Variant SqlStatement::Column(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      return Variant(static_cast<int>(Int(index)));
    case SQLITE_FLOAT:
      return Variant(Double(index));
    case SQLITE_TEXT:
      return Variant(Text(index));
    case SQLITE_BLOB:
      return Variant::Narrow(Blob(index));
    default:
      return Variant::Null();
  }
}

QString SqlStatement::Text(int index) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return QString::fromUtf8(text ? text : "", sqlite3_column_bytes(stmt_, index));
}

std::int64_t SqlStatement::Int(int index) const { return sqlite3_column_int64(stmt_, index); }

double SqlStatement::Double(int index) const { return sqlite3_column_double(stmt_, index); }

std::string SqlStatement::Blob(int index) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
  return std::string(data ? data : "",
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

bool SqlStatement::IsNull(int index) const {
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

SqlTransaction::SqlTransaction(SqlDatabase& db) : writer_(ProcessWriter()), db_(db) {
  db_.Exec("BEGIN IMMEDIATE");
}

SqlTransaction::~SqlTransaction() {
  if (!done_) {
    try {
      db_.Exec("ROLLBACK");
    } catch (const ESqlError&) {
      // The transaction is already gone (SQLite rolls back some failures on its own).
    }
  }
}

void SqlTransaction::Commit() {
  db_.Exec("COMMIT");
  done_ = true;
}

}  // namespace qm::appserver
