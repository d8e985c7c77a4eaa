// Data access objects over SQLite.
//
// A database is opened read-only; a record set runs its query when it opens
// and keeps every row, so the current row, the record count and the finds all
// work on that copy and the database is never touched again by it.
#include "platform/dao/dao.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <unordered_map>
#include <variant>

#include "platform/dao/criteria.h"
#include "platform/dao/jet_sql.h"
#include "platform/dao/lifted_sql.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/names.h"

namespace quillow::dao {
namespace {

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

int32_t ErrorNumber(int rc) {
  switch (rc & 0xff) {
    case SQLITE_CANTOPEN:
      return kDbCannotOpen;
    case SQLITE_NOTADB:
      return kDbUnrecognizedFormat;
    default:
      return kDbEngineErrorBase + (rc & 0xff);
  }
}

// Turns a failure of the engine into a database error: the number of its
// kind and the engine's own message.
void Check(sqlite3* handle, int rc) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  Raise(ErrorNumber(rc), handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
}

Variant ColumnValue(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return Variant(static_cast<int64_t>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
      return Variant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return Variant(std::string(text, sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      return Variant(size == 0 ? std::string() : std::string(bytes, size));
    }
    default:
      return Variant();
  }
}

// The engine's settings for programs that run once per request and open the
// database a few times each: no memory map of the file (a database file
// rewritten in place under a mapping would end the program by a signal
// instead of a database error), no lookaside memory and no page cache
// allocated in bulk at every opening (each is memory the process must touch
// before it reads one row),
// no memory statistics, and no lock around every call on a connection (a
// Database belongs to one owner at a time and is never shared between
// threads). Set once, before SQLite starts; if it has started already
// (another part of the process used it first), the settings are refused and
// its defaults stay, which is only slower.
void ConfigureEngineOnce() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  static_cast<void>(configured);
}

// The wait for a database that another program has locked. A page may run
// dozens of queries, and once a page skips failing statements each of them
// would wait its own time for a lock that stays: the run as a whole gets one
// budget of waiting. Once it is spent, every further wait fails at once and
// the page gives the answer it gives for a failed query.
constexpr std::chrono::milliseconds kBusyBudget{2000};
std::atomic<int64_t> busy_waited_us{0};

int WaitWhileBusy(void*, int attempt) {
  // Short waits first, as a lock taken to replace the file is soon gone.
  static constexpr int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  constexpr int kLast = static_cast<int>(std::size(kDelaysMs)) - 1;
  const int64_t left_us =
      std::chrono::duration_cast<std::chrono::microseconds>(kBusyBudget).count() -
      busy_waited_us.load(std::memory_order_relaxed);
  if (left_us <= 0) return 0;
  const int64_t delay_us =
      std::min<int64_t>(left_us, int64_t{kDelaysMs[std::min(attempt, kLast)]} * 1000);
  const auto start = std::chrono::steady_clock::now();
  sqlite3_sleep(static_cast<int>((delay_us + 999) / 1000));
  const auto waited = std::chrono::steady_clock::now() - start;
  busy_waited_us.fetch_add(
      std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(waited).count()),
      std::memory_order_relaxed);
  return 1;
}

// Set by tests only: runs before every query.
void (*before_query_hook)(void*) = nullptr;
void* before_query_context = nullptr;
// Read by tests only: every preparation of a record set's statement.
std::atomic<int64_t> prepared_statements{0};

// The file a connection was opened on, as it was then.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  struct timespec modified = {};

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

std::optional<FileIdentity> IdentityOf(const std::string& file) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// A column of a query's result: its name and the table it comes from (empty
// for an expression).
struct ResultColumn {
  std::string name;
  std::string table;
};

// What a query's text tells of its result, which no compared literal
// changes: its columns and the tables of its outer FROM clause, with their
// aliases. Shared by the prepared query and every record set it fills.
struct ResultLayout {
  std::vector<ResultColumn> columns;
  std::vector<FromTable> from;
};

// A query prepared once on a connection and run again for every record set
// whose text differs from it only in compared literals (see lifted_sql.h).
struct PreparedQuery {
  Statement statement;
  std::shared_ptr<const ResultLayout> layout;
};
using QueriesByText = std::unordered_map<std::string, std::unique_ptr<PreparedQuery>>;

// The queries kept prepared on one connection, in two key spaces that never
// meet. A text run as written (nothing to lift in it, a parameter of its own,
// or a lifted form that would not do) may read exactly like another text's
// lifted form: "select CodeContexte = ? from Contexte" is also the lifted
// form of "select CodeContexte = 2 from Contexte", whose own statement is its
// text as written, with a column named "CodeContexte = 2". Within one space,
// one key is one query: a text as written is its own key, and the texts of
// one lifted form differ only in the values bound to it.
struct PreparedQueries {
  QueriesByText lifted;      // by lifted text; its values bound at every run
  QueriesByText as_written;  // by the text as written; nothing bound
};

// Connections kept open after their Database is gone, and shared by the
// Databases open on one file at the same time. The pages open the database
// for every query, some a hundred times in one request, and some open it
// again while an outer query's Database is still open (a context's record
// reads its intention and its situation); each opening of a new connection
// reads and parses the schema again. A connection is handed to the next
// opening of the same file instead, as long as the file is the one it was
// opened on (same device and inode, which no other file can take while the
// connection holds it open; same size and modification time, so that a file
// rewritten in place is opened afresh) and is still readable. Sharing is
// sound because a record set reads its rows whole when it opens and resets
// its statement before it returns: no statement of one Database is ever
// pending while another runs. A connection is shared within one thread only.
// Each kept connection also keeps the queries prepared on it.
class ConnectionKeeper {
 public:
  static ConnectionKeeper& Instance() {
    static auto* keeper = new ConnectionKeeper();  // kept to the end of the process
    return *keeper;
  }

