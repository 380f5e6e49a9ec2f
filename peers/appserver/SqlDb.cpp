/*
 * Puts one SQL interface over SQLite, and over PostgreSQL through ConnectPostgres. SqlDatabase
 * owns a connection, and SqlStatement forwards binds, steps and column reads to the engine
 * statement that Prepare wraps. SQLite statements come from a StatementCache that the connection
 * and its statements share, and they go back to it when they end. SqlTransaction begins a write
 * transaction, serialised within the process for SQLite, and rolls it back unless Commit ran.
 * KeptBytes and FromKeptBytes give order-keeping bytes to BindKept and ColumnKept on engines that
 * report they do not keep value kinds.
 */
#include "peers/appserver/SqlDb.h"

#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace qm::appserver {

namespace {

// How long a statement waits for another connection's write lock before it fails.
constexpr int kBusyTimeoutMs = 15000;

// Every SQLite SqlTransaction holds this lock from before BEGIN until it ends, so only one SQLite
// write transaction of this process is open at a time. Writers of other processes are met by the
// busy timeout.
std::mutex& ProcessWriter() {
  static std::mutex writer;
  return writer;
}

QString ErrorText(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Statements kept prepared for the connection's next use of the same SQL text: parsing and
// planning a statement costs more than running most of the server's. A statement is taken out
// while in use, so SQL that runs twice at a time gets a second one, and comes back reset, its
// values cleared, when its SqlStatement ends. SQL built at run time could make endless texts:
// the cache keeps a bounded number of them and finalizes what it does not keep.
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db) : db_(db) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // Where a statement goes back: the idle statements of its text, none when it is not kept.
  using Home = std::vector<sqlite3_stmt*>*;

  // A statement of `sql` and its home; raises ESqlError when the SQL does not prepare.
  std::pair<sqlite3_stmt*, Home> Take(const char* sql) {
    Home home = nullptr;
    sqlite3* db = nullptr;
    {
      const std::lock_guard lock(mutex_);
      // db_ is copied under the lock so the prepare below can run without holding it.
      db = db_;
      if (db_) {
        // TextHash is transparent and the map compares with std::equal_to<>, so a string_view is
        // looked up without building a std::string.
        auto found = idle_.find(std::string_view(sql));
        // A new text gets a slot only while fewer than 128 texts are kept. Past that, home stays
        // null and the statement is finalized when it is given back.
        if (found == idle_.end() && idle_.size() < kMostTexts)
          found = idle_.emplace(std::string(sql), std::vector<sqlite3_stmt*>()).first;
        if (found != idle_.end()) {
          // Map values live in nodes, so this pointer stays valid when later inserts rehash the
          // map.
          home = &found->second;
          if (!home->empty()) {
            sqlite3_stmt* kept = home->back();
            home->pop_back();
            return {kept, home};
          }
        }
      }
    }
    sqlite3_stmt* stmt = nullptr;
    // Preparing outside the lock keeps a slow prepare from holding up threads that take or give
    // statements.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      // A failed prepare leaves stmt null, and finalizing null does nothing.
      sqlite3_finalize(stmt);
      throw ESqlError(ErrorText(db));
    }
    return {stmt, home};
  }

  void Give(sqlite3_stmt* stmt, Home home) {
    // Resetting the statement and clearing its bindings make the next Take start with no old
    // values.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    {
      const std::lock_guard lock(mutex_);
      // After Close, db_ is null and the home's vector is gone, so db_ is tested before home is
      // touched, and the statement is finalized instead. Each text keeps at most four idle
      // statements.
      if (db_ && home && home->size() < kMostPerText) {
        home->push_back(stmt);
        return;
      }
    }
    sqlite3_finalize(stmt);
  }

  // Finalizes what is kept; statements still in use are finalized when they end.
  void Close() {
    const std::lock_guard lock(mutex_);
    for (auto& [sql, statements] : idle_)
      for (sqlite3_stmt* stmt : statements) sqlite3_finalize(stmt);
    idle_.clear();
    // With db_ cleared, every statement still in use is finalized when its SqlStatement ends.
    db_ = nullptr;
  }

 private:
  static constexpr std::size_t kMostTexts = 128;
  static constexpr std::size_t kMostPerText = 4;
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>()(text);
    }
  };

  std::mutex mutex_;
  sqlite3* db_;  // null once closed
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TextHash, std::equal_to<>> idle_;
};

