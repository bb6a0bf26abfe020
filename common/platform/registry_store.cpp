/*
 * Keeps a registry-like tree of keys and values in one SQLite file: reg_key rows point to their
 * parent's id, reg_value rows to their key's id, and each row carries a case-folded name that
 * lookups and uniqueness use. Each public RegistryStore call takes the calling thread's Connection
 * from ConnectionFor and runs one transaction through Connection::Transaction. Inside that
 * transaction ResolveKey walks the path to a key id, and then a cached prepared statement is
 * stepped through OnKeyStmt. A body reports a SQLite failure by returning kSqlFailed and leaving
 * the code in Connection's lastRc_; Transaction then retries on busy, rolls back, or maps the code
 * to a RegStatus. Connection records whether the file opened writable, read-only, missing or
 * broken, and ConnectionFor reopens it after a fork or when the file at the path is replaced.
 */
#include "common/platform/registry_store.h"

#include "common/platform/paths.h"
#include "common/platform/utf8.h"
#include "common/services/log.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace vx {
namespace {

// ---------------------------------------------------------------------------------------
// Names

// Upper case to lower case for the scripts that names of this system use.
char32_t FoldChar(char32_t c) {
    // ASCII letters move 0x20 up, e.g. 'A' (0x41) becomes 'a' (0x61).
    if (c >= 'A' && c <= 'Z') {
        return c + 0x20;
    }
    // In these ranges the lower case form lies 0x20 above; 0xD7 and 0x3A2 sit inside the ranges
    // but fall through and come back unchanged.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2)) {
        return c + 0x20;
    }
    // This range maps 0x50 up, e.g. 0x400 becomes 0x450.
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    // This upper case letter's lower case form lies outside its block, at 0xFF.
    if (c == 0x178) {
        return 0xFF;
    }
    // Latin Extended-A pairs: upper case on even code points, except in the two runs where
    // the pairs start on an odd one (with Ł, Ń, Ź, Ż among them).
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        // In these runs the odd code point is upper case, e.g. 0x139 becomes 0x13A, and 0x13A
        // stays as it is.
        return (c & 1) != 0 ? c + 1 : c;
    }
    // In the rest of the block the even code point is upper case, e.g. 0x100 becomes 0x101; the
    // four listed code points are returned unchanged.
    if (c >= 0x100 && c <= 0x177 && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
        return (c & 1) == 0 ? c + 1 : c;
    }
    // Any other code point is returned unchanged, so letters outside these ranges compare exactly.
    return c;
}

// ---------------------------------------------------------------------------------------
// Connection of one thread

constexpr sqlite3_int64 kHiveMachine = 1;
constexpr sqlite3_int64 kHiveUser = 2;
constexpr int kSchemaVersion = 1;
// Counted in UTF-8 characters (CountChars), not bytes.
constexpr std::size_t kMaxKeyNameChars = 255;
// Internal result of a body whose SQLite call failed; the code is in Connection::lastRc.
constexpr RegStatus kSqlFailed = -1;

// Indexes both kSqlText and Connection::stmts_, so the order of entries here must match the order
// of the texts; kSqlCount sizes both arrays.
enum Sql {
    kBegin,
    kBeginImmediate,
    kCommit,
    kRollback,
    kFindKey,
    kInsertKey,
    kFindValue,
    kUpsertValue,
    kDeleteValue,
    kEnumKey,
    kEnumValue,
    kListKeys,
    kListValues,
    kDeleteTreeValues,
    kDeleteTreeKeys,
    kSqlCount
};

// Subkeys list and enumerate in fold order (id breaks ties) and values in id order, which is
// creation order. The enumerate queries pick one row with OFFSET. The upsert updates only type and
// data, so a stored name keeps its spelling. The two tree deletes collect the key and all its
// descendants with a recursive query.
constexpr std::array<const char*, kSqlCount> kSqlText = {
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT id FROM reg_key WHERE parent = ?1 AND fold = ?2",
    "INSERT INTO reg_key(parent, name, fold) VALUES(?1, ?2, ?3)",
    "SELECT name, type, data FROM reg_value WHERE key = ?1 AND fold = ?2",
    "INSERT INTO reg_value(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM reg_value WHERE key = ?1 AND fold = ?2",
    "SELECT name FROM reg_key WHERE parent = ?1 ORDER BY fold, id LIMIT 1 OFFSET ?2",
    "SELECT name, type, data FROM reg_value WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "SELECT name FROM reg_key WHERE parent = ?1 ORDER BY fold, id",
    "SELECT name, type, data FROM reg_value WHERE key = ?1 ORDER BY id",
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
    "SELECT k.id FROM reg_key k JOIN tree t ON k.parent = t.id) "
    "DELETE FROM reg_value WHERE key IN (SELECT id FROM tree)",
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
    "SELECT k.id FROM reg_key k JOIN tree t ON k.parent = t.id) "
    "DELETE FROM reg_key WHERE id IN (SELECT id FROM tree)",
};