  // Records the file of a connection that passed its opening checks; its
  // opener is its first user.
  void Opened(sqlite3* handle, std::string file, const FileIdentity& identity) {
    std::lock_guard<std::mutex> hold(lock_);
    Kept& kept = connections_[handle];
    kept.file = std::move(file);
    kept.identity = identity;
    kept.users = 1;
    kept.user_thread = std::this_thread::get_id();
  }

  // The queries prepared on a connection that is kept, or nullptr. The map
  // stays valid while the caller's Database uses the connection.
  PreparedQueries* QueriesOf(sqlite3* handle) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto entry = connections_.find(handle);
    return entry == connections_.end() ? nullptr : &entry->second.queries;
  }

  // A connection to that file, kept idle or in use by another Database, or
  // nullptr. Connections to an earlier state of the file are closed (once
  // their users are done with them).
  sqlite3* Take(const std::string& file) {
    std::optional<FileIdentity> identity = IdentityOf(file);
    if (identity && ::access(file.c_str(), R_OK) != 0) identity.reset();
    std::vector<sqlite3*> stale;
    std::vector<PreparedQueries> stale_queries;  // finished before their connections close
    sqlite3* found = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (auto entry = connections_.begin(); entry != connections_.end();) {
        Kept& kept = entry->second;
        if (kept.file != file || kept.stale) {
          ++entry;
        } else if (identity && kept.identity == *identity) {
          if (found == nullptr &&
              (kept.users == 0 || kept.user_thread == std::this_thread::get_id())) {
            found = entry->first;
            ++kept.users;
            kept.user_thread = std::this_thread::get_id();
          }
          ++entry;
        } else if (kept.users > 0) {
          kept.stale = true;  // closed when its last user releases it
          ++entry;
        } else {
          stale.push_back(entry->first);
          stale_queries.push_back(std::move(kept.queries));
          entry = connections_.erase(entry);
        }
      }
    }
    stale_queries.clear();
    for (sqlite3* handle : stale) sqlite3_close_v2(handle);
    return found;
  }

  // One user fewer. A connection nobody uses is kept idle (the oldest idle
  // one closed when there are too many), or closed when it is stale, not
  // recorded, or left with a statement or a transaction open.
  void Release(sqlite3* handle) {
    if (handle == nullptr) return;
    sqlite3* to_close = handle;
    PreparedQueries closed_queries;  // finished before their connection closes
    {
      std::lock_guard<std::mutex> hold(lock_);
      const auto entry = connections_.find(handle);
      if (entry != connections_.end()) {
        Kept& kept = entry->second;
        if (--kept.users > 0) return;
        if (!kept.stale && !AnyStatementRunning(handle) && sqlite3_get_autocommit(handle) != 0) {
          kept.idle_since = ++releases_;
          to_close = nullptr;
          std::size_t idle = 0;
          auto oldest = connections_.end();
          for (auto other = connections_.begin(); other != connections_.end(); ++other) {
            if (other->second.users > 0) continue;
            ++idle;
            if (oldest == connections_.end() ||
                other->second.idle_since < oldest->second.idle_since) {
              oldest = other;
            }
          }
          if (idle > kMaxIdle) {
            to_close = oldest->first;
            closed_queries = std::move(oldest->second.queries);
            connections_.erase(oldest);
          }
        } else {
          closed_queries = std::move(kept.queries);
          connections_.erase(entry);
        }
      }
    }
    closed_queries = {};
    if (to_close != nullptr) sqlite3_close_v2(to_close);
  }

 private:
  static constexpr std::size_t kMaxIdle = 4;
  struct Kept {
    std::string file;
    FileIdentity identity;
    int users = 0;
    std::thread::id user_thread;  // the thread of its users while it has any
    bool stale = false;           // its file has changed since: never handed out again
    uint64_t idle_since = 0;      // when its last user released it
    PreparedQueries queries;
  };

  static bool AnyStatementRunning(sqlite3* handle) {
    for (sqlite3_stmt* statement = sqlite3_next_stmt(handle, nullptr); statement != nullptr;
         statement = sqlite3_next_stmt(handle, statement)) {
      if (sqlite3_stmt_busy(statement) != 0) return true;
    }
    return false;
  }

  std::mutex lock_;
  std::unordered_map<sqlite3*, Kept> connections_;  // every connection that may be kept
  uint64_t releases_ = 0;
};

