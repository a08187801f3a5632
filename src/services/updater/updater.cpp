// The update flow: release document, offers by resource id, download with progress events,
// signature check, install.
#include "services/updater/updater.hpp"

#include <fmt/format.h>

#include "services/updater/fetch.hpp"
#include "services/updater/install.hpp"
#include "services/updater/minisign.hpp"
#include "services/updater/semver.hpp"

namespace lumeno::updater {
namespace {

using bridge::Json;

// Turns a release document into an offer stored under a numeric id, which the caller then passes
// to download and install in that order. The offers map is the shared state. mutex_ guards it and
// is held only for short lookups and updates, not during transfers or installs. A busy flag on
// each offer keeps two operations off the same one. Bytes enter an offer only after their
// signature verifies, and install reads them from there alone.
constexpr std::size_t kMaxDocumentBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxDownloadBytes = std::size_t{1} << 30;

std::string quoted_list(const std::vector<std::string>& keys) {
  std::string out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i)
    out += fmt::format("{}\"{}\"", i ? ", " : "", keys[i]);
  return out + "]";
}

// Missing, null, wrongly typed and empty values all come back as nullopt, so callers need one
// error text per field. The is_string test has to come before get_ref, which throws on another
// type.
std::optional<std::string> non_empty_string(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::vector<std::string> linux_platform_keys() {
  // With the kind "tar" this gives "linux-x86_64-tar", then "linux-x86_64".
  return {fmt::format("linux-x86_64-{}", kPackageKind), "linux-x86_64"};
}

// The sink is kept as a reference, so it has to outlive the updater.
Updater::Updater(UpdaterConfig config, bridge::EventSink& events)
    : config_(std::move(config)), events_(events) {}

Updater::~Updater() = default;

void Updater::cancel_transfers() {
  // Nothing in this class sets the flag back, so one call ends the use of this updater for
  // transfers.
  cancel_ = true;
}

bridge::CommandResult Updater::check(std::chrono::milliseconds timeout) {
  // A build without a usable key could never install anything; say so before any traffic.
  if (auto key = parse_public_key(config_.public_key); !key) return std::unexpected(key.error());
  auto current = parse_version(config_.current_version);
  if (!current)
    return std::unexpected(fmt::format("the running version is invalid: {}", current.error()));

  std::string text;
  FetchHandlers handlers;
  // The chunk is appended before the size test, so text can pass the limit by one chunk before
  // false stops the transfer. Exactly 1 MiB is still accepted.
  handlers.chunk = [&](std::string_view chunk) {
    text.append(chunk);
    return text.size() <= kMaxDocumentBytes;
  };
  handlers.chunk_error = "the release document is too large";
  FetchOptions options{timeout, config_.require_https, "application/json", config_.user_agent,
                       &cancel_};
  if (auto fetched = fetch(config_.endpoint, options, handlers); !fetched) {
    return std::unexpected(fmt::format("could not fetch the release document from {}: {}",
                                       config_.endpoint, fetched.error()));
  }

  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    return std::unexpected(fmt::format("the release document is not valid JSON: {}", e.what()));
  }
  if (!doc.is_object()) return std::unexpected("the release document is not a JSON object");
  auto version_text = non_empty_string(doc, "version");
  if (!version_text) return std::unexpected("the release document has no `version`");
  auto offered = parse_version(*version_text);
  if (!offered)
    return std::unexpected(fmt::format("the release document's version: {}", offered.error()));
  // Nothing newer means nothing offered, whatever the rest of the document holds.
  if (compare(*offered, *current) <= 0) return Json(nullptr);

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object())
    return std::unexpected("the release document has no `platforms` object");
  const Json* entry = nullptr;
  // The first key present decides, even if its entry turns out to be unusable: a
  // "linux-x86_64-tar" entry without a url is an error and does not fall back to "linux-x86_64".
  for (const auto& key : config_.platform_keys) {
    if (auto it = platforms->find(key); it != platforms->end()) {
      entry = &*it;
      break;
    }
  }
  if (!entry) {
    if (config_.platform_keys.size() == 1) {
      return std::unexpected(
          fmt::format("the platform `{}` was not found in the response `platforms` object",
                      config_.platform_keys.front()));
    }
    return std::unexpected(
        fmt::format("None of the fallback platforms `{}` were found in the response `platforms` "
                    "object",
                    quoted_list(config_.platform_keys)));
  }
  // An entry that is not an object, such as a plain string, is read as an empty one and so ends in
  // the missing `url` error.
  const Json empty = Json::object();
  const Json& fields = entry->is_object() ? *entry : empty;
  auto url = non_empty_string(fields, "url");
  if (!url) return std::unexpected("the `url` field was not set on the updater response");
  auto signature = non_empty_string(fields, "signature");
  if (!signature)
    return std::unexpected("the `signature` field was not set on the updater response");

  // Notes are optional: a missing or non-string value leaves the body null instead of failing the
  // check.
  Json body = nullptr;
  if (auto notes = doc.find("notes"); notes != doc.end() && notes->is_string()) body = *notes;