// UNIQUE(parent, fold) and UNIQUE(key, fold) make names unique regardless of case. INSERT OR
// IGNORE lets the hive rows be inserted again without error. AUTOINCREMENT keeps new key ids above
// the fixed hive ids 1 and 2.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reg_key("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS reg_value("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
    " UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO reg_key(id, parent, name, fold) VALUES"
    " (1, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),"
    " (2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user');"
    "PRAGMA user_version = 1;";

// sqlite3_close_v2 defers the real close while statements are still open, but Connection::Close
// finalizes the statements first anyway.
struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbPtr = std::unique_ptr<sqlite3, DbClose>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// Resets a statement when the scope that stepped it ends.
class StmtUse {
public:
    explicit StmtUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
    // Resetting releases the statement's read state so it can run again. Clearing drops the
    // SQLITE_STATIC bindings, which point into caller buffers that may no longer exist.
    ~StmtUse() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    StmtUse(const StmtUse&) = delete;
    StmtUse& operator=(const StmtUse&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_;
};

// An empty view may have a null data(), and a null pointer would bind SQL NULL and break the NOT
// NULL columns, so "" is passed instead. SQLITE_STATIC means the bytes must stay alive until the
// statement is reset.
void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text(stmt, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_STATIC);
}

void BindBlob(sqlite3_stmt* stmt, int index, std::string_view data) {
    sqlite3_bind_blob(stmt, index, data.empty() ? "" : data.data(), static_cast<int>(data.size()),
                      SQLITE_STATIC);
}

// The blob pointer is fetched before the size, and a null pointer (NULL or empty column) gives an
// empty string.
std::string ColumnBytes(sqlite3_stmt* stmt, int column) {
    const void* bytes = sqlite3_column_blob(stmt, column);
    const int size = sqlite3_column_bytes(stmt, column);
    return bytes == nullptr ? std::string() : std::string(static_cast<const char*>(bytes), size);
}