// Only blanks and semicolons may follow the one statement of a source.
bool OnlyStatementEnd(std::string_view rest) {
  return std::all_of(rest.begin(), rest.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';';
  });
}

struct KeysHash {
  std::size_t operator()(const std::vector<CriteriaKey>& keys) const {
    std::size_t hash = keys.size();
    for (const CriteriaKey& key : keys) {
      hash = hash * 1000003 ^ std::hash<CriteriaKey>()(key);
    }
    return hash;
  }
};

// The rows of a record set by the values of some of its columns: for each
// combination of values, the positions of the rows that hold it, ascending.
using EqualityIndex =
    std::unordered_map<std::vector<CriteriaKey>, std::vector<std::size_t>, KeysHash>;

}  // namespace

struct Recordset::Data {
  using Column = ResultColumn;

  explicit Data(std::shared_ptr<const ResultLayout> result_layout)
      : layout(std::move(result_layout)), columns(layout->columns), from(layout->from) {}

  std::shared_ptr<const ResultLayout> layout;
  const std::vector<Column>& columns;
  const std::vector<FromTable>& from;
  std::vector<Variant> cells;  // row after row
  std::size_t row_count = 0;
  std::size_t current = 0;
  bool no_match = false;
  // Built the first time a find compares that set of columns (ascending).
  std::map<std::vector<int>, EqualityIndex> indexes;
  // Column names already looked up, with their positions (see KnownColumn).
  mutable std::vector<std::pair<std::string, int>> known_names;
  // Reused by every find (see FindEqual).
  std::vector<std::pair<int, const CriteriaKey*>> wanted_scratch;
  std::vector<int> on_scratch;
  std::vector<CriteriaKey> keys_scratch;

  std::span<const Variant> Row(std::size_t row) const {
    return std::span<const Variant>(cells).subspan(row * columns.size(), columns.size());
  }