class SqliteStatement final : public SqlStatementImpl {
 public:
  SqliteStatement(sqlite3* db, std::shared_ptr<StatementCache> cache, const char* sql)
      : db_(db), cache_(std::move(cache)) {
    // Sharing the cache keeps it alive while this statement still has to give its handle back,
    // even after the connection is gone.
    std::tie(stmt_, home_) = cache_->Take(sql);
  }
  ~SqliteStatement() override { cache_->Give(stmt_, home_); }

  void BindNull(int index) override { Check(sqlite3_bind_null(stmt_, index)); }
  void BindText(int index, const QString& text) override {
    // SQLITE_TRANSIENT makes SQLite copy the text, since utf8 is freed when this method returns.
    const QByteArray utf8 = text.toUtf8();
    Check(sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                            SQLITE_TRANSIENT));
  }
  void BindInt(int index, std::int64_t number) override {
    Check(sqlite3_bind_int64(stmt_, index, number));
  }
  void BindDouble(int index, double number) override {
    Check(sqlite3_bind_double(stmt_, index, number));
  }
  void BindBlob(int index, std::string_view bytes) override {
    // A zero-length blob must still be a blob, not NULL: give SQLite a valid pointer.
    static const char kNothing = 0;
    Check(sqlite3_bind_blob64(stmt_, index, bytes.empty() ? &kNothing : bytes.data(),
                              bytes.size(), SQLITE_TRANSIENT));
  }
  // SQLite stores integers, reals, texts and blobs as given, so BindKept and ColumnKept need no
  // byte encoding here.
  bool KeepsKinds() const override { return true; }

  bool Step() override {
    const int rc = sqlite3_step(stmt_);
    // SQLITE_ROW and SQLITE_DONE pass the check; false means the statement has finished.
    Check(rc);
    return rc == SQLITE_ROW;
  }
  void Reset() override {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  int ColumnCount() const override { return sqlite3_column_count(stmt_); }
  Variant Column(int index) const override {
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
  QString Text(int index) const override {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    // A NULL column gives a null pointer and zero bytes, which read as an empty text.
    return QString::fromUtf8(text ? text : "", sqlite3_column_bytes(stmt_, index));
  }
  std::int64_t Int(int index) const override { return sqlite3_column_int64(stmt_, index); }
  double Double(int index) const override { return sqlite3_column_double(stmt_, index); }
  std::string Blob(int index) const override {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
    return std::string(data ? data : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
  }
  bool IsNull(int index) const override {
    return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
  }

 private:
  void Check(int rc) const {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) throw ESqlError(ErrorText(db_));
  }
  sqlite3* db_;
  std::shared_ptr<StatementCache> cache_;
  sqlite3_stmt* stmt_ = nullptr;
  StatementCache::Home home_ = nullptr;
};

class SqliteConnection final : public SqlConnection {
 public:
  explicit SqliteConnection(const QString& path) {
    const QByteArray name = path.toUtf8();
    // FULLMUTEX lets several threads use the one handle, with SQLite serialising their calls.
    const int rc = sqlite3_open_v2(
        name.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    if (rc != SQLITE_OK) {
      // A failed open may still return a handle that holds the message and must be closed. Without
      // a handle, the text for the result code is used.
      const QString why = db_ ? ErrorText(db_) : QString::fromUtf8(sqlite3_errstr(rc));
      sqlite3_close(db_);
      db_ = nullptr;
      throw ESqlError(QStringLiteral("Cannot open the database %1: %2").arg(path, why));
    }
    // A statement that meets another connection's write lock retries for up to 15 seconds before
    // it fails.
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    cache_ = std::make_shared<StatementCache>(db_);
    try {
      // WAL lets readers go on while one writer works; synchronous FULL syncs at each commit.
      Exec("PRAGMA journal_mode=WAL");
      Exec("PRAGMA synchronous=FULL");
    } catch (...) {
      sqlite3_close(db_);
      throw;
    }
  }
  // A statement that outlives its connection keeps the handle open until it ends.
  ~SqliteConnection() override {
    // Closing the cache first finalizes the idle statements, so close_v2 can close the handle at
    // once when no statement is in use.
    cache_->Close();
    sqlite3_close_v2(db_);
  }

  void Exec(const char* sql) override {
    char* message = nullptr;
    // sqlite3_exec allocates the message, which is copied and then released with sqlite3_free.
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      const QString why = QString::fromUtf8(message ? message : "unknown error");
      sqlite3_free(message);
      throw ESqlError(why);
    }
  }
  std::unique_ptr<SqlStatementImpl> Prepare(const char* sql) override {
    return std::make_unique<SqliteStatement>(db_, cache_, sql);
  }
  int Changes() const override { return sqlite3_changes(db_); }
  // IMMEDIATE takes the write lock at BEGIN, so a lock conflict shows there, within the busy
  // timeout, rather than at a later write.
  void Begin() override { Exec("BEGIN IMMEDIATE"); }
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::shared_ptr<StatementCache> cache_;
};

}  // namespace

