// The PostgreSQL side of SqlDb.h, on libpq: every statement goes out with PQexecParams, its
// values as parameters in binary form, and its rows come back in binary form.
#include "peers/appserver/SqlDb.h"

#include <libpq-fe.h>

#include <cstring>

namespace qm::appserver {

namespace {

// Type identifiers of the built-in types (pg_type.oid).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700,
              kFloat8 = 701;

// The statement's "?" and "?N" placeholders as "$N": a bare "?" takes the number after the
// largest one so far, as SQLite numbers them. Quoted texts and names are left alone.
std::string Placeholders(const char* sql) {
  std::string out;
  int largest = 0;
  // Zero outside quotes, otherwise the quote character that opened. A doubled quote such as
  // 'it''s' closes and reopens at once, so its text is still copied unchanged.
  char quote = 0;
  for (const char* p = sql; *p; ++p) {
    const char c = *p;
    if (quote) {
      out.push_back(c);
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      out.push_back(c);
      continue;
    }
    if (c != '?') {
      out.push_back(c);
      continue;
    }
    // The digits after "?" are consumed into the number, so "?12" becomes "$12".
    int number = 0;
    while (p[1] >= '0' && p[1] <= '9') number = number * 10 + (*++p - '0');
    // "SELECT ?, ?3, ?" becomes "SELECT $1, $3, $4": the first bare "?" takes 0+1, "?3" raises the
    // largest to 3, and the last bare "?" takes 4.
    if (number == 0) number = largest + 1;
    if (number > largest) largest = number;
    out += '$' + std::to_string(number);
  }
  return out;
}

// Writes the most significant byte first, as PostgreSQL's binary int8 and float8 formats expect.
// For example, 1 becomes seven zero bytes followed by 0x01.
std::string BigEndian(std::uint64_t bits) {
  std::string bytes(8, '\0');
  for (int i = 7; i >= 0; --i, bits >>= 8) bytes[static_cast<std::size_t>(i)] = static_cast<char>(bits & 0xff);
  return bytes;
}

// Reads `length` bytes with the most significant first into the low bits. Callers cast to the
// column's width, so the int2 bytes ff fe give 0xfffe and then -2.
std::uint64_t FromBigEndian(const char* data, int length) {
  std::uint64_t value = 0;
  for (int i = 0; i < length; ++i) value = (value << 8) | static_cast<unsigned char>(data[i]);
  return value;
}

// Removes surrounding white space, such as a trailing line break, from a libpq message.
QString Trimmed(const char* message) { return QString::fromUtf8(message).trimmed(); }

class PgConnection;

// Turns the SQL into "$N" form once and collects values through the Bind calls. The whole
// statement runs on the first Step, and later Steps only walk the rows of the result it kept.
class PgStatement final : public SqlStatementImpl {
 public:
  PgStatement(PgConnection& connection, const char* sql)
      : connection_(connection), sql_(Placeholders(sql)) {}
  ~PgStatement() override { PQclear(result_); }

  // An empty Param is not present, so Step sends a null value pointer, which libpq reads as SQL
  // NULL.
  void BindNull(int index) override { Slot(index) = {}; }
  // Texts go as text of no stated type, which PostgreSQL reads as the type the statement
  // needs there (a text for a text column, a number for a number column), as SQLite takes them.
  void BindText(int index, const QString& text) override {
    // Type 0 with format 0 sends the value as text of unstated type.
    Slot(index) = {true, 0, text.toUtf8().toStdString(), 0};
  }
  void BindInt(int index, std::int64_t number) override {
    // The cast keeps the two's-complement bits, so -1 is sent as eight 0xff bytes.
    Slot(index) = {true, kInt8, BigEndian(static_cast<std::uint64_t>(number)), 1};
  }
  void BindDouble(int index, double number) override {
    std::uint64_t bits = 0;
    // The double's IEEE bits are sent big-endian as float8.
    std::memcpy(&bits, &number, sizeof bits);
    Slot(index) = {true, kFloat8, BigEndian(bits), 1};
  }
  void BindBlob(int index, std::string_view bytes) override {
    Slot(index) = {true, kBytea, std::string(bytes), 1};
  }
  bool KeepsKinds() const override { return false; }