  // The position of a column by its name, or -1. A name that no column bears
  // as a whole may be "Table.Column", the table named as such or by its alias.
  int ColumnOf(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (SameName(columns[i].name, name)) return static_cast<int>(i);
    }
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return -1;
    const std::string_view qualifier = name.substr(0, dot), column = name.substr(dot + 1);
    if (qualifier.empty()) return -1;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (!SameName(columns[i].name, column) || columns[i].table.empty()) continue;
      if (SameName(columns[i].table, qualifier)) return static_cast<int>(i);
      for (const FromTable& table : from) {
        if (!table.alias.empty() && SameName(table.alias, qualifier) &&
            SameName(table.table, columns[i].table)) {
          return static_cast<int>(i);
        }
      }
    }
    return -1;
  }

  int KnownColumn(std::string_view name) const {
    // The criteria of a page's finds name the same few columns thousands of
    // times: a name met before is found by its bytes.
    for (const auto& [known, column] : known_names) {
      if (known == name) return column;
    }
    const int column = ColumnOf(name);
    if (column < 0) Raise(kDbItemNotFound);
    if (known_names.size() < 8) known_names.emplace_back(std::string(name), column);
    return column;
  }

  const EqualityIndex& IndexOn(const std::vector<int>& on) {
    auto [entry, created] = indexes.try_emplace(on);
    if (created) {
      std::vector<CriteriaKey> keys(on.size());
      for (std::size_t row = 0; row < row_count; ++row) {
        const std::span<const Variant> values = Row(row);
        bool has_null = false;
        for (std::size_t k = 0; k < on.size() && !has_null; ++k) {
          std::optional<CriteriaKey> key = KeyOf(values[on[k]]);
          has_null = !key;
          if (key) keys[k] = std::move(*key);
        }
        if (!has_null) entry->second[keys].push_back(row);
      }
    }
    return entry->second;
  }

  // The first row from `start` on whose columns equal the literals.
  std::optional<std::size_t> FindEqual(const std::vector<Comparison>& comparisons,
                                       std::size_t start) {
    // The columns compared, ascending, each once. A page runs thousands of
    // finds on one record set, so the lists are kept and reused.
    std::vector<std::pair<int, const CriteriaKey*>>& wanted = wanted_scratch;
    wanted.clear();
    for (const Comparison& comparison : comparisons) {
      auto same = std::find_if(wanted.begin(), wanted.end(),
                               [&](const auto& entry) { return entry.first == comparison.column; });
      if (same == wanted.end()) {
        wanted.emplace_back(comparison.column, &comparison.literal);
      } else if (*same->second != comparison.literal) {
        return std::nullopt;
      }
    }
    std::sort(wanted.begin(), wanted.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int>& on = on_scratch;
    std::vector<CriteriaKey>& keys = keys_scratch;
    on.clear();
    keys.clear();
    for (const auto& [column, literal] : wanted) {
      on.push_back(column);
      keys.push_back(*literal);
    }
    const EqualityIndex& index = IndexOn(on);
    const auto found = index.find(keys);
    if (found == index.end()) return std::nullopt;
    const std::vector<std::size_t>& rows = found->second;
    const auto row = std::lower_bound(rows.begin(), rows.end(), start);
    if (row == rows.end()) return std::nullopt;
    return *row;
  }

  // Makes current the first row from `start` on that meets the criteria. When
  // none does, the current row stays where it was.
  void Find(std::string_view text, std::size_t start) {
    const Criteria criteria =
        Criteria::Parse(text, [this](std::string_view name) { return KnownColumn(name); });
    std::optional<std::size_t> found;
    if (criteria.Conjunction()) {
      found = FindEqual(*criteria.Conjunction(), start);
    } else {
      for (std::size_t row = start; row < row_count && !found; ++row) {
        if (criteria.Matches(Row(row))) found = row;
      }
    }
    no_match = !found;
    if (found) current = *found;
  }
};

Recordset::Recordset(std::unique_ptr<Data> data) : data_(std::move(data)) {}
Recordset::~Recordset() = default;

int32_t Recordset::RecordCount() const { return static_cast<int32_t>(data_->row_count); }

bool Recordset::Eof() const { return data_->current >= data_->row_count; }

void Recordset::MoveNext() {
  if (Eof()) Raise(kDbNoCurrentRecord);
  ++data_->current;
}

void Recordset::FindFirst(std::string_view criteria) { data_->Find(criteria, 0); }

void Recordset::FindNext(std::string_view criteria) { data_->Find(criteria, data_->current + 1); }

bool Recordset::NoMatch() const { return data_->no_match; }

Field Recordset::Fields(std::string_view name) const {
  const int column = data_->KnownColumn(name);
  if (Eof()) Raise(kDbNoCurrentRecord);
  return Field{data_->Row(data_->current)[column]};
}