QString StorageSettings::Describe() const {
  if (Kind == Engine::Sqlite) return Path;
  QString host, port, name;
  for (const auto& [key, value] : Connection) {
    if (key == "host") host = QString::fromUtf8(value);
    if (key == "port") port = QString::fromUtf8(value);
    if (key == "dbname" && !ExpandDbName) name = QString::fromUtf8(value);
  }
  // With ExpandDbName set, neither the database name nor the host is shown.
  if (ExpandDbName) return QStringLiteral("the PostgreSQL database of the connection setting");
  // With host "db1", port "5432" and dbname "qm" this gives "the PostgreSQL database qm on
  // db1:5432"; with no host it says "on the local server".
  return QStringLiteral("the PostgreSQL database %1 on %2%3")
      .arg(name, host.isEmpty() ? QStringLiteral("the local server") : host,
           port.isEmpty() ? QString() : QLatin1Char(':') + port);
}

SqlDatabase::SqlDatabase(const QString& path) {
  auto connection = std::make_unique<SqliteConnection>(path);
  // The raw handle is read before the unique_ptr moves into connection_, which holds it as the
  // base class.
  sqlite_ = connection->Handle();
  connection_ = std::move(connection);
}

SqlDatabase::SqlDatabase(const StorageSettings& settings) : kind_(settings.Kind) {
  if (kind_ == StorageSettings::Engine::Postgres) {
    connection_ = ConnectPostgres(settings);
  } else {
    auto connection = std::make_unique<SqliteConnection>(settings.Path);
    sqlite_ = connection->Handle();
    connection_ = std::move(connection);
  }
}

SqlDatabase::~SqlDatabase() = default;

void SqlDatabase::Exec(const char* sql) { connection_->Exec(sql); }

SqlStatement SqlDatabase::Prepare(const char* sql) {
  return SqlStatement(connection_->Prepare(sql));
}

int SqlDatabase::Changes() const { return connection_->Changes(); }

const char* SqlDatabase::LockRows(bool skipLocked) const {
  // SQLite already holds the whole database from BEGIN IMMEDIATE, so no row-lock clause is added.
  // PostgreSQL gets FOR UPDATE, with SKIP LOCKED when asked.
  if (!IsPostgres()) return "";
  return skipLocked ? " FOR UPDATE SKIP LOCKED" : " FOR UPDATE";
}

SqlStatement::SqlStatement(std::unique_ptr<SqlStatementImpl> impl) : impl_(std::move(impl)) {}

SqlStatement::~SqlStatement() = default;

SqlStatement::SqlStatement(SqlStatement&& other) noexcept = default;

