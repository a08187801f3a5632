// Tests of the window-state record, its JSON text and the restore, track and save rules, run
// against a fake window and a temporary configuration folder.
#include "shell/window_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace lumeno::shell {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The ends of the integer ranges, used to check that parsing keeps the extreme values and that the
// overlap test doesn't overflow.
constexpr auto kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr auto kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto kU32Max = std::numeric_limits<std::uint32_t>::max();

// The values are in field order: x, y, width, height, maximized. The array form of the JSON relies
// on the same order.
const WindowState kFull{120, 80, 1200, 800, false};
const std::string kEmptyRendered =
    "WindowState { x: None, y: None, width: None, height: None, maximized: false }";

// Behaves like a window: changes show up in later queries. Every change request is logged, even
// when requests are set to fail, so tests see what was attempted.
struct FakeWindow final : WindowPort {
  bool visible = true;
  // Each answer below is an expected, so a test can make a single query fail by assigning
  // std::unexpected to it.
  std::expected<bool, std::string> maximized = false;
  std::expected<PhysicalSize, std::string> size = PhysicalSize{1200, 800};
  std::expected<PhysicalPosition, std::string> position = PhysicalPosition{100, 50};
  std::expected<std::vector<MonitorRect>, std::string> screens =
      std::vector<MonitorRect>{{0, 0, 1920, 1080}};
  // This affects change requests only. Queries go on answering from their own fields.
  bool requests_fail = false;
  std::vector<std::string> changes;

  bool is_visible() override { return visible; }
  [[nodiscard]] std::expected<bool, std::string> is_maximized() override { return maximized; }
  [[nodiscard]] std::expected<PhysicalSize, std::string> outer_size() override { return size; }
  [[nodiscard]] std::expected<PhysicalPosition, std::string> outer_position() override {
    return position;
  }
  [[nodiscard]] std::expected<std::vector<MonitorRect>, std::string> monitors() override {
    return screens;
  }

  [[nodiscard]] std::expected<void, std::string> set_size(PhysicalSize s) override {
    return change(fmt::format("size {}x{}", s.width, s.height), [&] { size = s; });
  }
  [[nodiscard]] std::expected<void, std::string> set_position(PhysicalPosition p) override {
    return change(fmt::format("position {},{}", p.x, p.y), [&] { position = p; });
  }
  [[nodiscard]] std::expected<void, std::string> center() override {
    // No centre is worked out, so position keeps its old value and a test can see the request only
    // in changes.
    return change("center", [] {});
  }
  [[nodiscard]] std::expected<void, std::string> maximize() override {
    // The size stays as it was, so after a maximised restore outer_size still reports the normal
    // size.
    return change("maximize", [&] { maximized = true; });
  }

 private:
  template <typename Apply>
  [[nodiscard]] std::expected<void, std::string> change(std::string what, Apply apply) {
    changes.push_back(std::move(what));
    // Returning before apply leaves the fake's state untouched, so later queries answer as if the
    // request had had no effect.
    if (requests_fail) return std::unexpected("window is gone");
    apply();
    return {};
  }
};

// Gives each test its own empty folder and log streams. The stores a test makes share both, which
// is how a second store can stand for the next start of the program, and why tests clear the
// streams before checking later lines.
class WindowStateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "window-state-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern must be a writable string and dir is
    // taken from it only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  WindowStateStore store(std::expected<fs::path, std::string> config_dir) {
    // The store holds a mutex and can't be moved; returning it as a temporary builds it directly
    // in the caller's variable. It keeps references to out and err, so it must not outlive the
    // fixture.
    return WindowStateStore(std::move(config_dir), LogStreams{out, err});
  }
  WindowStateStore store() { return store(dir); }
  fs::path file() const { return dir / "window-state.json"; }

  static void write(const fs::path& path, std::string_view text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next line of the test runs.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that can't be opened reads as an empty string, so a comparison with expected text
    // fails instead of throwing.
    text << in.rdbuf();
    return text.str();
  }
  std::set<std::string> entries() const {
    // A set gives the names a fixed order, whatever order the directory iterator returns them in.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
  }

  fs::path dir;
  std::ostringstream out;
  std::ostringstream err;
};

// ---------------------------------------------------------------------------------------------
// The record on its own