  std::int64_t rid = 0;
  {
    std::lock_guard lock(mutex_);
    // Each successful offer gets a fresh id, starting at 1, even when the same version is offered
    // again. Entries are not erased later, which is why offers_.at(rid) holds after a successful
    // claim.
    rid = next_rid_++;
    offers_[rid] = Offer{*version_text, *url, *signature, false, std::nullopt};
  }
  Json result = Json::object();
  result["rid"] = rid;
  result["version"] = *version_text;
  result["currentVersion"] = config_.current_version;
  result["body"] = body;
  return result;
}

// Testing and setting busy under one lock means that of two callers racing for the same offer, one
// gets it and the other gets an error. A successful claim must be paired with release.
std::expected<void, std::string> Updater::claim(std::int64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = offers_.find(rid);
  if (it == offers_.end()) return std::unexpected(fmt::format("no update is known as {}", rid));
  if (it->second.busy)
    return std::unexpected(
        fmt::format("the update {} is already being downloaded or installed", rid));
  it->second.busy = true;
  return {};
}

void Updater::release(std::int64_t rid) {
  std::lock_guard lock(mutex_);
  // This runs from destructors, so an unknown id is ignored rather than thrown on.
  if (auto it = offers_.find(rid); it != offers_.end()) it->second.busy = false;
}

std::expected<void, std::string> Updater::download(std::int64_t rid,
                                                   std::chrono::milliseconds timeout) {
  if (auto claimed = claim(rid); !claimed) return claimed;
  // Frees the offer on each return path below. It is created only after the claim succeeded;
  // otherwise a refused caller would clear the busy flag of the operation that holds the offer.
  struct Release {
    Updater* self;
    std::int64_t rid;
    ~Release() { self->release(rid); }
  } released{this, rid};

  Offer offer;
  {
    std::lock_guard lock(mutex_);
    // Only one downloaded release is worth its memory: the one being fetched now.
    for (auto& [id, other] : offers_) other.verified.reset();
    // Working on a copy lets the transfer run without the lock. The verified bytes were cleared
    // just before, so the copy stays small, and a failed repeat download leaves nothing to
    // install.
    offer = offers_.at(rid);
  }
  auto key = parse_public_key(config_.public_key);
  if (!key) return std::unexpected(key.error());

  std::string bytes;
  FetchHandlers handlers;
  handlers.started = [&](std::optional<std::uint64_t> length) {
    Json event = Json::object();
    event["rid"] = rid;
    event["event"] = "started";
    event["contentLength"] = length ? Json(*length) : Json(nullptr);
    events_.emit(kDownloadEvent, event);
  };
  handlers.chunk = [&](std::string_view chunk) {
    bytes.append(chunk);
    // The chunk that crosses 1 GiB ends the transfer without a progress event of its own.
    if (bytes.size() > kMaxDownloadBytes) return false;
    Json event = Json::object();
    event["rid"] = rid;
    event["event"] = "progress";
    event["chunkLength"] = chunk.size();
    events_.emit(kDownloadEvent, event);
    return true;
  };
  handlers.chunk_error = "the update is larger than any release of this program";
  FetchOptions options{timeout, config_.require_https, "application/octet-stream",
                       config_.user_agent, &cancel_};
  if (auto fetched = fetch(offer.url, options, handlers); !fetched) {
    return std::unexpected(
        fmt::format("could not download the update from {}: {}", offer.url, fetched.error()));
  }
  // "finished" reports the end of the transfer, not a valid signature: the check below can still
  // fail. A failed fetch returns earlier and sends no such event.
  Json finished = Json::object();
  finished["rid"] = rid;
  finished["event"] = "finished";
  events_.emit(kDownloadEvent, finished);

  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (auto verified = verify(*key, offer.signature, {data, bytes.size()}); !verified)
    return std::unexpected(verified.error());

  // This lock is declared after `released`, so it is destroyed first. In the other order release()
  // would lock mutex_ while this thread still held it.
  std::lock_guard lock(mutex_);
  offers_.at(rid).verified = std::move(bytes);
  return {};
}

std::expected<void, std::string> Updater::install(std::int64_t rid) {
  if (auto claimed = claim(rid); !claimed) return claimed;
  struct Release {
    Updater* self;
    std::int64_t rid;
    ~Release() { self->release(rid); }
  } released{this, rid};

  std::string version;
  std::string bytes;
  {
    std::lock_guard lock(mutex_);
    auto& offer = offers_.at(rid);
    if (!offer.verified)
      return std::unexpected(fmt::format("the update {} has not been downloaded", rid));
    version = offer.version;
    // A copy, because a download of another offer clears the verified bytes of all offers and may
    // do so during this install.
    bytes = *offer.verified;
  }
  // The busy flag covers a single offer, so installs of different offers are serialized here. A
  // separate mutex keeps checks and claims from waiting for a long install.
  std::lock_guard installing(install_mutex_);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  auto installed =
      install_archive(config_.install_prefix, version, {data, bytes.size()}, config_.program);
  if (!installed) return std::unexpected(installed.error());
  std::lock_guard lock(mutex_);
  // Dropped only on success: after a failed install the bytes remain, and install can be tried
  // again without a new download.
  offers_.at(rid).verified.reset();
  return {};
}

}  // namespace lumeno::updater