bool IsBusy(int rc) {
    // Extended result codes keep the primary code in the low byte, so a busy variant such as
    // SQLITE_BUSY_SNAPSHOT still counts as busy.
    const int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// PrepareSchema also returns SQLITE_NOTADB for a file of another format, so such a file is treated
// as corrupt too.
bool IsCorrupt(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// One line in the log per file and kind of problem, however many threads meet it.
void ReportProblem(const std::string& text) {
    // Process-wide and guarded by one mutex; the lock covers only the set, so the log call runs
    // outside it. The text includes the path, so each file and message is logged once.
    static std::mutex mutex;
    static std::set<std::string> reported;
    {
        const std::lock_guard lock(mutex);
        if (!reported.insert(text).second) {
            return;
        }
    }
    Log(0, text.c_str());
}

class Connection {
public:
    // Opens at once, so mode_ is always set after construction; pid_ lets ConnectionFor detect a
    // fork.
    explicit Connection(std::string file) : file_(std::move(file)), pid_(getpid()) { Open(); }
    ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& File() const { return file_; }
    pid_t Pid() const { return pid_; }
    const std::string& Problem() const { return problem_; }

    // True while this connection still refers to the file now at that path.
    bool StillCurrent() const {
        struct stat now {};
        const bool exists = stat(file_.c_str(), &now) == 0;
        // A missing store stays current only while no file exists at the path; once one appears,
        // it is reopened.
        if (mode_ == Mode::Missing) {
            return !exists;
        }
        // A file that was deleted and recreated, or replaced, gets a new device or inode, so the
        // old handle is dropped.
        return exists && now.st_dev == dev_ && now.st_ino == ino_;
    }

    // A connection inherited through fork() must not be used or closed by the child.
    void Abandon() {
        // The handles are released without being closed. The parent still owns them, and the child
        // opens a fresh connection.
        for (auto& stmt : stmts_) {
            static_cast<void>(stmt.release());
        }
        static_cast<void>(db_.release());
    }

    // Runs the body in one transaction, retrying while another connection holds the lock.
    template <class Body> RegStatus Transaction(bool write, Body&& body) {
        // Only ReadOnly and Missing reach Open here; a Broken store is left for ConnectionFor to
        // reopen when the file changes.
        if (write && mode_ != Mode::Ready && mode_ != Mode::Broken) {
            Open(); // the folder may have become writable
        }
        if (mode_ == Mode::Broken) {
            return kRegBadDatabase;
        }
        if (mode_ == Mode::Missing) {
            return write ? kRegAccessDenied : kRegNotFound;
        }
        if (write && mode_ == Mode::ReadOnly) {
            return kRegAccessDenied;
        }
        // A busy store is retried for up to 60 seconds in all before kRegIoFailed is returned.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            RegStatus status = kSqlFailed;
            // BEGIN IMMEDIATE takes the write lock at the start, so a busy store fails here and is
            // retried, rather than failing halfway through the body.
            lastRc_ = Exec(write ? kBeginImmediate : kBegin);
            if (lastRc_ == SQLITE_OK) {
                status = body();
                // Any status other than kSqlFailed, kRegNotFound included, is committed; only a
                // SQLite failure rolls the work back.
                if (status != kSqlFailed) {
                    lastRc_ = Exec(kCommit);
                    if (lastRc_ == SQLITE_OK) {
                        return status;
                    }
                    status = kSqlFailed;
                }
                // The rollback result is ignored; lastRc_ still holds the failure that decides
                // whether to retry.
                Exec(kRollback);
            }
            if (!IsBusy(lastRc_) || std::chrono::steady_clock::now() >= deadline) {
                return Failure(lastRc_);
            }
            std::this_thread::sleep_for(pause);
            // Pauses double up to a limit: 1, 2, 4, 8, 16, 32, 32 ms and so on.
            pause = std::min(pause * 2, std::chrono::milliseconds(32));
        }
    }

    // Statements are prepared once per connection and kept. If preparing fails, the slot stays
    // empty, the code goes to lastRc_, and the next call tries again.
    sqlite3_stmt* Stmt(Sql which) {
        auto& stmt = stmts_[which];
        if (!stmt) {
            sqlite3_stmt* raw = nullptr;
            lastRc_ = sqlite3_prepare_v3(db_.get(), kSqlText[which], -1, SQLITE_PREPARE_PERSISTENT,
                                         &raw, nullptr);
            stmt.reset(raw);
        }
        return stmt.get();
    }

    // Steps a statement; a failure is kept for the transaction to judge.
    int Step(sqlite3_stmt* stmt) {
        const int rc = sqlite3_step(stmt);
        // SQLITE_ROW and SQLITE_DONE leave lastRc_ untouched, so it holds SQLITE_OK from BEGIN
        // unless a step fails.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            lastRc_ = rc;
        }
        return rc;
    }

    void SetFailure(int rc) { lastRc_ = rc; }
    sqlite3* Db() const { return db_.get(); }

private:
    enum class Mode { Ready, ReadOnly, Missing, Broken };

    // Reports a failed prepare with lastRc_ and turns a finished step into SQLITE_OK. The reset
    // happens at once, because transaction statements take no bindings.
    int Exec(Sql which) {
        sqlite3_stmt* stmt = Stmt(which);
        if (stmt == nullptr) {
            return lastRc_;
        }
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
    }

    // A corrupt code also switches the connection to Broken, so later calls fail at once with
    // kRegBadDatabase.
    RegStatus Failure(int rc) {
        if (IsCorrupt(rc)) {
            SetBroken(rc);
            return kRegBadDatabase;
        }
        switch (rc & 0xFF) {
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return kRegAccessDenied;
        case SQLITE_TOOBIG:
        case SQLITE_RANGE:
            return kRegInvalidParameter;
        default:
            return kRegIoFailed;
        }
    }

    // The connection stays Broken until StillCurrent sees another file at the path.
    void SetBroken(int rc) {
        mode_ = Mode::Broken;
        problem_ = "Settings store " + file_ + " cannot be read (" + sqlite3_errstr(rc) +
                   "); defaults are used and nothing is saved";
        ReportProblem(problem_);
    }

    void Close() {
        // Statements are finalized before the database is closed.
        for (auto& stmt : stmts_) {
            stmt.reset();
        }
        db_.reset();
    }

    // If stat fails, the earlier device and inode are kept (0 and 0 at first).
    void Remember() {
        struct stat now {};
        if (stat(file_.c_str(), &now) == 0) {
            dev_ = now.st_dev;
            ino_ = now.st_ino;
        }
    }

    // Opens the file writable, else readable, else as a store that is empty and read-only.
    void Open() {
        // Open runs both from the constructor and from Transaction, so any earlier handles are
        // closed first and the old problem text is cleared.
        Close();
        problem_.clear();
        std::error_code ignored;
        // Errors are ignored; if the folder cannot be made, the open below fails and decides the
        // mode.
        std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ignored);
        int rc = OpenWritable();
        if (rc == SQLITE_OK) {
            mode_ = Mode::Ready;
            Remember();
            return;
        }
        // Remember comes before SetBroken, so StillCurrent can later notice when the file is
        // replaced.
        if (IsCorrupt(rc)) {
            Remember();
            SetBroken(rc);
            return;
        }
        const int writableRc = rc;
        Close();
        struct stat info {};
        // No file and no way to create it: reads return kRegNotFound and writes kRegAccessDenied.
        if (stat(file_.c_str(), &info) != 0) {
            mode_ = Mode::Missing;
            problem_ = "Settings store " + file_ + " cannot be created (" +
                       sqlite3_errstr(writableRc) + "); defaults are used and nothing is saved";
            ReportProblem(problem_);
            return;
        }
        Remember();
        rc = OpenReadOnly("?mode=ro");
        if (rc != SQLITE_OK && !IsCorrupt(rc)) {
            Close();
            // immutable=1 makes SQLite skip locking and change checks, a second way in when
            // mode=ro fails, for example beside a read-only folder.
            rc = OpenReadOnly("?immutable=1");
        }
        if (IsCorrupt(rc)) {
            SetBroken(rc);
            return;
        }
        // A read-only file that still lacks the tables reaches this branch, because
        // PrepareSchema(false) answers SQLITE_READONLY for it.
        if (rc != SQLITE_OK) {
            mode_ = Mode::Broken;
            problem_ = "Settings store " + file_ + " cannot be opened (" + sqlite3_errstr(rc) +
                       "); defaults are used and nothing is saved";
            ReportProblem(problem_);
            return;
        }
        mode_ = Mode::ReadOnly;
        problem_ = "Settings store " + file_ + " is read-only (" + sqlite3_errstr(writableRc) +
                   "); settings are not saved";
        ReportProblem(problem_);
    }

    int OpenWritable() {
        sqlite3* raw = nullptr;
        // NOMUTEX is enough because each connection is used only by the thread that opened it.
        int rc = sqlite3_open_v2(file_.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is owned before rc is
        // checked.
        db_.reset(raw);
        if (rc != SQLITE_OK) {
            return rc;
        }
        // The file may open read-only despite READWRITE, for example because of its permissions;
        // that is treated like a failed writable open.
        if (sqlite3_db_readonly(db_.get(), "main") == 1) {
            return SQLITE_READONLY;
        }
        // The busy timeout waits inside SQLite, and RetryBusy and Transaction wait outside it when
        // it runs out.
        sqlite3_busy_timeout(db_.get(), 5000);
        sqlite3_extended_result_codes(db_.get(), 1);
        // WAL lets readers keep going while another connection writes.
        rc = RetryBusy([this] {
            return sqlite3_exec(db_.get(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        });
        if (rc != SQLITE_OK) {
            return rc;
        }
        // The result is ignored; this setting only affects how often data is flushed to disk.
        sqlite3_exec(db_.get(), "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        return RetryBusy([this] { return PrepareSchema(true); });
    }

    int OpenReadOnly(const char* query) {
        sqlite3* raw = nullptr;
        // The path becomes URI text, so only the characters that URI parsing would take as syntax
        // are escaped.
        const std::string uri = "file:" + UriPath(file_) + query;
        int rc =
            sqlite3_open_v2(uri.c_str(), &raw,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        db_.reset(raw);
        if (rc != SQLITE_OK) {
            return rc;
        }
        sqlite3_busy_timeout(db_.get(), 5000);
        return RetryBusy([this] { return PrepareSchema(false); });
    }

    static std::string UriPath(const std::string& path) {
        std::string out;
        for (const char ch : path) {
            // Each escaped byte becomes two upper case hex digits, e.g. '?' (0x3F) becomes "%3F"
            // and '#' (0x23) becomes "%23".
            if (ch == '%' || ch == '?' || ch == '#') {
                static constexpr char kHex[] = "0123456789ABCDEF";
                out += '%';
                out += kHex[(static_cast<unsigned char>(ch) >> 4) & 0xF];
                out += kHex[static_cast<unsigned char>(ch) & 0xF];
            } else {
                out += ch;
            }
        }
        return out;
    }

    // Unlike Transaction, this retries with a fixed 5 ms pause and returns the raw SQLite code.
    template <class F> static int RetryBusy(F&& attempt) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const int rc = attempt();
            if (!IsBusy(rc) || std::chrono::steady_clock::now() >= deadline) {
                return rc;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Checks that the file is a store of this format, creating the tables in a new file.
    int PrepareSchema(bool mayCreate) {
        int version = 0;
        int rc = UserVersion(version);
        if (rc != SQLITE_OK) {
            return rc;
        }
        if (version == kSchemaVersion) {
            return SQLITE_OK;
        }
        // A nonzero version other than kSchemaVersion counts as not-a-database (Broken). A fresh
        // file that cannot be written answers SQLITE_READONLY.
        if (version != 0 || !mayCreate) {
            return version != 0 ? SQLITE_NOTADB : SQLITE_READONLY;
        }
        // The write lock is taken before the tables are made, so two processes creating the same
        // new file cannot both run kSchema.
        rc = sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            return rc;
        }
        // Another process may have created the tables while this one waited.
        rc = UserVersion(version);
        if (rc == SQLITE_OK && version == 0) {
            rc = ForeignTables();
            if (rc == SQLITE_OK) {
                rc = sqlite3_exec(db_.get(), kSchema, nullptr, nullptr, nullptr);
            }
        } else if (rc == SQLITE_OK && version != kSchemaVersion) {
            rc = SQLITE_NOTADB;
        }
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr);
        }
        // Any failure, including the NOTADB from a foreign or unknown-version file, undoes the
        // partial schema.
        if (rc != SQLITE_OK) {
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return rc;
    }

    int UserVersion(int& version) {
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(db_.get(), "PRAGMA user_version", -1, &raw, nullptr);
        const StmtPtr stmt(raw);
        if (rc != SQLITE_OK) {
            return rc;
        }
        rc = sqlite3_step(stmt.get());
        if (rc != SQLITE_ROW) {
            return rc == SQLITE_DONE ? SQLITE_NOTADB : rc;
        }
        version = sqlite3_column_int(stmt.get(), 0);
        return SQLITE_OK;
    }

    // A database of something else is not taken over.
    int ForeignTables() {
        sqlite3_stmt* raw = nullptr;
        // sqlite_sequence is the table that AUTOINCREMENT creates, so it counts as one of this
        // store's own.
        int rc = sqlite3_prepare_v2(db_.get(),
                                    "SELECT count(*) FROM sqlite_schema WHERE name NOT IN "
                                    "('reg_key', 'reg_value', 'sqlite_sequence')",
                                    -1, &raw, nullptr);
        const StmtPtr stmt(raw);
        if (rc != SQLITE_OK) {
            return rc;
        }
        rc = sqlite3_step(stmt.get());
        if (rc != SQLITE_ROW) {
            return rc;
        }
        return sqlite3_column_int(stmt.get(), 0) == 0 ? SQLITE_OK : SQLITE_NOTADB;
    }

    std::string file_;
    // Compared with getpid() in ConnectionFor to detect a connection inherited through fork().
    pid_t pid_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    // Set by Open; Transaction checks it before starting any SQL.
    Mode mode_ = Mode::Missing;
    std::string problem_;
    // The last SQLite failure, read by Transaction when a body returns kSqlFailed.
    int lastRc_ = SQLITE_OK;
    DbPtr db_;
    std::array<StmtPtr, kSqlCount> stmts_;
};

// The calling thread's connection to the file, opened again when the file name or the
// file behind it changed.
Connection& ConnectionFor(const std::string& file) {
    // One connection per thread, so connections are never shared and NOMUTEX holds.
    thread_local std::unique_ptr<Connection> connection;
    if (connection && connection->Pid() != getpid()) {
        connection->Abandon();
        connection.reset();
    }
    // The old connection is reset before the new one opens, so its handles close first.
    if (!connection || connection->File() != file || !connection->StillCurrent()) {
        connection.reset();
        connection = std::make_unique<Connection>(file);
    }
    return *connection;
}

// 0 means unknown hive; no key row has id 0, since that value is only the parent of the two hive
// rows.
sqlite3_int64 HiveId(HKEY hive) {
    if (hive == HKEY_LOCAL_MACHINE) {
        return kHiveMachine;
    }
    if (hive == HKEY_CURRENT_USER) {
        return kHiveUser;
    }
    return 0;
}

// Counts every byte that is not a continuation byte (10xxxxxx); e.g. "Ä", stored as C3 84, counts
// as 1.
std::size_t CountChars(std::string_view text) {
    std::size_t count = 0;
    for (const char ch : text) {
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// Finds (or creates) the key; the result is the key's id or a status.
RegStatus ResolveKey(Connection& c, HKEY hive, std::string_view path, bool create,
                     sqlite3_int64& id, bool* created = nullptr) {
    id = HiveId(hive);
    if (id == 0) {
        return kRegInvalidHandle;
    }
    if (created != nullptr) {
        *created = false;
    }
    std::size_t start = 0;
    // "A\\\\B" yields "A", "", "B", and the empty segment is skipped; for "" the single empty
    // segment leaves id at the hive, which resolves the hive itself.
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty()) {
            continue;
        }
        // No stored key can be longer, so a lookup reports not found while a create rejects the
        // name.
        if (CountChars(segment) > kMaxKeyNameChars) {
            return create ? kRegInvalidParameter : kRegNotFound;
        }
        const std::string fold = FoldRegName(segment);
        {
            sqlite3_stmt* find = c.Stmt(kFindKey);
            if (find == nullptr) {
                return kSqlFailed;
            }
            const StmtUse use(find);
            sqlite3_bind_int64(find, 1, id);
            BindText(find, 2, fold);
            const int rc = c.Step(find);
            if (rc == SQLITE_ROW) {
                id = sqlite3_column_int64(find, 0);
                // Reset on each existing level, so *created ends up describing only the last level
                // of the path.
                if (created != nullptr) {
                    *created = false;
                }
                continue;
            }
            if (rc != SQLITE_DONE) {
                return kSqlFailed;
            }
        }
        if (!create) {
            return kRegNotFound;
        }
        sqlite3_stmt* insert = c.Stmt(kInsertKey);
        if (insert == nullptr) {
            return kSqlFailed;
        }
        const StmtUse use(insert);
        sqlite3_bind_int64(insert, 1, id);
        // The given spelling is stored for display, while fold is what later lookups compare.
        BindText(insert, 2, segment);
        BindText(insert, 3, fold);
        if (c.Step(insert) != SQLITE_DONE) {
            return kSqlFailed;
        }
        // The new row's id becomes the parent for the next segment.
        id = sqlite3_last_insert_rowid(c.Db());
        if (created != nullptr) {
            *created = true;
        }
    }
    return kRegSuccess;
}

void ReadValueRow(sqlite3_stmt* stmt, RegValue& value) {
    value.name = ColumnBytes(stmt, 0);
    // Type is read back as the 64-bit integer that SetValue bound.
    value.type = static_cast<uint32_t>(sqlite3_column_int64(stmt, 1));
    value.data = ColumnBytes(stmt, 2);
}

bool SupportedType(uint32_t type) {
    return type == REG_SZ || type == REG_BINARY || type == REG_DWORD;
}

enum class KeyUse { Read, Write, Create };

// Runs body(c, id) in one transaction once the key at the path is found (or created); an
// unknown hive fails before any connection is opened.
template <class Body>
RegStatus OnKey(const std::filesystem::path& file, HKEY hive, std::string_view path, KeyUse use,
                Body&& body) {
    // Checked before ConnectionFor, so an unknown hive never opens or creates the file.
    if (HiveId(hive) == 0) {
        return kRegInvalidHandle;
    }
    Connection& c = ConnectionFor(file.string());
    // Write and Create both use a write transaction; only Create lets ResolveKey add missing keys.
    return c.Transaction(use != KeyUse::Read, [&]() -> RegStatus {
        sqlite3_int64 id = 0;
        const RegStatus status = ResolveKey(c, hive, path, use == KeyUse::Create, id);
        return status == kRegSuccess ? body(c, id) : status;
    });
}

// Runs body(stmt) with the statement's first parameter bound to the key's id.
template <class Body> RegStatus OnKeyStmt(Connection& c, Sql which, sqlite3_int64 id, Body&& body) {
    // The StmtUse below resets the statement only after body returns, so column values must be
    // copied inside body.
    sqlite3_stmt* stmt = c.Stmt(which);
    if (stmt == nullptr) {
        return kSqlFailed;
    }
    const StmtUse use(stmt);
    sqlite3_bind_int64(stmt, 1, id);
    return body(stmt);
}

} // namespace

// -----------------------------------------------------------------------------------------

std::string FoldRegName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        char32_t c = 0;
        // DecodeUtf8 reports 0 for bytes that are not valid UTF-8.
        const std::size_t length = DecodeUtf8(name, pos, c);
        if (length == 0) {
            // A stray byte is copied as is; valid characters are folded and encoded again, e.g.
            // "HKLM" becomes "hklm".
            out += name[pos++]; // a stray byte stays as it is
            continue;
        }
        AppendUtf8(out, FoldChar(c));
        pos += length;
    }
    return out;
}