  bool Step() override;
  // The bound values are cleared too, so every parameter must be bound again before the next Step.
  void Reset() override {
    PQclear(result_);
    result_ = nullptr;
    row_ = -1;
    params_.clear();
  }
  // Before the first Step there is no result, so the count is 0.
  int ColumnCount() const override { return result_ ? PQnfields(result_) : 0; }
  // Maps the result's column type to a Variant kind. Every integer type and bool give Integer,
  // float4 and float8 give Double, and bytea gives narrow text. Every other type gives wide text.
  Variant Column(int index) const override {
    if (IsNull(index)) return Variant::Null();
    switch (PQftype(result_, index)) {
      case kBool:
      case kInt2:
      case kInt4:
      case kInt8:
        return Variant(static_cast<int>(Int(index)));
      case kFloat4:
      case kFloat8:
        return Variant(Double(index));
      case kBytea:
        return Variant::Narrow(Blob(index));
      default:
        return Variant(Text(index));
    }
  }
  // With results in binary form, a text column's value is its raw UTF-8 bytes, read up to the
  // given length.
  QString Text(int index) const override {
    if (!Ready(index)) return QString();
    return QString::fromUtf8(PQgetvalue(result_, row_, index), PQgetlength(result_, row_, index));
  }
  std::int64_t Int(int index) const override {
    if (!Ready(index) || PQgetisnull(result_, row_, index)) return 0;
    const char* data = PQgetvalue(result_, row_, index);
    const int length = PQgetlength(result_, row_, index);
    switch (PQftype(result_, index)) {
      case kBool:
        // A binary bool is one byte, 0 or 1.
        return data[0] != 0;
      case kInt2:
        return static_cast<std::int16_t>(FromBigEndian(data, length));
      case kInt4:
        return static_cast<std::int32_t>(FromBigEndian(data, length));
      case kInt8:
        return static_cast<std::int64_t>(FromBigEndian(data, length));
      case kFloat4:
      case kFloat8:
        // Floats are cut toward zero: 2.7 gives 2.
        return static_cast<std::int64_t>(Double(index));
      default:
        // Other types are parsed as text; toLongLong gives 0 when the text is not a number.
        return Text(index).toLongLong();
    }
  }
  double Double(int index) const override {
    if (!Ready(index) || PQgetisnull(result_, row_, index)) return 0;
    const char* data = PQgetvalue(result_, row_, index);
    const int length = PQgetlength(result_, row_, index);
    switch (PQftype(result_, index)) {
      case kFloat8: {
        const std::uint64_t bits = FromBigEndian(data, length);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
      }
      // The 4 float4 bytes come back in the low 32 bits.
      case kFloat4: {
        const auto bits = static_cast<std::uint32_t>(FromBigEndian(data, length));
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
      }
      case kBool:
      case kInt2:
      case kInt4:
      case kInt8:
        return static_cast<double>(Int(index));
      default:
        return Text(index).toDouble();
    }
  }
  std::string Blob(int index) const override {
    if (!Ready(index)) return {};
    return std::string(PQgetvalue(result_, row_, index),
                       static_cast<std::size_t>(PQgetlength(result_, row_, index)));
  }
  // Also true when no row is current, so reading after the last row looks like NULL.
  bool IsNull(int index) const override {
    return !Ready(index) || PQgetisnull(result_, row_, index);
  }

 private:
  struct Param {
    bool present = false;
    Oid type = 0;
    std::string bytes;
    int format = 1;  // binary; 0: text
  };
  // Grows the list up to `index` as needed. Gaps are left not present and go out as NULL, so
  // binding only parameter 3 sends $1 and $2 as NULL.
  Param& Slot(int index) {
    if (index < 1) throw ESqlError(QStringLiteral("Parameter %1 is out of range").arg(index));
    if (static_cast<std::size_t>(index) > params_.size())
      params_.resize(static_cast<std::size_t>(index));
    return params_[static_cast<std::size_t>(index - 1)];
  }
  // True only while a row of the result is current and the column exists.
  bool Ready(int index) const {
    return result_ && row_ >= 0 && row_ < PQntuples(result_) && index >= 0 &&
           index < PQnfields(result_);
  }

