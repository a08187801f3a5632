// The credential operations against a real gnome-keyring in a private session (see
// tests/with_keyring.sh): round trips, a second process, the stores that must not answer null,
// and the command queue that keeps calls in order without blocking the thread.
#include "keychain/secret_store.hpp"

#include <libsecret/secret.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "keychain/commands.hpp"

namespace lumeno::keychain {
namespace {

// Runs one operation on this thread's main context until it has answered.
template <class Answer, class Start>
Answer run(Start start) {
  // Empty means not answered yet, which keeps that state apart from an answer that holds no token.
  std::optional<Answer> answer;
  // The callback writes into this frame by reference. That holds because the loop below does not
  // let the function return before the answer is in.
  start([&answer](Answer a) { answer = std::move(a); });
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  return std::move(*answer);
}
[[nodiscard]] TokenAnswer get(GCancellable* cancellable = nullptr) {
  return run<TokenAnswer>([&](auto done) { get_refresh_token(cancellable, done); });
}
[[nodiscard]] DoneAnswer set(std::string token, GCancellable* cancellable = nullptr) {
  return run<DoneAnswer>([&](auto done) { set_refresh_token(token, cancellable, done); });
}
[[nodiscard]] DoneAnswer remove(GCancellable* cancellable = nullptr) {
  return run<DoneAnswer>([&](auto done) { delete_refresh_token(cancellable, done); });
}

const SecretSchema* test_schema() {
  // Built once and kept for the process. The zeroed remainder of the attribute array ends the list
  // after the two entries.
  static const SecretSchema value = [] {
    SecretSchema s{};
    s.name = "org.example.Test";
    // Matching goes by the attributes alone, so the differing schema name does not hide this entry
    // from the program.
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &value;
}

// Writes the entry behind the program's back, as another tool of the same user could.
void store_raw(const char* collection, const std::string& bytes) {
  // The length is passed explicitly, so bytes that are not text go in unchanged.
  SecretValue* value =
      secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  ASSERT_EQ(error, nullptr);
  // The table has no destroy functions: it borrows the literals, and the casts only satisfy its
  // untyped pointers.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"),
                      const_cast<char*>("com.quarndale.lumeno"));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>("refresh_token"));
  // A non-fatal check, so the releases below still run when the store fails.
  EXPECT_TRUE(secret_service_store_sync(service, test_schema(), attributes, collection, "raw",
                                        value, nullptr, &error));
  if (error) ADD_FAILURE() << error->message;
  g_clear_error(&error);
  g_hash_table_unref(attributes);
  g_object_unref(service);
  secret_value_unref(value);
}

// The prefixes keep the three outcomes apart: a token whose text is "null" shows as "token null",
// a missing entry as plain "null".
std::string show(const std::expected<std::optional<std::string>, std::string>& r) {
  if (!r) return "error " + r.error();
  return *r ? "token " + **r : "null";
}

// "yes" enables the keyring tests and "no" the unreachable one; with the variable unset, both
// kinds are skipped.
std::string keyring_mode() {
  const char* mode = std::getenv("LUMENO_TEST_KEYRING");
  return mode ? mode : "";
}
bool keyring_running() {
  return keyring_mode() == "yes";
}

// Success gives an empty string, so comparing with an expected error text also fails when the
// operation wrongly succeeds.
template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string() : result.error();
}

class Keychain : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from here, so without the private keyring neither the removal below nor the
    // test body touches a store.
    if (!keyring_running()) GTEST_SKIP() << "runs inside tests/with_keyring.sh";
    ASSERT_TRUE(remove());
  }
};

TEST_F(Keychain, FreshAccountThenRoundTrips) {
  EXPECT_EQ(show(get()), "null");
  EXPECT_TRUE(remove());
  ASSERT_TRUE(set("first"));
  EXPECT_EQ(show(get()), "token first");
  // Replaces an existing secret with one that has a two-byte UTF-8 character and 4096 trailing
  // bytes, so truncation or re-encoding would show.
  ASSERT_TRUE(set("second \xC3\xA9 with a long tail " + std::string(4096, 'x')));
  EXPECT_EQ(show(get()), "token second \xC3\xA9 with a long tail " + std::string(4096, 'x'));
  EXPECT_TRUE(remove());
  EXPECT_TRUE(remove());
  EXPECT_EQ(show(get()), "null");
}

TEST_F(Keychain, AnotherProcessSeesTheTokenAtOnce) {
  ASSERT_TRUE(set("shared-token"));
  // popen runs a shell, whose /proc/self/exe would be the shell: name this binary first.
  char self[4096] = {};
  // readlink adds no terminator; the zeroed buffer and the one byte held back supply it.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // The quotes keep a path with spaces in one piece, and the redirect brings the child's error
  // output into the failure message.
  const std::string command =
      std::string("'") + self +
      "' --gtest_also_run_disabled_tests --gtest_filter=KeychainChild.DISABLED_PrintToken 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> child(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(child);
  std::string out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, child.get())) out += buffer;
  // A search, not a comparison, because the test runner's own output surrounds the line.
  EXPECT_NE(out.find("child sees: token shared-token"), std::string::npos) << out;
}

// Deliberately outside the Keychain fixture, whose SetUp would delete the token the parent has
// just stored. Being disabled, it runs only when asked for explicitly.
TEST(KeychainChild, DISABLED_PrintToken) {
  std::printf("child sees: %s\n", show(get()).c_str());
}