bool SplitKeyPath(std::string_view fullPath, HKEY& hive, std::string& path) {
    const std::size_t slash = fullPath.find('\\');
    // Without a backslash the whole text is the hive name; e.g. "HKCU\\Software\\X" gives
    // HKEY_CURRENT_USER and path "Software\\X".
    const std::string hiveName = FoldRegName(fullPath.substr(0, slash));
    if (hiveName == "hkey_local_machine" || hiveName == "hklm") {
        hive = HKEY_LOCAL_MACHINE;
    } else if (hiveName == "hkey_current_user" || hiveName == "hkcu") {
        hive = HKEY_CURRENT_USER;
    } else {
        return false;
    }
    path =
        slash == std::string_view::npos ? std::string() : std::string(fullPath.substr(slash + 1));
    return true;
}

std::string HiveName(HKEY hive) {
    if (hive == HKEY_LOCAL_MACHINE) {
        return "HKEY_LOCAL_MACHINE";
    }
    if (hive == HKEY_CURRENT_USER) {
        return "HKEY_CURRENT_USER";
    }
    return {};
}

RegistryStore::RegistryStore(std::filesystem::path databaseFile) : file_(std::move(databaseFile)) {}

std::filesystem::path RegistryStore::DatabaseFile() const {
    // The home path is read again on each call, so a default store follows changes to it.
    return file_.empty() ? VxHomePath() / "registry.db" : file_;
}