void Database::Closer::operator()(sqlite3* handle) const noexcept {
  ConnectionKeeper::Instance().Release(handle);
}

Database::Database(sqlite3* handle) : handle_(handle) {}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

namespace {

// The most queries kept prepared on one connection; a page runs a few dozen
// different ones at most.
constexpr std::size_t kMaxPreparedQueries = 64;

// Prepares a carried text, its compared literals lifted where the statement
// allows it; otherwise (the lifted text does not prepare, or a column's name
// would show a parameter) the text as it is, lifted emptied to match. A text
// that does not prepare fails with the engine's message for the text as
// written.
std::unique_ptr<PreparedQuery> PrepareQuery(sqlite3* handle, const std::string& sql,
                                            LiftedSql& lifted) {
  auto query = std::make_unique<PreparedQuery>();
  auto prepare = [&](const std::string& text) {
    prepared_statements.fetch_add(1, std::memory_order_relaxed);
    sqlite3_stmt* prepared = nullptr;
    const char* rest = nullptr;
    const int rc =
        sqlite3_prepare_v2(handle, text.data(), static_cast<int>(text.size()), &prepared, &rest);
    query->statement.reset(prepared);
    const bool one_statement =
        rc == SQLITE_OK && prepared != nullptr &&
        OnlyStatementEnd(std::string_view(rest, text.data() + text.size() - rest));
    return std::pair<int, bool>(rc, one_statement);
  };
  bool prepared = false;
  if (!lifted.values.empty()) {
    const auto [rc, one_statement] = prepare(lifted.text);
    sqlite3_stmt* statement = query->statement.get();
    prepared = one_statement &&
               sqlite3_bind_parameter_count(statement) == static_cast<int>(lifted.values.size());
    for (int i = 0; prepared && i < sqlite3_column_count(statement); ++i) {
      const char* name = sqlite3_column_name(statement, i);
      prepared = name == nullptr || std::strchr(name, '?') == nullptr;
    }
    if (!prepared) lifted = LiftedSql{sql, {}};
  }
  if (!prepared) {
    const auto [rc, one_statement] = prepare(sql);
    Check(handle, rc);
    if (!one_statement) Raise(kDbSyntaxError);  // no statement, or more than one
  }
  sqlite3_stmt* statement = query->statement.get();
  auto layout = std::make_shared<ResultLayout>();
  layout->from = OuterFromTables(sql);
  const int column_count = sqlite3_column_count(statement);
  for (int i = 0; i < column_count; ++i) {
    const char* name = sqlite3_column_name(statement, i);
    const char* table = sqlite3_column_table_name(statement, i);
    layout->columns.push_back({name ? name : "", table ? table : ""});
  }
  query->layout = std::move(layout);
  return query;
}

// Puts a prepared statement back to its start, its values unbound, however
// the reading ends.
struct ResetWhenDone {
  sqlite3_stmt* statement;
  ~ResetWhenDone() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

}  // namespace

std::unique_ptr<Recordset> Database::OpenRecordset(std::string_view source, int type) {
  if (type != dbOpenDynaset) Raise(kDbInvalidArgument);
  if (before_query_hook != nullptr) before_query_hook(before_query_context);
  sqlite3* handle = handle_.get();
  const std::string sql = CarryJetToSqlite(source);
  LiftedSql lifted = LiftComparedLiterals(sql);

  // The query prepared for this text on this connection before, or prepared
  // now (and kept, where the connection is kept).
  PreparedQueries* kept = ConnectionKeeper::Instance().QueriesOf(handle);
  PreparedQuery* query = nullptr;
  if (kept != nullptr) {
    // A statement is kept under the text it was prepared from: the lifted
    // text, or the text as written where there is nothing to lift or the
    // lifted text would not do.
    if (!lifted.values.empty()) {
      if (const auto found = kept->lifted.find(lifted.text); found != kept->lifted.end()) {
        query = found->second.get();
      }
    }
    if (query == nullptr) {
      if (const auto written = kept->as_written.find(sql); written != kept->as_written.end()) {
        query = written->second.get();
        if (!lifted.values.empty()) lifted = LiftedSql{sql, {}};
      }
    }
  }
  std::unique_ptr<PreparedQuery> unkept;
  if (query == nullptr) {
    unkept = PrepareQuery(handle, sql, lifted);
    query = unkept.get();
    if (kept != nullptr && kept->lifted.size() + kept->as_written.size() < kMaxPreparedQueries) {
      if (lifted.values.empty()) {
        kept->as_written[sql] = std::move(unkept);
      } else {
        kept->lifted[lifted.text] = std::move(unkept);
      }
    }
  }
  sqlite3_stmt* statement = query->statement.get();
  const ResetWhenDone reset{statement};
  for (std::size_t i = 0; i < lifted.values.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const auto& value = lifted.values[i];
    int rc = SQLITE_OK;
    if (const auto* integer = std::get_if<int64_t>(&value)) {
      rc = sqlite3_bind_int64(statement, index, *integer);
    } else {
      const std::string& text = std::get<std::string>(value);
      rc = sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_STATIC);
    }
    Check(handle, rc);
  }