  // The statement reaches the connection through this reference on each Step, so the statement
  // must not outlive it.
  PgConnection& connection_;
  std::string sql_;
  std::vector<Param> params_;
  PGresult* result_ = nullptr;
  // -1 until the first Step.
  int row_ = -1;
};

class PgConnection final : public SqlConnection {
 public:
  // The arrays point into the settings' QByteArrays, which stay alive through the call. libpq
  // expects both arrays to end with a null entry.
  explicit PgConnection(const StorageSettings& settings) {
    std::vector<const char*> keywords, values;
    for (const auto& [key, value] : settings.Connection) {
      keywords.push_back(key.constData());
      values.push_back(value.constData());
    }
    // UTF8 matches the toUtf8 and fromUtf8 used for every text.
    keywords.push_back("client_encoding");
    values.push_back("UTF8");
    keywords.push_back("application_name");
    values.push_back("qmx-appserver");
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keywords.data(), values.data(), settings.ExpandDbName ? 1 : 0);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      // A null connection object is reported as running out of memory.
      const QString why = conn_ ? Trimmed(PQerrorMessage(conn_)) : QStringLiteral("out of memory");
      // The failed connection object is freed before the error is raised.
      PQfinish(conn_);
      conn_ = nullptr;
      throw ESqlError(
          QStringLiteral("Cannot connect to %1: %2").arg(settings.Describe(), why));
    }
    // Notices ("already exists, skipping" and the like) are nobody's business.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  }
  ~PgConnection() override { PQfinish(conn_); }

  // Changes takes the count from this command's tag.
  void Exec(const char* sql) override {
    PGresult* result = PQexec(conn_, sql);
    Check(result);
    changes_ = Affected(result);
    PQclear(result);
  }
  std::unique_ptr<SqlStatementImpl> Prepare(const char* sql) override {
    return std::make_unique<PgStatement>(*this, sql);
  }
  int Changes() const override { return changes_; }
  void Begin() override { Exec("BEGIN"); }

  PGconn* Handle() const { return conn_; }
  void SetChanges(int changes) { changes_ = changes; }

  // Raises the result's error (and frees the result) unless the command went well.
  void Check(PGresult* result) const {
    // A null result counts as a fatal error, and its message is taken from the connection instead.
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const QString why = Trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    PQclear(result);
    // A failure without a message still raises, with a fixed text.
    throw ESqlError(why.isEmpty() ? QStringLiteral("The database connection failed") : why);
  }
  // PQcmdTuples answers an empty text for commands that report no count, which gives 0.
  static int Affected(PGresult* result) {
    const char* text = PQcmdTuples(result);
    return text && *text ? std::atoi(text) : 0;
  }

 private:
  PGconn* conn_ = nullptr;
  int changes_ = 0;
};

// The first call runs the statement and moves to row 0; each later call moves one row on, stopping
// at the row count. With two rows, calls answer true, true, false, and false again after that.
bool PgStatement::Step() {
  if (!result_) {
    std::vector<Oid> types;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Param& param : params_) {
      // A parameter that is not present goes as type 0 with a null value.
      types.push_back(param.present ? param.type : 0);
      values.push_back(param.present ? param.bytes.data() : nullptr);
      lengths.push_back(static_cast<int>(param.bytes.size()));
      formats.push_back(param.format);
    }
    // The final 1 asks for results in binary form, which the readers above decode.
    PGresult* result = PQexecParams(connection_.Handle(), sql_.c_str(),
                                    static_cast<int>(params_.size()), types.data(), values.data(),
                                    lengths.data(), formats.data(), 1);
    // On failure Check frees the result and raises, and result_ stays null.
    connection_.Check(result);
    result_ = result;
    // Makes SqlDatabase::Changes report this statement's count.
    connection_.SetChanges(PgConnection::Affected(result_));
    row_ = 0;
  } else if (row_ < PQntuples(result_)) {
    ++row_;
  }
  return row_ < PQntuples(result_);
}

}  // namespace

std::unique_ptr<SqlConnection> ConnectPostgres(const StorageSettings& settings) {
  return std::make_unique<PgConnection>(settings);
}

}  // namespace qm::appserver