RegStatus RegistryStore::KeyExists(HKEY hive, std::string_view path) const {
    Connection& c = ConnectionFor(DatabaseFile().string());
    return c.Transaction(false, [&] {
        sqlite3_int64 id = 0;
        return ResolveKey(c, hive, path, false, id);
    });
}

RegStatus RegistryStore::CreateKey(HKEY hive, std::string_view path, bool* created) const {
    if (HiveId(hive) == 0) {
        return kRegInvalidHandle;
    }
    Connection& c = ConnectionFor(DatabaseFile().string());
    return c.Transaction(true, [&] {
        sqlite3_int64 id = 0;
        return ResolveKey(c, hive, path, true, id, created);
    });
}

RegStatus RegistryStore::DeleteKeyTree(HKEY hive, std::string_view path) const {
    return OnKey(DatabaseFile(), hive, path, KeyUse::Write,
                 [&](Connection& c, sqlite3_int64 id) -> RegStatus {
                     // An empty path resolves to the hive row itself, and that row must survive.
                     if (id == HiveId(hive)) {
                         return kRegInvalidParameter;
                     }
                     // Values go first: the second statement removes the key rows that the first
                     // statement's tree walk follows.
                     for (const Sql which : {kDeleteTreeValues, kDeleteTreeKeys}) {
                         const RegStatus status = OnKeyStmt(c, which, id, [&](sqlite3_stmt* stmt) {
                             return c.Step(stmt) == SQLITE_DONE ? kRegSuccess : kSqlFailed;
                         });
                         if (status != kRegSuccess) {
                             return status;
                         }
                     }
                     return kRegSuccess;
                 });
}