TEST(WindowStateRecord, RendersLikeTheLogLinesShowIt) {
  EXPECT_EQ(render(kFull),
            "WindowState { x: Some(120), y: Some(80), width: Some(1200), height: Some(800), "
            "maximized: false }");
  // Each optional is rendered on its own: an absent y and width print as None while their
  // neighbours still print as Some.
  EXPECT_EQ(
      render(WindowState{-4, std::nullopt, std::nullopt, 300, true}),
      "WindowState { x: Some(-4), y: None, width: None, height: Some(300), maximized: true }");
  EXPECT_EQ(render(WindowState{}), kEmptyRendered);
  EXPECT_EQ(render(PhysicalSize{1200, 800}), "PhysicalSize { width: 1200, height: 800 }");
}

TEST(WindowStateRecord, SerializesCompactlyInFieldOrderAndReadsBack) {
  // The last row uses the extreme values and a height of 0. The 200-pixel minimum belongs to the
  // store, so the JSON layer must carry such sizes unchanged both ways.
  const struct {
    WindowState state;
    std::string_view json;
  } cases[] = {
      {kFull, R"({"x":120,"y":80,"width":1200,"height":800,"maximized":false})"},
      {WindowState{}, R"({"maximized":false})"},
      {WindowState{-5, std::nullopt, std::nullopt, 300, true},
       R"({"x":-5,"height":300,"maximized":true})"},
      {WindowState{kI32Min, kI32Max, kU32Max, 0, false},
       R"({"x":-2147483648,"y":2147483647,"width":4294967295,"height":0,"maximized":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(serialize_window_state(c.state), c.json);
    // An expected equals a plain state only when it holds a value, so a parse error fails here as
    // well as a wrong field.
    EXPECT_EQ(parse_window_state(c.json), c.state);
  }
}

TEST(WindowStateRecord, ParsesLenientForms) {
  // The rows vary what a reader might meet: nulls, missing keys, surrounding spaces, nested
  // unknown values, another key order, and the array form. A missing "maximized" reads as false,
  // and a null inside the array leaves its field absent just as it does in an object.
  const struct {
    std::string_view json;
    WindowState state;
  } cases[] = {
      {R"({"x":null,"y":null,"width":null,"height":null,"maximized":false})", {}},
      {"{}", {}},
      {R"( {"width":1,"height":2} )", {std::nullopt, std::nullopt, 1, 2, false}},
      {R"({"note":"hi","extra":{"a":[1,{"b":null}],"c":2},"y":7,"more":[[]]})",
       {std::nullopt, 7, std::nullopt, std::nullopt, false}},
      {R"({"maximized":true,"height":5,"width":4,"y":3,"x":2})", {2, 3, 4, 5, true}},
      {"[120,80,1200,800,false]", kFull},
      {"[null,null,null,null,true]",
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}},
      {"[-5,null,300,null,false]", {-5, std::nullopt, 300, std::nullopt, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(parse_window_state(c.json), c.state);
  }
}

TEST(WindowStateRecord, RejectsRepeatedKeysWrongTypesAndOutOfRangeValues) {
  // A repeat is an error even when the first value was null or the key is unknown. The range rows
  // sit one step outside the limits: 2147483648 is one above the largest x, and 4294967296 one
  // above the largest height. Unlike the optionals, "maximized" accepts no null, and 1.0 is
  // refused as a type rather than converted.
  const struct {
    std::string_view json;
    std::string_view error_part;
  } cases[] = {
      {R"({"x":1,"x":2})", "duplicate field `x`"},
      {R"({"maximized":false,"x":null,"maximized":false})", "duplicate field `maximized`"},
      {R"({"note":1,"note":1})", "duplicate field `note`"},
      {R"({"x":2147483648})", "`x` out of range"},
      {R"({"y":-2147483649})", "`y` out of range"},
      {R"({"width":-1})", "`width` out of range"},
      {R"({"height":4294967296})", "`height` out of range"},
      {R"({"x":"1"})", "invalid type for `x`"},
      {R"({"x":1.0})", "invalid type for `x`"},
      {R"({"height":[]})", "invalid type for `height`"},
      {R"({"width":{}})", "invalid type for `width`"},
      {R"({"maximized":null})", "invalid type for `maximized`"},
      {R"({"maximized":1})", "invalid type for `maximized`"},
      {"[1,2,3,4]", "invalid length 4"},
      {"[1,2,3,4,false,6]", "invalid length"},
      {"[1,2,3,4,null]", "invalid type for `maximized`"},
      {"42", "invalid type"},
      {"", "line 1, column 1"},
      {R"({"x":1)", "parse error"},
      {R"({"x":1,})", "parse error"},
      {R"({"x":1} {})", "parse error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto parsed = parse_window_state(c.json);
    // The check must be fatal, because calling error() on a successful result is undefined.
    ASSERT_FALSE(parsed.has_value());
    EXPECT_THAT(parsed.error(), HasSubstr(c.error_part));
  }
}

TEST(WindowStateRecord, VisibleNeedsOnePixelOfOverlapBothWays) {
  // The second monitor lies to the left, covering x from -1280 up to but not including 0. It is 56
  // pixels shorter than the first, so a rectangle can be below it and still be level with the
  // other's rows.
  const std::vector<MonitorRect> monitors{{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}};
  // Right and bottom edges are exclusive. At x -1381 a width of 102 ends at -1279 and covers
  // column -1280; at -1380 a width of 100 ends at -1280 and only touches. In the last row
  // -2147483648 + 4294967295 gives 2147483647, which spans both screens, while the row before it
  // has a sum too large for 32 bits.
  const struct {
    std::int32_t x, y;
    std::uint32_t width, height;
    bool visible;
  } cases[] = {
      {100, 100, 800, 600, true},
      {1919, 0, 100, 100, true},     // one pixel on the right edge
      {1920, 0, 100, 100, false},    // touching is not overlapping
      {-1381, 500, 102, 100, true},  // one pixel on the left monitor
      {-1380, 500, 100, 100, false},
      {0, 1079, 100, 100, true},
      {0, 1080, 100, 100, false},
      {-1280, 1024, 100, 100, false},  // below the shorter left monitor
      {100, -100, 100, 100, false},
      {100, 100, 0, 100, false},
      {kI32Max, kI32Max, kU32Max, kU32Max, false},  // must not wrap round into view
      {kI32Min, kI32Min, kU32Max, kU32Max, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{},{} {}x{}", c.x, c.y, c.width, c.height));
    EXPECT_EQ(rect_visible_on(monitors, c.x, c.y, c.width, c.height), c.visible);
  }
  // With no monitors there is nothing to overlap, so even an ordinary rectangle is not visible.
  EXPECT_FALSE(rect_visible_on({}, 0, 0, 100, 100));
}

// ---------------------------------------------------------------------------------------------
// Restore

TEST_F(WindowStateFiles, RestoreAppliesWhatTheFileAllows) {
  // changes lists the exact requests in order: size, then position or centre, then maximise. For
  // the small sizes, -149 + 150 leaves column 0 on screen, so the position is applied, while -150
  // + 150 ends at 0 and the window is centred. A height of 199 blocks the size request but not the
  // position. With either side missing, visibility can't be judged, so a saved position leads to
  // centring.
  const struct {
    std::string_view name;
    std::optional<std::string_view> file;  // none: no file at all
    bool monitors_fail;
    std::vector<std::string> changes;
  } cases[] = {
      {"first run", std::nullopt, false, {}},
      {"on screen",
       R"({"x":120,"y":80,"width":1000,"height":700})",
       false,
       {"size 1000x700", "position 120,80"}},
      {"smallest size applied", R"({"width":200,"height":200})", false, {"size 200x200"}},
      {"small size, its rectangle still reaches the screen",
       R"({"x":-149,"y":100,"width":150,"height":900})",
       false,
       {"position -149,100"}},
      {"small size, its rectangle misses the screen",
       R"({"x":-150,"y":100,"width":150,"height":900})",
       false,
       {"center"}},
      {"short height not applied",
       R"({"x":10,"y":10,"width":900,"height":199})",
       false,
       {"position 10,10"}},
      {"monitor gone",
       R"({"x":5000,"y":80,"width":1000,"height":700})",
       false,
       {"size 1000x700", "center"}},
      {"monitors unknown",
       R"({"x":120,"y":80,"width":1000,"height":700})",
       true,
       {"size 1000x700", "center"}},
      {"position without size", R"({"x":120,"y":80})", false, {"center"}},
      {"position with half a size", R"({"x":120,"y":80,"width":1000})", false, {"center"}},
      {"size without position", R"({"width":1000,"height":700})", false, {"size 1000x700"}},
      {"half a position", R"({"x":120,"width":1000,"height":700})", false, {"size 1000x700"}},
      {"maximised last",
       R"([120,80,1000,700,true])",
       false,
       {"size 1000x700", "position 120,80", "maximize"}},
      {"maximised alone", R"({"maximized":true})", false, {"maximize"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one folder, so the previous row's file must go or "first run" and later rows
    // could read it. Removing a missing file is not an error.
    fs::remove(file());
    if (c.file) write(file(), *c.file);
    out.str("");
    err.str("");
    FakeWindow window;
    if (c.monitors_fail) window.screens = std::unexpected("no display");
    auto s = store();

    s.restore(window);

    // The expected record comes from the parser, so this test leans on the parsing tests above.
    // The record keeps what the file said even where it wasn't applied, such as the 900x199 size.
    const WindowState expected = c.file ? parse_window_state(*c.file).value() : WindowState{};
    EXPECT_EQ(window.changes, c.changes);
    EXPECT_EQ(s.record(), expected);
    // The second line shows the fake's size after the requests: 1000x700 where a size was applied,
    // otherwise its starting 1200x800.
    EXPECT_EQ(out.str(), "[window-state] restored " + render(expected) +
                             "\n[window-state] applied " + render(window.size.value()) + "\n");
    EXPECT_EQ(err.str(), "");
  }
}

TEST_F(WindowStateFiles, RestoreOfARepeatedKeyReportsAndLeavesTheWindowAlone) {
  // The second x comes last, after four valid fields. None of them may survive: the record must be
  // empty rather than half filled.
  write(file(), R"({"x":10,"y":10,"width":900,"height":700,"x":20})");
  FakeWindow window;
  auto s = store();

  s.restore(window);

  EXPECT_THAT(window.changes, IsEmpty());
  EXPECT_EQ(err.str(),
            "[window-state] ignoring unreadable " + file().string() + ": duplicate field `x`\n");
  // Only the beginning is compared, because the line with the applied size follows.
  EXPECT_THAT(out.str(), StartsWith("[window-state] restored " + kEmptyRendered + "\n"));
  EXPECT_EQ(s.record(), WindowState{});
  // The bad file is left for the next save to replace.
  EXPECT_EQ(read(file()), R"({"x":10,"y":10,"width":900,"height":700,"x":20})");
}

TEST_F(WindowStateFiles, RestoreOfAnUnreadableFileIsSilent) {
  fs::create_directory(file());  // opens, but cannot be read as text
  FakeWindow window;
  auto s = store();

  s.restore(window);

  // Opening a folder for reading succeeds and the read then fails, which restore treats like a
  // missing file. Text that was read but can't be parsed does get a line.
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(s.record(), WindowState{});
}

TEST_F(WindowStateFiles, RestoreCarriesOnWhenEveryRequestFails) {
  write(file(), "[120,80,1000,700,true]");
  FakeWindow window;
  window.requests_fail = true;
  // requests_fail doesn't cover queries, so the size query is made to fail separately.
  window.size = std::unexpected("no size");
  auto s = store();

  s.restore(window);

  // A failed request doesn't stop the ones after it.
  EXPECT_THAT(window.changes, ElementsAre("size 1000x700", "position 120,80", "maximize"));
  EXPECT_EQ(out.str(), "[window-state] restored " + render(WindowState{120, 80, 1000, 700, true}) +
                           "\n");  // no "applied" line without a size
  // The record follows the file, not what the window managed to do.
  EXPECT_EQ(s.record(), (WindowState{120, 80, 1000, 700, true}));
}

TEST_F(WindowStateFiles, RestoreWithoutAConfigDirStartsEmptyAndStillTracks) {
  FakeWindow window;
  auto s = store(std::unexpected("HOME is not set"));

  s.restore(window);

  EXPECT_EQ(err.str(), "[window-state] no config dir: HOME is not set\n");
  EXPECT_EQ(out.str(), "[window-state] restored " + kEmptyRendered +
                           "\n[window-state] applied PhysicalSize { width: 1200, height: 800 }\n");
  EXPECT_THAT(window.changes, IsEmpty());

  // Restore sets an empty record even without a folder, and that is what lets track work. The
  // expected numbers are the fake's starting position and size.
  s.track(window);
  EXPECT_EQ(s.record(), (WindowState{100, 50, 1200, 800, false}));
}

// ---------------------------------------------------------------------------------------------
// Track

TEST_F(WindowStateFiles, TrackDoesNothingBeforeRestore) {
  FakeWindow window;
  auto s = store();
  // Without a record track returns before reading the geometry, so events that arrive during
  // start-up can't fill it ahead of the file.
  s.track(window);
  EXPECT_EQ(s.record(), std::nullopt);
}

TEST_F(WindowStateFiles, TrackKeepsTheLastNormalGeometry) {
  FakeWindow window;
  auto s = store();
  s.restore(window);

  // The steps run in order on one store, so a refused value must leave what an earlier step
  // recorded. A width of 150 rejects the whole size, including its valid height of 700, yet the
  // position still becomes 60,70. At the origin the reverse happens: 900x600 is taken and 60,70
  // stays. A position with a single zero is accepted, and an unknown maximised state counts as not
  // maximised.
  const struct {
    std::string_view name;
    std::expected<bool, std::string> maximized;
    std::expected<PhysicalSize, std::string> size;
    std::expected<PhysicalPosition, std::string> position;
    WindowState record_after;
  } steps[] = {
      {"moved and resized",
       false,
       PhysicalSize{1000, 700},
       PhysicalPosition{30, 40},
       {30, 40, 1000, 700, false}},
      {"maximised",
       true,
       PhysicalSize{1920, 1080},
       PhysicalPosition{5, 5},
       {30, 40, 1000, 700, false}},
      {"too narrow",
       false,
       PhysicalSize{150, 700},
       PhysicalPosition{60, 70},
       {60, 70, 1000, 700, false}},
      {"too short",
       false,
       PhysicalSize{700, 199},
       PhysicalPosition{60, 70},
       {60, 70, 1000, 700, false}},
      {"dragged to the origin",
       false,
       PhysicalSize{900, 600},
       PhysicalPosition{0, 0},
       {60, 70, 900, 600, false}},
      {"negative position",
       false,
       PhysicalSize{900, 600},
       PhysicalPosition{-1800, 0},
       {-1800, 0, 900, 600, false}},
      {"maximised unknown",
       std::unexpected("?"),
       PhysicalSize{800, 500},
       PhysicalPosition{1, 2},
       {1, 2, 800, 500, false}},
      {"queries fail", false, std::unexpected("?"), std::unexpected("?"), {1, 2, 800, 500, false}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // The fields are set directly, as if the user had acted, so nothing is added to changes.
    window.maximized = step.maximized;
    window.size = step.size;
    window.position = step.position;
    s.track(window);
    EXPECT_EQ(s.record(), step.record_after);
  }
  EXPECT_FALSE(fs::exists(file()));  // tracking never writes
}

// ---------------------------------------------------------------------------------------------
// Save

TEST_F(WindowStateFiles, MaximisedCloseKeepsThePriorGeometryForTheNextStart) {
  {
    // The inner block ends this store before the next start, so the file is all that carries the
    // geometry over.
    FakeWindow window;
    auto s = store();
    s.restore(window);
    window.size = PhysicalSize{1000, 700};
    window.position = PhysicalPosition{30, 40};
    s.track(window);
    window.maximized = true;
    // The full-screen size and origin are what a maximised window reports. Neither track nor save
    // may let them replace 1000x700 at 30,40.
    window.size = PhysicalSize{1920, 1080};
    window.position = PhysicalPosition{0, 0};
    s.track(window);

    out.str("");
    s.save(&window);

    EXPECT_EQ(read(file()), R"({"x":30,"y":40,"width":1000,"height":700,"maximized":true})");
    EXPECT_EQ(out.str(), "[window-state] saved " + render(WindowState{30, 40, 1000, 700, true}) +
                             " -> " + file().string() + "\n");
    EXPECT_EQ(err.str(), "");
  }
  FakeWindow next_start;
  auto s = store();
  s.restore(next_start);
  // Maximise comes last, after the normal size and position have been requested.
  EXPECT_THAT(next_start.changes, ElementsAre("size 1000x700", "position 30,40", "maximize"));
}

// Maximise, close to the tray, then "Quit Lumeno" while hidden: a window manager has dropped the
// hidden window's maximised state by then, and the quit must not write that over the close.
TEST_F(WindowStateFiles, ASaveWhileHiddenKeepsTheLastVisibleState) {
  FakeWindow window;
  auto s = store();
  s.restore(window);
  window.size = PhysicalSize{1000, 700};
  window.position = PhysicalPosition{30, 40};
  s.track(window);
  window.maximized = true;
  // No track call comes between maximising and the close, so save itself must read the maximised
  // state from the window.
  s.save(&window);  // the close
  const std::string closed = R"({"x":30,"y":40,"width":1000,"height":700,"maximized":true})";
  // Fatal, because the later checks compare against this same text and would mean nothing if the
  // close had written something else.
  ASSERT_EQ(read(file()), closed);

  window.visible = false;
  window.maximized = false;
  // The reported size and position differ from the record and are valid in themselves, so being
  // hidden is the only reason to ignore them.
  window.size = PhysicalSize{1920, 1080};
  window.position = PhysicalPosition{5, 5};
  s.track(window);
  s.save(&window);  // the quit
  EXPECT_EQ(read(file()), closed);

  // Never shown at all (a quit before the page loaded): the restored state goes back unchanged.
  FakeWindow unshown;
  unshown.visible = false;
  auto next = store();
  next.restore(unshown);
  // Changed after the restore, so a save that asked the hidden window for its size would write
  // 640x480 and be caught.
  unshown.size = PhysicalSize{640, 480};
  next.save(&unshown);
  EXPECT_EQ(read(file()), closed);
}

// Hidden in the tray and shown again, the window goes back where the user left it, not to the
// centre; a place no monitor shows any more is left to the window manager, and a shown window is
// never moved.
TEST_F(WindowStateFiles, AWindowShownAgainGoesBackWhereItWasLeft) {
  FakeWindow window;
  auto s = store();
  s.restore(window);
  window.position = PhysicalPosition{700, 300};
  // The restore found no file and left the record empty. This call fills in the size as well as
  // the position, and place_for_show needs all four numbers before it moves anything.
  s.track(window);
  window.visible = false;
  window.position = PhysicalPosition{0, 0};  // what a withdrawn window reports
  window.changes.clear();
  s.place_for_show(window);
  EXPECT_EQ(window.changes, std::vector<std::string>{"position 700,300"});

  window.visible = true;
  window.changes.clear();
  // The record still holds 700,300 while the window reports 0,0, so only the visibility check
  // prevents a move here.
  s.place_for_show(window);
  EXPECT_TRUE(window.changes.empty());

  window.visible = false;
  // The recorded rectangle spans x from 700 to 1900, short of the new monitor's left edge at 3000.
  // No request is made at all; unlike restore, this path doesn't centre the window.
  window.screens = std::vector<MonitorRect>{{3000, 0, 800, 600}};  // its monitor unplugged
  s.place_for_show(window);
  EXPECT_TRUE(window.changes.empty());
}

// Restore applies the saved outer size before any frame exists; once the window is on screen in
// its normal state the frame shows, and settle takes it out again, once.
TEST_F(WindowStateFiles, SettleTakesTheFrameOutOfTheRestoredSize) {
  // Saved as maximised so that settle has to wait through two states, hidden and maximised, before
  // it may act.
  write(file(), R"({"x":30,"y":40,"width":1200,"height":800,"maximized":true})");
  FakeWindow window;
  auto s = store();
  s.restore(window);
  window.changes.clear();
  window.size = PhysicalSize{1202, 825};  // the frame adds to the applied size
  window.visible = false;                 // not mapped yet
  // Both early calls must return before taking the pending size. If either used it up, the call
  // after the window returns to normal would have nothing to apply.
  s.settle(window);
  window.visible = true;  // mapped, but maximised as restored
  s.settle(window);
  EXPECT_THAT(window.changes, IsEmpty());
  window.maximized = false;  // brought back to its normal size
  s.settle(window);
  // The outer size of 1202x825 differs from the saved 1200x800, so the saved size is requested
  // once more, and the pending value is now gone.
  EXPECT_THAT(window.changes, ElementsAre("size 1200x800"));
  window.size = PhysicalSize{1300, 900};  // the user's own resize later
  s.settle(window);
  // The list still has its single entry, so the user's 1300x900 was left alone.
  EXPECT_THAT(window.changes, ElementsAre("size 1200x800"));

  // In the first row the outer size already equals the saved one, so settle uses up the pending
  // size without a request. In the second a width of 150 was never applied at restore, so nothing
  // is pending.
  const struct {
    std::string_view name;
    std::string_view file;
  } untouched[] = {
      {"no frame", R"({"width":1202,"height":825})"},
      {"size not applied", R"({"width":150,"height":800})"},
  };
  for (const auto& c : untouched) {
    SCOPED_TRACE(c.name);
    write(file(), c.file);
    FakeWindow w;
    auto fresh = store();
    fresh.restore(w);
    w.changes.clear();
    w.size = PhysicalSize{1202, 825};
    fresh.settle(w);
    // A second, different size shows that the first call really used up the pending value;
    // otherwise 1000x700 would now be changed back to 1202x825.
    w.size = PhysicalSize{1000, 700};
    fresh.settle(w);
    EXPECT_THAT(w.changes, IsEmpty());
  }
}

TEST_F(WindowStateFiles, SaveWithoutAWindowOrConfigDirWritesNothing) {
  FakeWindow window;
  auto s = store();
  // A null window returns before anything else, so not even an empty record is created.
  s.save(nullptr);
  EXPECT_EQ(out.str() + err.str(), "");
  EXPECT_EQ(s.record(), std::nullopt);

  auto homeless = store(std::unexpected("HOME is not set"));
  // The unknown folder is reported and save stops there, without falling back to another place.
  homeless.save(&window);
  EXPECT_EQ(err.str(), "[window-state] no config dir: HOME is not set\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_THAT(entries(), IsEmpty());
}

TEST_F(WindowStateFiles, SaveCreatesTheFolderAndReplacesTheFileWhole) {
  // Two missing levels, so save has to create the parents as well as the last folder.
  const fs::path config = dir / "deep" / "config";
  const fs::path target = config / "window-state.json";
  FakeWindow window;
  window.size = PhysicalSize{150, 900};  // too small to keep
  window.position = PhysicalPosition{0, 0};
  auto s = store(config);

  s.save(&window);  // before any restore: starts from an empty record
  // Width 150 is below the minimum and 0,0 counts as not placed, so every optional stays absent
  // and just the flag is written.
  EXPECT_EQ(read(target), R"({"maximized":false})");

  // The old text is 502 characters long. Overwriting it in place without truncating would leave a
  // tail of spaces and braces after the new JSON.
  write(target, std::string(500, ' ') + "{}");  // longer than what comes next
  window.size = PhysicalSize{1200, 800};
  window.position = PhysicalPosition{100, 50};
  s.save(&window);

  EXPECT_EQ(read(target), R"({"x":100,"y":50,"width":1200,"height":800,"maximized":false})");
  std::set<std::string> names;
  // The listing is of the nested folder, where the temporary file is made, so entries(), which
  // looks at dir, won't do.
  for (const auto& entry : fs::directory_iterator(config)) names.insert(entry.path().filename());
  EXPECT_THAT(names, ElementsAre("window-state.json"));  // no temporary left behind
  EXPECT_EQ(err.str(), "");
}

TEST_F(WindowStateFiles, SaveReportsFolderAndWriteFailures) {
  FakeWindow window;

  // A plain file stands where a parent folder is needed, so creating the folder fails whatever
  // permissions the test runs with.
  write(dir / "plain-file", "");
  const fs::path under_a_file = dir / "plain-file" / "config";
  auto blocked = store(under_a_file);
  blocked.save(&window);
  EXPECT_THAT(err.str(),
              StartsWith("[window-state] cannot create " + under_a_file.string() + ": "));

  err.str("");
  fs::create_directory(file());  // the target is a folder: the final rename must fail
  auto s = store();
  s.save(&window);
  EXPECT_THAT(err.str(), StartsWith("[window-state] write failed: "));
  // The first line break is also the last character, so exactly one line was logged for the
  // failure.
  EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);

  // Neither failed save may claim success on the output stream.
  EXPECT_EQ(out.str(), "");
  // The temporary file was written before the rename failed, so its absence shows that the failure
  // path removes it.
  EXPECT_EQ(entries(), (std::set<std::string>{"plain-file", "window-state.json"}));
  EXPECT_TRUE(fs::is_directory(file()));
}

}  // namespace
}  // namespace lumeno::shell
