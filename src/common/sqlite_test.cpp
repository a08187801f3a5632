// The SQLite owners against real databases: values in and out as bound, statements run again
// after a reset, transactions, when the connection counts as idle, the result codes of failures
// and what opening a file sets up or refuses.
#include "common/sqlite.hpp"

#include <stdlib.h>

#include <fstream>

#include <gtest/gtest.h>

namespace lumeno {
namespace {

// Checks the connection, statement and transaction owners against real SQLite. Most tests use an
// in-memory database, since they need one connection only; the last works in a temporary Folder,
// because a file has to be closed, opened again or refused. Folder makes its directory when
// constructed and removes it with its contents when it goes, so it is declared before the
// databases inside it and outlives them. Rows are read back through step() and the typed readers,
// and failures are compared by result code.
class Folder {
 public:
  Folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lumeno-sqlite-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs the writable string, and
    // path_ can take the name only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    // The overload with an error code reports a failed removal there instead of throwing, which a
    // destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path operator/(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::int64_t count(Database& db, const char* table) {
  // A parameter can stand for a value but not for a table name, so the name is joined into the
  // SQL.
  auto rows = db.query(std::string("SELECT COUNT(*) FROM ") + table);
  return rows.step() ? rows.integer(0) : -1;
}

TEST(Sqlite, ValuesComeBackAsBoundAndAResetStatementStartsWithNoValues) {
  auto db = Database::open(":memory:").value();
  db.script("CREATE TABLE t (a TEXT, b INTEGER, c TEXT, d INTEGER)");
  // The explicit length of 3 keeps the NUL and the "b"; built from the bare literal, the string
  // would end after "a". It comes back whole only if binding and reading both go by length.
  const std::string with_nul("a\0b", 3);
  db.exec("INSERT INTO t VALUES (?1, ?2, ?3, ?4)", with_nul, true, std::optional<std::string>(),
          std::optional<std::int64_t>(7));
  // 1 << 40 does not fit 32 bits, so a value narrowed to int on the way in or out would show.
  db.exec("INSERT INTO t VALUES (?1, ?2, ?3, ?4)", "x", std::int64_t{1} << 40,
          std::optional<std::string>("y"), std::optional<std::int64_t>());
  auto insert = db.query("INSERT INTO t VALUES (?1, ?2, ?3, ?4)", "z", 3, "c", 4);
  insert.run();
  // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
  // has to come before bind.
  insert.reset();
  // Only ?1 is bound again. The other columns must come out NULL in the fourth expected row, not
  // as the 3, "c" and 4 of the run before.
  insert.bind(1, std::string("again")).run();

  auto rows = db.query("SELECT a, b, c, d FROM t ORDER BY rowid");
  // Optional fields keep NULL apart from "" and 0, which text() and integer() also return for it.
  struct Row {
    std::optional<std::string> a;
    std::optional<std::int64_t> b;
    std::optional<std::string> c;
    std::optional<std::int64_t> d;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> got;
  while (rows.step()) {
    got.push_back(
        {rows.optional_text(0), rows.is_null(1) ? std::nullopt : std::optional(rows.integer(1)),
         rows.optional_text(2), rows.is_null(3) ? std::nullopt : std::optional(rows.integer(3))});
  }
  const std::vector<Row> expected = {
      {with_nul, 1, std::nullopt, 7},
      {"x", std::int64_t{1} << 40, "y", std::nullopt},
      {"z", 3, "c", 4},
      {"again", std::nullopt, std::nullopt, std::nullopt},
  };
  EXPECT_TRUE(got == expected);
  // NULL read as a plain value.
  auto null = db.query("SELECT NULL");
  ASSERT_TRUE(null.step());
  EXPECT_EQ(null.text(0), "");
  EXPECT_EQ(null.integer(0), 0);
}

TEST(Sqlite, OnlyACommittedTransactionStaysAndIdleMeansNeitherATransactionNorRowsPartWay) {
  auto db = Database::open(":memory:").value();
  db.script("CREATE TABLE t (v INTEGER)");
  EXPECT_TRUE(db.idle());
  {
    // Never committed: the end of the scope rolls back the 1, which is why the final SELECT starts
    // at 4.
    const Transaction transaction(db);
    db.exec("INSERT INTO t VALUES (1)");
    EXPECT_FALSE(db.idle());
  }
  EXPECT_TRUE(db.idle());
  // The insert of 2 succeeds and the next one throws while the transaction is open, so unwinding
  // runs its destructor and takes the 2 back.
  EXPECT_THROW(
      {
        const Transaction transaction(db);
        db.exec("INSERT INTO t VALUES (2)");
        db.exec("INSERT INTO missing VALUES (3)");
      },
      SqlError);
  {
    Transaction transaction(db);
    db.exec("INSERT INTO t VALUES (4), (5)");
    EXPECT_EQ(db.changes(), 2);
    // Both rollbacks left the table empty, so rowids start at 1 again and the rows 4 and 5 get 1
    // and 2.
    EXPECT_EQ(db.last_insert_rowid(), 2);
    transaction.commit();
  }
  EXPECT_TRUE(db.idle());
  auto rows = db.query("SELECT v FROM t ORDER BY v");
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.integer(0), 4);
  // One row has been read and another waits, so the statement keeps the connection busy though no
  // transaction is open.
  EXPECT_FALSE(db.idle());
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.integer(0), 5);
  // The step that finds no further row ends the statement; the connection is idle from then on,
  // with `rows` still alive.
  EXPECT_FALSE(rows.step());
  EXPECT_TRUE(db.idle());
}

TEST(Sqlite, FailuresCarryThePrimaryResultCodeAndTheLibrarysMessage) {
  auto db = Database::open(":memory:").value();
  db.script(
      "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
      "CREATE TABLE child (parent INTEGER REFERENCES parent (id), k TEXT UNIQUE);"
      "INSERT INTO parent VALUES (1); INSERT INTO child VALUES (1, 'a');");
  struct Case {
    const char* sql;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"INSERT INTO child VALUES (1, 'a')", SQLITE_CONSTRAINT, "UNIQUE constraint failed: child.k"},
      // Foreign keys are enforced on every connection that open() makes.
      {"INSERT INTO child VALUES (9, 'b')", SQLITE_CONSTRAINT, "FOREIGN KEY constraint failed"},
      {"INSERT INTO nowhere VALUES (1)", SQLITE_ERROR, "no such table: nowhere"},
  };
  for (const auto& c : cases) {
    // Each statement fails once through exec() and once through script(), which must report the
    // same code and text.
    for (const bool as_script : {false, true}) {
      SCOPED_TRACE(std::string(c.sql) + (as_script ? " (script)" : ""));
      try {
        as_script ? db.script(c.sql) : db.exec(c.sql);
        ADD_FAILURE() << "no error";
      } catch (const SqlError& error) {
        // code() keeps the low byte, so an extended code such as SQLITE_CONSTRAINT_UNIQUE, 2067,
        // compares as 19, SQLITE_CONSTRAINT.
        EXPECT_EQ(error.code(), c.code);
        EXPECT_STREQ(error.what(), c.message);
      }
    }
  }
  // Only the row from the setup is there: none of the six failed attempts left one behind.
  EXPECT_EQ(count(db, "child"), 1);
}

TEST(Sqlite, OpeningSetsUpWalAndRefusesWhatIsNoDatabase) {
  const Folder folder;
  {
    auto db = Database::open(folder / "kept.db");
    ASSERT_TRUE(db.has_value()) << db.error().what();
    // Declared after `db`, so the statement is finalised before the connection closes at the end
    // of the block.
    auto mode = db->query("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "wal");
    db->script("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);");
  }
  // The first connection is closed by now, so the row counted below was read from the file.
  auto again = Database::open(folder / "kept.db");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(count(*again, "t"), 1);

  // The temporary stream is closed at the end of this statement, so all 4096 bytes are in the file
  // before open() looks at it.
  std::ofstream(folder / "notes.db") << std::string(4096, 'x');
  const auto not_a_database = Database::open(folder / "notes.db");
  ASSERT_FALSE(not_a_database.has_value());
  EXPECT_EQ(not_a_database.error().code(), SQLITE_NOTADB);

  // SQLite creates a missing file but not the folder it should lie in.
  const auto nowhere = Database::open(folder / "missing/x.db");
  ASSERT_FALSE(nowhere.has_value());
  EXPECT_EQ(nowhere.error().code(), SQLITE_CANTOPEN);
}

}  // namespace
}  // namespace lumeno