RegStatus RegistryStore::GetValue(HKEY hive, std::string_view path, std::string_view name,
                                  RegValue& value) const {
    // The fold is computed before the transaction, so a retried transaction reuses it. It also
    // stays alive for the SQLITE_STATIC binding.
    const std::string fold = FoldRegName(name);
    return OnKey(DatabaseFile(), hive, path, KeyUse::Read, [&](Connection& c, sqlite3_int64 id) {
        return OnKeyStmt(c, kFindValue, id, [&](sqlite3_stmt* stmt) {
            BindText(stmt, 2, fold);
            const int rc = c.Step(stmt);
            if (rc == SQLITE_ROW) {
                ReadValueRow(stmt, value);
                return kRegSuccess;
            }
            return rc == SQLITE_DONE ? kRegNotFound : kSqlFailed;
        });
    });
}

RegStatus RegistryStore::SetValue(HKEY hive, std::string_view path, std::string_view name,
                                  uint32_t type, std::string_view data) const {
    if (HiveId(hive) != 0 && !SupportedType(type)) {
        return kRegInvalidParameter; // an unknown hive is reported first
    }
    const std::string fold = FoldRegName(name);
    return OnKey(DatabaseFile(), hive, path, KeyUse::Create, [&](Connection& c, sqlite3_int64 id) {
        return OnKeyStmt(c, kUpsertValue, id, [&](sqlite3_stmt* stmt) {
            // On conflict this name is not written, so the first spelling stays.
            BindText(stmt, 2, name);
            BindText(stmt, 3, fold);
            sqlite3_bind_int64(stmt, 4, type);
            BindBlob(stmt, 5, data);
            return c.Step(stmt) == SQLITE_DONE ? kRegSuccess : kSqlFailed;
        });
    });
}