TEST_F(Keychain, SecretsThatAreNotTextAndDuplicateEntriesAreErrors) {
  store_raw(SECRET_COLLECTION_DEFAULT, std::string("\xFF\xFE", 2));
  EXPECT_EQ(show(get()), "error Data is not UTF-8 encoded");

  // This replaces the raw entry above instead of adding one, so with the session entry the count
  // below is 2, not 3.
  ASSERT_TRUE(set("in login"));
  store_raw(SECRET_COLLECTION_SESSION, "in session");
  const auto both = show(get());
  EXPECT_EQ(both.rfind(
                "error Entry is matched by 2 credentials: /org/freedesktop/secrets/collection/", 0),
            0u)
      << both;
  // One removal has to clear both matches; if either survived, the next read would return it.
  EXPECT_TRUE(remove());
  EXPECT_EQ(show(get()), "null");
}

TEST_F(Keychain, ATokenWithANulIsRefusedAtSet) {
  ASSERT_TRUE(set("kept"));
  // The explicit length of 3 keeps the NUL and the "b"; built from the bare literal, the string
  // would end after "a".
  EXPECT_EQ(error_of(set(std::string("a\0b", 3))),
            "Attribute token is invalid: it contains a NUL character");
  EXPECT_EQ(show(get()), "token kept");
}

class NoEvents final : public bridge::EventSink {
 public:
  void emit(std::string_view, const bridge::Json&) override {}
};

// Calls made in a row are answered from the main loop, in call order, each seeing the ones
// before it; none is answered while the thread is busy elsewhere. After a cancel (the program
// ending) every call still gets its answer.
TEST_F(Keychain, CommandsAnswerInCallOrderFromTheMainLoop) {
  bridge::Runtime runtime{1, 1};
  NoEvents events;
  bridge::Dispatcher dispatcher{runtime, events};
  CredentialQueue queue;
  register_commands(dispatcher, queue);
  std::vector<std::string> answers;
  const auto call = [&](const char* name, bridge::Json args) {
    // Dispatch returns true even for the call without a token; that failure arrives through the
    // reply.
    EXPECT_TRUE(dispatcher.dispatch(name, bridge::Args::from_json(name, std::move(args)),
                                    [&answers](bridge::CommandResult r) {
                                      // Results are kept as JSON text, so the token one appears
                                      // with its quotes and an empty result as null.
                                      answers.push_back(r ? r->dump() : "error " + r.error());
                                    }));
  };
  const auto wait_for = [&](std::size_t count) {
    while (answers.size() < count) g_main_context_iteration(nullptr, TRUE);
  };
  call("keychain_set_refresh_token", {{"token", "one"}});
  call("keychain_get_refresh_token", bridge::Json::object());
  call("keychain_set_refresh_token", {{"token", "two"}});
  call("keychain_get_refresh_token", bridge::Json::object());
  call("keychain_delete_refresh_token", bridge::Json::object());
  call("keychain_get_refresh_token", bridge::Json::object());
  call("keychain_set_refresh_token", bridge::Json::object());
  // Only the argument failure is answered before the loop runs.
  const std::string missing = "error command keychain_set_refresh_token missing required key token";
  // The last call's answer comes first, because the six before it are still waiting for the loop.
  EXPECT_EQ(answers, std::vector<std::string>{missing});
  wait_for(7);
  EXPECT_EQ(answers, (std::vector<std::string>{missing, "null", R"("one")", "null", R"("two")",
                                               "null", "null"}));

  call("keychain_set_refresh_token", {{"token", "three"}});
  call("keychain_get_refresh_token", bridge::Json::object());
  // Cancelled before the loop has run again, so neither of the two new calls has been answered
  // yet.
  queue.cancel_all();
  // Seven earlier answers plus these two. Waiting for both also matters because the replies write
  // to the local vector.
  wait_for(9);
  for (std::size_t i = 7; i < 9; ++i) {
    EXPECT_EQ(answers[i].rfind("error Couldn't access platform secure storage: ", 0), 0u)
        << answers[i];
  }
}

// Last in its own keyring (see the CMake test list): the keyring stays locked afterwards.
TEST(KeychainLocked, ALockedKeyringIsUnreachableNotEmpty) {
  if (!keyring_running()) GTEST_SKIP() << "runs inside tests/with_keyring.sh";
  // With an entry known to exist, a null answer below would mean that locked was mistaken for
  // empty.
  ASSERT_TRUE(set("hidden"));
  GError* error = nullptr;
  // The collections must be loaded here, or the list fetched next would have nothing to lock.
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_EQ(error, nullptr);
  GList* collections = secret_service_get_collections(service);
  secret_service_lock_sync(service, collections, nullptr, nullptr, &error);
  ASSERT_EQ(error, nullptr);
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);

  const std::string locked = "Couldn't access platform secure storage: the keyring is locked";
  EXPECT_EQ(show(get()), "error " + locked);
  EXPECT_EQ(error_of(set("x")), locked);
  EXPECT_EQ(error_of(remove()), locked);
}

TEST(KeychainUnreachable, NoSecretServiceIsReported) {
  if (keyring_mode() != "no") GTEST_SKIP() << "runs without a keyring";
  const std::string prefix = "Couldn't access platform secure storage: ";
  // An operation that succeeded would contribute an empty string and fail the prefix check.
  for (const auto& error : {error_of(get()), error_of(set("t")), error_of(remove())}) {
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_GT(error.size(), prefix.size()) << "the store's own detail follows";
  }
}

}  // namespace
}  // namespace lumeno::keychain