SqlStatement& SqlStatement::Bind(int index, const Variant& value) {
  // Narrow strings go in as blobs and wide strings as text, so the two kinds stay apart in
  // storage; dates go in as their double.
  switch (value.Type()) {
    case VarType::Empty:
    case VarType::Null:
      impl_->BindNull(index);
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
  impl_->BindText(index, text);
  return *this;
}

SqlStatement& SqlStatement::Bind(int index, std::int64_t number) {
  impl_->BindInt(index, number);
  return *this;
}

SqlStatement& SqlStatement::BindDouble(int index, double number) {
  impl_->BindDouble(index, number);
  return *this;
}

SqlStatement& SqlStatement::BindBlob(int index, std::string_view bytes) {
  impl_->BindBlob(index, bytes);
  return *this;
}

SqlStatement& SqlStatement::BindKept(int index, const Variant& value) {
  // NULL and Empty stay SQL NULL on every engine. Other values become kept bytes only where the
  // engine reports that it does not keep kinds.
  if (impl_->KeepsKinds() || value.Type() == VarType::Empty || value.Type() == VarType::Null)
    return Bind(index, value);
  return BindBlob(index, KeptBytes(value));
}

bool SqlStatement::Step() { return impl_->Step(); }

void SqlStatement::Run() {
  // Steps until no row is left, so a write runs to completion and any rows a query yields are
  // discarded.
  while (Step()) {
  }
}

void SqlStatement::Reset() { impl_->Reset(); }

int SqlStatement::ColumnCount() const { return impl_->ColumnCount(); }
Variant SqlStatement::Column(int index) const { return impl_->Column(index); }
Variant SqlStatement::ColumnKept(int index) const {
  // A SQL NULL reads as NULL even on engines that store kept bytes.
  if (impl_->KeepsKinds() || impl_->IsNull(index)) return impl_->Column(index);
  return FromKeptBytes(impl_->Blob(index));
}
QString SqlStatement::Text(int index) const { return impl_->Text(index); }
std::int64_t SqlStatement::Int(int index) const { return impl_->Int(index); }
double SqlStatement::Double(int index) const { return impl_->Double(index); }
std::string SqlStatement::Blob(int index) const { return impl_->Blob(index); }
bool SqlStatement::IsNull(int index) const { return impl_->IsNull(index); }

SqlTransaction::SqlTransaction(SqlDatabase& db) : db_(db) {
  // The process lock is taken before BEGIN and held by writer_ until the destructor's ROLLBACK has
  // run, since members are destroyed after the destructor body.
  if (!db_.IsPostgres()) writer_ = std::unique_lock(ProcessWriter());
  db_.connection_->Begin();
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
  // done_ is set only after COMMIT succeeds. A failing COMMIT leaves it false, so the destructor
  // still tries ROLLBACK.
  db_.Exec("COMMIT");
  done_ = true;
}

// A kept value: a kind byte, then the value, so that values of one kind order as SQLite orders
// them and the kinds order as SQLite orders kinds (numbers, then texts, then bytes). Whole
// numbers (kind 1) and real numbers (kind 2) are eight bytes, big-endian, with their sign bit
// turned so that the bytes order as the numbers do; texts (kind 3) are UTF-8, narrow texts
// (kind 4) their bytes.
namespace {

constexpr char kKeptInteger = 1, kKeptReal = 2, kKeptText = 3, kKeptBytes = 4;
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// Kind 1 with the bits 0x8000000000000001 gives the nine bytes 01 80 00 00 00 00 00 00 01.
std::string KeptNumber(char kind, std::uint64_t bits) {
  std::string bytes(1, kind);
  for (int shift = 56; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<char>((bits >> shift) & 0xff));
  return bytes;
}

}  // namespace

std::string KeptBytes(const Variant& value) {
  switch (value.Type()) {
    case VarType::Integer:
    case VarType::Boolean:
      // Turning the sign bit moves negatives below positives: -1 becomes 0x7FFFFFFFFFFFFFFF and 1
      // becomes 0x8000000000000001, so the bytes order as the numbers do.
      return KeptNumber(kKeptInteger, static_cast<std::uint64_t>(static_cast<std::int64_t>(
                                          value.ToInt())) ^ kSignBit);
    case VarType::Double:
    case VarType::Date: {
      const double real = value.ToDouble();
      std::uint64_t bits = 0;
      std::memcpy(&bits, &real, sizeof bits);
      // Negative numbers order backwards in their bits: turn them all.
      return KeptNumber(kKeptReal, (bits & kSignBit) ? ~bits : bits ^ kSignBit);
    }
    case VarType::WideString:
      return kKeptText + value.ToString().toUtf8().toStdString();
    case VarType::String:
      return kKeptBytes + value.NarrowBytes();
    default:
      throw ESqlError(QStringLiteral("A %1 value cannot be stored")
                          .arg(QLatin1String(VarTypeName(value.Type()))));
  }
}

Variant FromKeptBytes(std::string_view bytes) {
  // An empty blob holds no kind byte and reads as NULL.
  if (bytes.empty()) return Variant::Null();
  const std::string_view rest = bytes.substr(1);
  std::uint64_t bits = 0;
  // Up to eight bytes after the kind byte are read big-endian. The text and byte kinds compute
  // this too but ignore it.
  for (std::size_t i = 0; i < 8 && i < rest.size(); ++i)
    bits = (bits << 8) | static_cast<unsigned char>(rest[i]);
  switch (bytes.front()) {
    case kKeptInteger:
      return Variant(static_cast<int>(static_cast<std::int64_t>(bits ^ kSignBit)));
    case kKeptReal: {
      // Undoes KeptBytes. A set top bit means the number was positive, so only the sign bit is
      // turned back; otherwise all the bits were inverted and are inverted again.
      const std::uint64_t raw = (bits & kSignBit) ? bits ^ kSignBit : ~bits;
      double real = 0;
      std::memcpy(&real, &raw, sizeof real);
      return Variant(real);
    }
    case kKeptText:
      return Variant(QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size())));
    case kKeptBytes:
      return Variant::Narrow(std::string(rest));
    default:
      // A first byte outside 1 to 4 raises instead of being read as some kind.
      throw ESqlError(QStringLiteral("A stored value of an unknown kind"));
  }
}

}  // namespace qm::appserver