RegStatus RegistryStore::DeleteValue(HKEY hive, std::string_view path,
                                     std::string_view name) const {
    const std::string fold = FoldRegName(name);
    return OnKey(DatabaseFile(), hive, path, KeyUse::Write, [&](Connection& c, sqlite3_int64 id) {
        return OnKeyStmt(c, kDeleteValue, id, [&](sqlite3_stmt* stmt) {
            BindText(stmt, 2, fold);
            if (c.Step(stmt) != SQLITE_DONE) {
                return kSqlFailed;
            }
            // sqlite3_changes counts the rows that the delete just removed; 0 means no value had
            // that name.
            return sqlite3_changes(c.Db()) > 0 ? kRegSuccess : kRegNotFound;
        });
    });
}

RegStatus RegistryStore::EnumKey(HKEY hive, std::string_view path, uint32_t index,
                                 std::string& name) const {
    return OnKey(DatabaseFile(), hive, path, KeyUse::Read, [&](Connection& c, sqlite3_int64 id) {
        return OnKeyStmt(c, kEnumKey, id, [&](sqlite3_stmt* stmt) {
            // The index is one-based in no sense: 0 is the first subkey in fold order, and each
            // call is its own transaction.
            sqlite3_bind_int64(stmt, 2, index);
            const int rc = c.Step(stmt);
            if (rc == SQLITE_ROW) {
                name = ColumnBytes(stmt, 0);
                return kRegSuccess;
            }
            return rc == SQLITE_DONE ? kRegNoMoreItems : kSqlFailed;
        });
    });
}

