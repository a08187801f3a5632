// Keyset pages over a real SQLite table whose keys tie, hold NULLs, differ only in case or fall
// back to another column: page by page, every order gives exactly the rows of one whole read; and
// cursors that are not the order's own are refused.
#include "keyset_page.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace svc {
namespace {

using Kind = SortKey::Kind;

// Columns: 0 id, 1 taken (NULL for some), 2 added, 3 name.
constexpr SortKey kTakenAsc[] = {{"COALESCE(taken, added)", 1, false, Kind::Integer, 2},
                                 {"name COLLATE NOCASE", 3, false, Kind::Text},
                                 {"id", 0, false, Kind::Text}};
constexpr SortKey kStartsDesc[] = {
    {"taken", 1, false, Kind::IsNull}, {"taken", 1, true}, {"id", 0, true, Kind::Text}};
constexpr SortKey kNameDesc[] = {{"name COLLATE NOCASE", 3, true, Kind::Text},
                                 {"id", 0, true, Kind::Text}};
constexpr ListOrder kOrders[] = {
    {"takenAt:asc", kTakenAsc}, {"startsAt:desc", kStartsDesc}, {"name:desc", kNameDesc}};

class KeysetPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.exec("CREATE TABLE t (id TEXT PRIMARY KEY, taken INTEGER, added INTEGER, name TEXT)");
    const struct {
      const char* id;
      std::optional<std::int64_t> taken;
      std::int64_t added;
      const char* name;
    } rows[] = {
        {"a", 10, 1, "IMG_2"}, {"b", 10, 2, "img_1"},         {"c", std::nullopt, 5, "Beach"},
        {"d", 5, 3, "IMG_2"},  {"e", 10, 4, "IMG_2"},         {"f", std::nullopt, 10, "beach"},
        {"g", -3, 6, "zed"},   {"h", std::nullopt, 5, "Zed"},
    };
    for (const auto& r : rows) {
      db_.exec("INSERT INTO t VALUES (?1, ?2, ?3, ?4)", r.id, r.taken, r.added, r.name);
    }
  }

  std::string select(const KeysetPage& page, const std::string& tail) {
    return "SELECT id, taken, added, name FROM t WHERE " + page.afterNumbered(2) + " ORDER BY " +
           page.orderBy() + tail;
  }

  std::vector<std::string> whole(const ListOrder& order) {
    const KeysetPage page(order, 100, std::nullopt);
    auto rows = db_.query(select(page, ""));
    std::vector<std::string> ids;
    while (rows.step()) ids.push_back(rows.text(0));
    return ids;
  }

  // Every page of `limit` rows, each cursor sent through its text form as a client would.
  std::vector<std::string> paged(const ListOrder& order, std::int64_t limit) {
    std::vector<std::string> ids;
    KeyPosition after;
    for (int guard = 0; guard < 100; ++guard) {
      KeysetPage page(order, limit, after);
      auto rows = db_.query(select(page, " LIMIT ?1"), page.fetch());
      page.bindAfter(rows, 2);
      while (page.next(rows)) ids.push_back(rows.text(0));
      const auto cursor = page.nextCursor();
      if (cursor.is_null()) return ids;
      const auto decoded = KeysetPage::decodeCursor(cursor.get<std::string>());
      EXPECT_TRUE(decoded.has_value());
      auto position = KeysetPage::decodePosition(*decoded, order);
      EXPECT_TRUE(position.has_value());
      after = *position;
    }
    ADD_FAILURE() << "the pages never ended";
    return ids;
  }

  // Not `*Database::open(…)`: g++ -O2 reads the unchecked dereference as a null one.
  static Database openDb() {
    auto opened = Database::open(":memory:");
    if (!opened) throw std::runtime_error(opened.error().what());
    return std::move(*opened);
  }

  Database db_ = openDb();
};

TEST_F(KeysetPageTest, PagesGiveTheRowsOfOneReadInOrder) {
  EXPECT_EQ(whole(kOrders[0]), (std::vector<std::string>{"g", "c", "d", "h", "f", "b", "a", "e"}));
  EXPECT_EQ(whole(kOrders[1]), (std::vector<std::string>{"e", "b", "a", "d", "g", "h", "f", "c"}));
  for (const auto& order : kOrders) {
    for (const std::int64_t limit : {1, 2, 3, 7, 8}) {
      EXPECT_EQ(paged(order, limit), whole(order)) << order.name << " by " << limit;
    }
  }
}

TEST_F(KeysetPageTest, NoRowsAskedHandsOnWhereThePageStarted) {
  KeysetPage page(kOrders[2], 0, std::nullopt);
  auto rows = db_.query(select(page, " LIMIT ?1"), page.fetch());
  EXPECT_FALSE(page.next(rows));
  ASSERT_TRUE(page.nextPosition().has_value());
  EXPECT_TRUE(page.nextPosition()->empty());  // the start of the list
  db_.exec("DELETE FROM t");
  KeysetPage empty(kOrders[2], 0, std::nullopt);
  auto none = db_.query(select(empty, " LIMIT ?1"), empty.fetch());
  EXPECT_FALSE(empty.next(none));
  EXPECT_TRUE(empty.nextCursor().is_null());
}

TEST(KeysetCursor, RefusesWhatIsNotItsOrdersOwn) {
  const auto& order = kOrders[1];  // keys: IsNull, a nullable integer, a text id
  const json good = json::array({"startsAt:desc", 1, nullptr, "c"});
  EXPECT_TRUE(KeysetPage::decodePosition(good, order).has_value());
  EXPECT_TRUE(KeysetPage::decodePosition(json::array({"startsAt:desc"}), order).has_value());
  const json bad[] = {
      json::array({"name:desc", 1, nullptr, "c"}),  // another order
      json::array({"startsAt:desc", 1, nullptr}),   // a key short
      json::array({"startsAt:desc", 2, 5, "c"}),    // IsNull is 0 or 1
      json::array({"startsAt:desc", nullptr, 5, "c"}),
      json::array({"startsAt:desc", 0, "5", "c"}),  // a text for an integer
      json::array({"startsAt:desc", 0, 5.5, "c"}),
      json::array({"startsAt:desc", 0, 5, 7}),  // a number for a text
      json::object({{"startsAt:desc", 1}}),
      json::array(),
  };
  for (const auto& cursor : bad) {
    EXPECT_FALSE(KeysetPage::decodePosition(cursor, order).has_value()) << cursor.dump();
  }
  const auto text = KeysetPage::encodeCursor(good);
  EXPECT_EQ(KeysetPage::decodeCursor(text), good);
  const std::string junks[] = {"", "%%%", "2", std::string(5000, 'A'), "bm90IGpzb24"};
  for (const auto& junk : junks) {
    EXPECT_FALSE(KeysetPage::decodeCursor(junk).has_value()) << junk.substr(0, 20);
  }
}

}  // namespace
}  // namespace svc