  auto data = std::make_unique<Recordset::Data>(query->layout);
  const int column_count = static_cast<int>(data->columns.size());
  for (;;) {
    const int step = sqlite3_step(statement);
    if (step == SQLITE_DONE) break;
    Check(handle, step);
    for (int i = 0; i < column_count; ++i) data->cells.push_back(ColumnValue(statement, i));
    ++data->row_count;
  }
  return std::unique_ptr<Recordset>(new Recordset(std::move(data)));
}

Database Workspace::OpenDatabase(std::string_view path) {
  ConfigureEngineOnce();
  if (path.empty()) Raise(kDbCannotOpen, sqlite3_errstr(SQLITE_CANTOPEN));
  std::string file = ResolveDrivePath(path);
  // SQLite here reads names that begin with "file:" as URIs; a path is a path.
  if (file.starts_with("file:")) file = "./" + file;

  // A kept connection is handed out only while its file is still the regular
  // file it was opened on: no folder check is needed before it.
  if (sqlite3* kept = ConnectionKeeper::Instance().Take(file)) return Database(kept);
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) {
    Raise(kDbCannotOpen, sqlite3_errstr(SQLITE_CANTOPEN));
  }
  // The file as it was before the opening: a connection is kept only when
  // nothing replaced the file meanwhile.
  const std::optional<FileIdentity> identity = IdentityOf(file);

  sqlite3* opened = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
  Database database(opened);  // owns the handle even when the opening failed
  Check(opened, rc);
  // Double quotes name columns only: a misspelt name must fail, not turn into a text.
  sqlite3_db_config(opened, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(opened, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // Other programs only read the file; a moment's wait covers its
  // replacement, within the run's one budget of waiting.
  sqlite3_busy_handler(opened, WaitWhileBusy, nullptr);

  // Reading the schema tells at once whether the file is a database at all; an
  // empty file is none, although SQLite would take it for an empty database.
  Check(opened,
        sqlite3_exec(opened, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr));
  sqlite3_stmt* prepared = nullptr;
  Check(opened, sqlite3_prepare_v2(opened, "PRAGMA page_count", -1, &prepared, nullptr));
  Statement pages(prepared);
  Check(opened, sqlite3_step(pages.get()));
  if (sqlite3_column_int64(pages.get(), 0) == 0) {
    Raise(kDbUnrecognizedFormat, sqlite3_errstr(SQLITE_NOTADB));
  }
  if (identity && IdentityOf(file) == identity) {
    ConnectionKeeper::Instance().Opened(opened, file, *identity);
  }
  return database;
}

namespace testing {

void SetBeforeQueryHook(void (*hook)(void*), void* context) {
  before_query_hook = hook;
  before_query_context = context;
}

void RestoreBusyBudget() { busy_waited_us.store(0, std::memory_order_relaxed); }

int64_t PreparedStatements() { return prepared_statements.load(std::memory_order_relaxed); }

}  // namespace testing

Workspace& Engine::Workspaces(int index) {
  if (index != 0) Raise(kSubscriptOutOfRange);
  return default_workspace_;
}

Engine& DBEngine() {
  static Engine engine;
  return engine;
}

}  // namespace quillow::dao