RegStatus RegistryStore::EnumValue(HKEY hive, std::string_view path, uint32_t index,
                                   RegValue& value) const {
    return OnKey(DatabaseFile(), hive, path, KeyUse::Read, [&](Connection& c, sqlite3_int64 id) {
        return OnKeyStmt(c, kEnumValue, id, [&](sqlite3_stmt* stmt) {
            sqlite3_bind_int64(stmt, 2, index);
            const int rc = c.Step(stmt);
            if (rc == SQLITE_ROW) {
                ReadValueRow(stmt, value);
                return kRegSuccess;
            }
            return rc == SQLITE_DONE ? kRegNoMoreItems : kSqlFailed;
        });
    });
}

RegStatus RegistryStore::ListKeys(HKEY hive, std::string_view path,
                                  std::vector<std::string>& names) const {
    return OnKey(DatabaseFile(), hive, path, KeyUse::Read, [&](Connection& c, sqlite3_int64 id) {
        return OnKeyStmt(c, kListKeys, id, [&](sqlite3_stmt* stmt) {
            names.clear(); // a retried transaction starts the list again
            int rc = SQLITE_ROW;
            while ((rc = c.Step(stmt)) == SQLITE_ROW) {
                names.push_back(ColumnBytes(stmt, 0));
            }
            return rc == SQLITE_DONE ? kRegSuccess : kSqlFailed;
        });
    });
}

RegStatus RegistryStore::ListValues(HKEY hive, std::string_view path,
                                    std::vector<RegValue>& values) const {
    return OnKey(DatabaseFile(), hive, path, KeyUse::Read, [&](Connection& c, sqlite3_int64 id) {
        return OnKeyStmt(c, kListValues, id, [&](sqlite3_stmt* stmt) {
            values.clear(); // a retried transaction starts the list again
            int rc = SQLITE_ROW;
            while ((rc = c.Step(stmt)) == SQLITE_ROW) {
                ReadValueRow(stmt, values.emplace_back());
            }
            return rc == SQLITE_DONE ? kRegSuccess : kSqlFailed;
        });
    });
}

// Opens or reuses the calling thread's connection, so calling this may itself create the file.
std::string RegistryStore::Problem() const {
    return ConnectionFor(DatabaseFile().string()).Problem();
}

namespace {

// A stored text without its terminating zero.
std::string_view StoredText(std::string_view data) {
    // Removes at most one trailing zero, e.g. "ab\0" becomes "ab" and "ab" stays "ab".
    return data.ends_with('\0') ? data.substr(0, data.size() - 1) : data;
}

} // namespace

bool FitsStoreCapacity(uint32_t type, std::string_view data) {
    if (type == REG_SZ) {
        // A REG_SZ of 1023 characters plus its zero fits. Other types count raw bytes, so a 4-byte
        // REG_DWORD always fits.
        return Utf8Length(StoredText(data)) <= kRegMaxTextChars;
    }
    return data.size() <= kRegMaxData;
}

std::string CapacityProblem(uint32_t type, std::string_view data) {
    if (type == REG_SZ) {
        return "text of " + std::to_string(Utf8Length(StoredText(data))) +
               " characters: the settings store keeps texts of at most " +
               std::to_string(kRegMaxTextChars) + " characters";
    }
    // e.g. a 2000-byte REG_BINARY gives "value of 2000 bytes: the settings store keeps at most
    // 1024 bytes".
    return "value of " + std::to_string(data.size()) + " bytes: the settings store keeps at most " +
           std::to_string(kRegMaxData) + " bytes";
}

} // namespace vx
