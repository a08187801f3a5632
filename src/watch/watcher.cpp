// The watcher's thread: poll() on the inotify descriptor and a wake-up eventfd, a settle tick while
// files are settling, a retry tick while a folder is away, a rescan tick while a rule has folders
// without a watch, and nothing at all otherwise (an idle watcher costs no CPU). Everything below
// `run` happens on that thread; the public calls only leave requests and read results under the
// mutex.
#include "watch/watcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "common/file_names.hpp"
#include "common/unique_fd.hpp"
#include "image/format.hpp"
#include "sync/candidate.hpp"
#include "sync/classify.hpp"
#include "sync/text.hpp"
#include "sync/transform/whole_image.hpp"
#include "watch/folder_walk.hpp"
#include "watch/inotify.hpp"
#include "watch/settle.hpp"
#include "watch/watched_offer.hpp"

namespace lumeno::watch {
namespace {

using Clock = std::chrono::steady_clock;

// What was handed over, so that a rescan or a touch does not hand the same file twice.
struct Handed {
  std::uint64_t size;
  std::int64_t mtime_ms;
};

// Used by the watcher's thread alone. While present is false the rule covers no path and the retry
// tick calls attach(). error is the text status() shows, and a non-empty one also keeps attach()
// from logging a missing folder at every retry.
struct RuleState {
  WatchRule rule;
  std::string prefix;  // folder + "/"
  bool present = false;
  std::string error;
  // Some of its folders got no watch (the user's inotify limit): new photos there are found only
  // by walking the folder again, which the rescan tick does until every folder has its watch.
  bool unwatched = false;
  // Keyed by absolute path. It lasts as long as this RuleState: a plain rule change moves it
  // along, while a fresh taker starts with an empty one and can be handed the same files again.
  std::unordered_map<std::string, Handed> handed;
};

// A plain text comparison, right for folders only when the prefix ends in '/': "/p/day/" does not
// cover "/p/day 2/x.jpg", which "/p/day" would.
bool under(std::string_view path, std::string_view prefix) {
  return path.starts_with(prefix);
}

}  // namespace

class Watcher::Impl {
 public:
  Impl(SyncStore& store, Options options, ReadyFn on_ready, LogFn log, Inotify inotify,
       UniqueFd wake)
      : store_(store),
        options_(options),
        on_ready_(std::move(on_ready)),
        log_(std::move(log)),
        inotify_(std::move(inotify)),
        wake_(std::move(wake)),
        // The kernel marks the mount table changed (POLLPRI) on every mount and unmount.
        mounts_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)),
        settle_(options.settle) {}

  void begin() {
    if (mounts_.get() >= 0) mount_points_ = read_mount_points();
    thread_ = std::thread([this] { run(); });
  }

  // The flag is set before the wake-up, so the pass that reads the eventfd finds it. run() looks
  // at stop_ only there; without the poke an idle thread would stay in poll() and join() would not
  // return. A scan under way is finished first.
  ~Impl() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    poke();
    if (thread_.joinable()) thread_.join();
  }

  // Leaves the latest rules for the thread. A request not yet picked up is replaced, but its fresh
  // flag is kept: watch(A, true) followed at once by watch(B, false) applies B as fresh. ready_ is
  // emptied here so that a take() before the thread wakes cannot return the old owner's files;
  // apply() empties it again for what the thread added in between.
  void watch(std::vector<WatchRule> rules, bool fresh_taker) {
    {
      const std::lock_guard lock(mutex_);
      requested_ = std::move(rules);
      fresh_taker_ = fresh_taker_ || fresh_taker;
      if (fresh_taker) ready_.clear();
    }
    poke();
  }

  std::vector<Handover> take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(ready_, {});
  }

  std::vector<RuleStatus> status() {
    const std::lock_guard lock(mutex_);
    return status_;
  }

 private:
  // An eventfd adds up what is written, so several pokes may be read as one. That loses nothing,
  // because requests are kept as state under the mutex and not as a queue.
  void poke() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
  }

  void run() {
    auto last_settle = Clock::now();
    auto last_retry = Clock::now();
    // Clock::time_point::max() while every rule has its watches (a plain value: GCC's -O2 flow
    // analysis misreads an optional time point here as used uninitialised).
    constexpr auto kNoRescan = Clock::time_point::max();
    auto rescan_at = kNoRescan;
    while (true) {
      int timeout = -1;
      if (!settle_.empty()) timeout = static_cast<int>(options_.tick.count());
      if (any_missing()) {
        const int retry = static_cast<int>(options_.missing_retry.count());
        timeout = timeout < 0 ? retry : std::min(timeout, retry);
      }
      if (rescan_at != kNoRescan) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(rescan_at - Clock::now()).count();
        const int rescan = static_cast<int>(std::max<std::int64_t>(left, 0));
        timeout = timeout < 0 ? rescan : std::min(timeout, rescan);
      }
      pollfd fds[3] = {
          {wake_.get(), POLLIN, 0}, {inotify_.fd(), POLLIN, 0}, {mounts_.get(), POLLPRI, 0}};
      ::poll(fds, mounts_.get() >= 0 ? 3 : 2, timeout);

      if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(wake_.get(), &count, sizeof count);
        std::optional<std::vector<WatchRule>> rules;
        bool fresh = false;
        {
          const std::lock_guard lock(mutex_);
          if (stop_) return;
          rules = std::exchange(requested_, std::nullopt);
          fresh = std::exchange(fresh_taker_, false);
        }
        if (rules) apply(std::move(*rules), fresh);
      }
      if (fds[1].revents & POLLIN) handle(inotify_.read());
      if (mounts_.get() >= 0 && (fds[2].revents & (POLLPRI | POLLERR))) remounted();

      const auto now = Clock::now();
      if (!settle_.empty() && now - last_settle >= options_.tick) {
        last_settle = now;
        hand_over_settled();
      }
      if (any_missing() && now - last_retry >= options_.missing_retry) {
        last_retry = now;
        for (auto& [id, state] : rules_) {
          if (!state.present) attach(state);
        }
      }
      if (now >= rescan_at) {
        for (auto& [id, state] : rules_) {
          if (state.present && state.unwatched) scan(state, Writers::kFromEvents);
        }
      }
      // Counted from when a rule first lacks a watch, or from the last rescan.
      if (!any_unwatched()) {
        rescan_at = kNoRescan;
      } else if (rescan_at == kNoRescan || now >= rescan_at) {
        rescan_at = Clock::now() + options_.unwatched_rescan;
      }
      publish_status();
    }
  }

  bool any_missing() const {
    return std::any_of(rules_.begin(), rules_.end(),
                       [](const auto& entry) { return !entry.second.present; });
  }

  bool any_unwatched() const {
    return std::any_of(rules_.begin(), rules_.end(), [](const auto& entry) {
      return entry.second.present && entry.second.unwatched;
    });
  }

  // A rule already known is moved over with its handed map, present flag and error; a new one, or
  // any rule when fresh, begins with present false. Watches no longer covered are given back
  // before attach() asks for new ones, so that they do not use up the inotify limit.
  void apply(std::vector<WatchRule> rules, bool fresh) {
    std::map<std::int64_t, RuleState> next;
    for (auto& rule : rules) {
      auto found = rules_.find(rule.id);
      if (found != rules_.end() && !fresh) {
        next.emplace(rule.id, std::move(found->second));
        continue;
      }
      RuleState state;
      state.prefix = rule.folder.ends_with('/') ? rule.folder : rule.folder + '/';
      state.rule = std::move(rule);
      next.emplace(state.rule.id, std::move(state));
    }
    const bool removed = std::any_of(rules_.begin(), rules_.end(), [&](const auto& entry) {
      return !next.contains(entry.first);
    });
    rules_ = std::move(next);
    if (removed || fresh) {
      const std::lock_guard lock(mutex_);
      std::erase_if(ready_,
                    [&](const Handover& h) { return fresh || !rules_.contains(h.rule_id); });
    }
    drop_unwatched_directories();
    for (auto& [id, state] : rules_) {
      if (fresh || !state.present) attach(state);
    }
  }

  // A card mounted inside (or over) a watched folder, or a folder's disk mounted again: the
  // watches sit on what was there before, so every rule is watched anew from the folders seen now.
  // Files already handed over or uploaded are known by then and not handed again.
  // Only the rules with a mount point changed over or under their folder; the machine mounts
  // and unmounts for reasons of its own too.
  void remounted() {
    auto now = read_mount_points();
    std::vector<std::string> changed;
    std::set_symmetric_difference(now.begin(), now.end(), mount_points_.begin(),
                                  mount_points_.end(), std::back_inserter(changed));
    mount_points_ = std::move(now);
    for (auto& entry : rules_) {
      // A plain reference: clang-tidy 14 cannot capture a structured binding.
      RuleState& state = entry.second;
      const bool touched = std::any_of(changed.begin(), changed.end(), [&](const auto& point) {
        const std::string dir = point.ends_with('/') ? point : point + '/';
        return under(dir, state.prefix) || under(state.prefix, dir);
      });
      if (!touched) continue;
      log_(fmt::format("[watch] a disk was mounted or unmounted at {}; watching it anew",
                       state.rule.folder));
      for (auto it = dirs_.begin(); it != dirs_.end();) {
        if (under(it->second, state.prefix)) {
          inotify_.remove(it->first);
          it = dirs_.erase(it);
        } else {
          ++it;
        }
      }
      attach(state);
    }
  }

  // The mount points of /proc/self/mountinfo (its fifth field, with the kernel's octal escapes),
  // read to the end so that poll waits for the next change.
  std::set<std::string> read_mount_points() {
    std::set<std::string> points;
    std::string text;
    std::array<char, 8192> buffer{};
    ::lseek(mounts_.get(), 0, SEEK_SET);
    for (ssize_t n = 0; (n = ::read(mounts_.get(), buffer.data(), buffer.size())) > 0;) {
      text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string_view line(text.data() + start, end - start);
      std::size_t field = 0;
      std::size_t at = 0;
      while (field < 4 && at != std::string_view::npos) {
        at = line.find(' ', at);
        if (at != std::string_view::npos) ++at;
        ++field;
      }
      if (at != std::string_view::npos) {
        const auto stop = line.find(' ', at);
        points.insert(unescape_mount_point(line.substr(at, stop - at)));
      }
      start = end + 1;
    }
    return points;
  }

  static std::string unescape_mount_point(std::string_view escaped) {
    std::string out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      if (escaped[i] == '\\' && i + 3 < escaped.size()) {
        const auto digits = escaped.substr(i + 1, 3);
        if (digits.find_first_not_of("01234567") == std::string_view::npos) {
          out +=
              static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
          i += 3;
          continue;
        }
      }
      out += escaped[i];
    }
    return out;
  }

  // Watches of folders that no rule covers any more are given back.
  void drop_unwatched_directories() {
    // Covered means under a rule whose folder is present, so a rule whose folder is away gives its
    // watches back too. After a fresh apply() no rule is present yet, and every watch goes.
    for (auto it = dirs_.begin(); it != dirs_.end();) {
      const bool covered = std::any_of(rules_.begin(), rules_.end(), [&](const auto& entry) {
        return entry.second.present && under(it->second, entry.second.prefix);
      });
      if (covered) {
        ++it;
      } else {
        inotify_.remove(it->first);
        it = dirs_.erase(it);
      }
    }
  }

  // Logs a missing folder on the first look or when it had been present, then stays silent while
  // the error stands. Once the folder is there it is scanned with the files' times alone to go by,
  // because its events were not being followed until now.
  void attach(RuleState& state) {
    struct stat metadata {};
    if (::stat(state.rule.folder.c_str(), &metadata) != 0 || !S_ISDIR(metadata.st_mode)) {
      if (state.present || state.error.empty()) {
        log_(fmt::format("[watch] {} is not there; waiting for it", state.rule.folder));
      }
      state.present = false;
      state.error = kFolderMissing;
      return;
    }
    state.present = true;
    state.error.clear();
    scan(state);
  }

  void add_watch(RuleState& state, const std::string& abs_dir) {
    // The stored name must end in '/', since handle() appends the event's name to it and compares
    // it with a rule's prefix. inotify gives an already watched folder the same descriptor again,
    // so a rescan only rewrites the entry. ENOSPC means that the watch limit is reached; the rule
    // then relies on the rescan tick.
    auto wd = inotify_.add_directory(abs_dir);
    if (wd) {
      dirs_[*wd] = abs_dir;
    } else if (wd.error() == ENOSPC) {
      state.unwatched = true;
      state.error = kTooManyFolders;
    }
  }

  // What a scan may assume about the writers of the files it finds.
  enum class Writers {
    // Nothing: events may have been missed (a start, an overflow), so a file's own times decide.
    kUnknown,
    // The watched folders' events were all seen: a file they showed open stays waiting for its
    // writer to close it.
    kFromEvents,
  };

  // One walk of the rule's folder: watches for every folder, the report of what is not a photo,
  // and every photo the ledger does not know into the settle tracker. No photo is read here.
  void scan(RuleState& state, Writers writers = Writers::kUnknown) {
    const auto started = Clock::now();
    const auto& rule = state.rule;
    auto ledger = store_.ledger_under(rule.album_id, rule.folder);
    auto outcomes = store_.report_outcomes(rule.id);
    if (!ledger || !outcomes) {
      log_(fmt::format("[watch] {}: {}", rule.folder, !ledger ? ledger.error() : outcomes.error()));
      return;
    }
    std::vector<ReportRow> rows;
    std::size_t photos = 0;
    std::size_t known = 0;
    const auto now = instant_now();
    const auto report = [&](const std::string& rel, std::string_view outcome, std::string reason,
                            std::int64_t size) {
      auto found = outcomes->find(rel);
      if (found != outcomes->end() && found->second == outcome) return;
      rows.push_back(ReportRow{rel, std::string(outcome), std::move(reason), size, now_ms()});
    };
    std::string errors;
    WalkSinks sinks;
    sinks.on_dir = [&](const std::string& abs_dir, const std::string&) {
      add_watch(state, abs_dir);
    };
    sinks.on_file = [&](WalkedFile&& file) {
      const auto size = static_cast<std::int64_t>(file.metadata.st_size);
      if (const auto offer = watched_offer(file.abs_path, file.kind); offer.skipped != nullptr) {
        report(file.rel_path, kSkipped, offer.skipped, size);
        return;
      }
      ++photos;
      auto entry = ledger->find(file.abs_path);
      if (entry != ledger->end() &&
          entry->second.size == static_cast<std::uint64_t>(file.metadata.st_size) &&
          entry->second.mtime_ms == sync::mtime_ms_of(file.metadata) &&
          entry->second.inode == static_cast<std::uint64_t>(file.metadata.st_ino)) {
        ++known;
        if (!outcomes->contains(file.rel_path)) {
          report(file.rel_path, entry->second.outcome, "", size);
        }
        return;
      }
      if (writers == Writers::kFromEvents) {
        settle_.observe(file.abs_path, stamp_of(file.metadata), now);
      } else {
        // A scan sees no writer: whatever this file was waiting for is known from its times alone.
        settle_.closed(file.abs_path, stamp_of(file.metadata), now);
      }
    };
    // Every folder's watch is asked for again, so whether some are left without one is known anew.
    state.unwatched = false;
    if (state.error == kTooManyFolders) state.error.clear();
    auto walked = walk_folder(rule.folder, "", sinks, errors);
    if (!walked) {
      state.present = false;
      state.error = kFolderMissing;
      log_(fmt::format("[watch] {}", walked.error()));
      return;
    }
    if (!errors.empty()) log_(fmt::format("[watch] {}", errors.substr(0, errors.size() - 1)));
    if (auto put = store_.put_report(rule.id, rows, false); !put) log_("[watch] " + put.error());
    log_(fmt::format(
        "[watch] scanned {}: {} photos, {} already uploaded, {} ms", rule.folder, photos, known,
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()));
  }

  void handle(const std::vector<Inotify::Event>& events) {
    bool overflow = false;
    const auto now = instant_now();
    for (const auto& event : events) {
      if (event.mask & IN_Q_OVERFLOW) {
        overflow = true;
        continue;
      }
      // Events of a watch already given back can still be in the queue; their descriptor is no
      // longer in dirs_ and they are passed over.
      auto dir = dirs_.find(event.wd);
      if (dir == dirs_.end()) continue;
      const std::string abs_dir = dir->second;
      if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
        if (event.mask & IN_IGNORED) dirs_.erase(dir);
        for (auto& [id, state] : rules_) {
          if (state.present && abs_dir == state.prefix) {
            log_(fmt::format("[watch] {} went away; waiting for it", state.rule.folder));
            state.present = false;
            state.error = kFolderMissing;
          }
        }
        if (any_missing()) drop_unwatched_directories();
        continue;
      }
      if (event.name.empty()) continue;
      const std::string path = abs_dir + event.name;
      if (event.mask & IN_ISDIR) {
        if (event.mask & (IN_MOVED_FROM | IN_DELETE)) {
          // The slash added here keeps "/p/day" from also giving back the watches of "/p/day 2/".
          forget_directory(path + '/');
        } else if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && !event.name.starts_with('.')) {
          adopt_directory(path + '/');
        }
        continue;
      }
      if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
        settle_.forget(path);
        continue;
      }
      if (!kind_of_name(event.name)) continue;
      struct stat metadata {};
      if (::stat(path.c_str(), &metadata) != 0 || !S_ISREG(metadata.st_mode)) continue;
      // A created file may still have a writer, so it is entered as open. A close after writing,
      // or a move into the folder, ends that wait. Other events only bring the tracker a new size
      // and new times.
      if (event.mask & IN_CREATE) {
        settle_.opened(path, stamp_of(metadata), now);
      } else if (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
        settle_.closed(path, stamp_of(metadata), now);
      } else {
        settle_.observe(path, stamp_of(metadata), now);
      }
    }
    if (overflow) {
      log_("[watch] the folder watch overflowed; scanning every folder again");
      // The lost events may include the making of folders as well as files, so each present rule
      // is walked whole, watches included, without relying on what earlier events showed.
      for (auto& [id, state] : rules_) {
        if (state.present) scan(state);
      }
    }
  }

  // A folder that appeared (made, or moved in): watched, and everything already in it settles.
  void adopt_directory(const std::string& abs_dir) {
    auto rule = std::find_if(rules_.begin(), rules_.end(), [&](const auto& entry) {
      return entry.second.present && under(abs_dir, entry.second.prefix);
    });
    if (rule == rules_.end()) return;
    const auto now = instant_now();
    std::string errors;
    WalkSinks sinks;
    sinks.on_dir = [&](const std::string& dir, const std::string&) {
      add_watch(rule->second, dir);
    };
    // Files written between the folder's creation and its watch raise no event, so the walk has to
    // find them. They are observed and not entered as closed, since a copy into the folder may
    // still be running.
    sinks.on_file = [&](WalkedFile&& file) {
      settle_.observe(file.abs_path, stamp_of(file.metadata), now);
    };
    std::string root = abs_dir;
    root.pop_back();
    if (auto walked = walk_folder(root, "", sinks, errors); !walked)
      log_("[watch] " + walked.error());
  }

  // A folder moved away keeps its watch under the old name; it is given back.
  void forget_directory(const std::string& abs_dir) {
    for (auto it = dirs_.begin(); it != dirs_.end();) {
      if (under(it->second, abs_dir)) {
        inotify_.remove(it->first);
        it = dirs_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void hand_over_settled() {
    const auto look = [](const std::string& path) -> std::optional<FileStamp> {
      struct stat metadata {};
      if (::stat(path.c_str(), &metadata) != 0 || !S_ISREG(metadata.st_mode)) return std::nullopt;
      return stamp_of(metadata);
    };
    // A photo written in pieces is not handed over piece by piece: one that is cut short (no end
    // marker yet) waits for the rest.
    const auto complete = [](const std::string& path) {
      const auto format = image::source_format(path);
      if (!format) return true;
      const auto whole = sync::check_whole_image(path, *format);
      return whole || whole.error().kind != sync::WholeImageError::Kind::kCutShort;
    };
    const auto settled = settle_.settled(instant_now(), look, complete);
    if (settled.empty()) return;
    std::map<std::int64_t, std::vector<ReportRow>> rows;
    std::map<std::int64_t, std::vector<sync::FileCandidate>> photos;
    for (const auto& [path, stamp] : settled) {
      const std::string name = final_component(path);
      const auto kind = kind_of_name(final_component_bytes(path));
      if (!kind) continue;
      struct stat metadata {};
      if (::stat(path.c_str(), &metadata) != 0 || !S_ISREG(metadata.st_mode)) continue;
      const auto size = static_cast<std::int64_t>(metadata.st_size);
      for (auto& [id, state] : rules_) {
        if (!state.present || !under(path, state.prefix)) continue;
        const std::string rel = sync::lossy_utf8(path.substr(state.prefix.size()));
        const auto offer = watched_offer(path, *kind);
        if (offer.skipped != nullptr) {
          rows[id].push_back(ReportRow{rel, std::string(kSkipped), offer.skipped, size, now_ms()});
          continue;
        }
        const Handed now{static_cast<std::uint64_t>(metadata.st_size), sync::mtime_ms_of(metadata)};
        auto handed = state.handed.find(path);
        if (handed != state.handed.end() && handed->second.size == now.size &&
            handed->second.mtime_ms == now.mtime_ms) {
          continue;
        }
        auto known = store_.ledger_entry(state.rule.album_id, path);
        if (known && *known && (*known)->size == now.size && (*known)->mtime_ms == now.mtime_ms &&
            (*known)->inode == static_cast<std::uint64_t>(metadata.st_ino)) {
          continue;
        }
        if (!offer.mime_type) continue;
        auto candidate = sync::candidate_from_stat(metadata, sync::lossy_utf8(path), name, rel,
                                                   *offer.mime_type, offer.needs_conversion);
        if (!candidate) continue;
        state.handed[path] = now;
        photos[id].push_back(std::move(*candidate));
        rows[id].push_back(ReportRow{rel, std::string(kWaiting), "", size, now_ms()});
      }
    }
    for (const auto& [id, list] : rows) {
      if (auto put = store_.put_report(id, list, false); !put) log_("[watch] " + put.error());
    }
    if (photos.empty()) return;
    std::size_t waiting = 0;
    {
      const std::lock_guard lock(mutex_);
      for (auto& [id, files] : photos) {
        const auto& rule = rules_.at(id).rule;
        const auto rule_id = id;  // clang-tidy 14 cannot capture a structured binding
        auto into = std::find_if(ready_.begin(), ready_.end(),
                                 [rule_id](const Handover& h) { return h.rule_id == rule_id; });
        if (into == ready_.end()) {
          ready_.push_back(Handover{id, rule.album_id, rule.tier, {}});
          into = std::prev(ready_.end());
        }
        std::move(files.begin(), files.end(), std::back_inserter(into->files));
      }
      for (const auto& h : ready_) waiting += h.files.size();
    }
    on_ready_(waiting);
  }

  static std::string final_component_bytes(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  // Runs at the end of each pass, so status() shows the state as of the last one and is empty
  // before the first. The list is built outside the lock, which rules_ does not need.
  void publish_status() {
    std::vector<RuleStatus> status;
    for (const auto& [id, state] : rules_) status.push_back({id, state.present, state.error});
    const std::lock_guard lock(mutex_);
    status_ = std::move(status);
  }

  SyncStore& store_;
  Options options_;
  ReadyFn on_ready_;
  LogFn log_;
  Inotify inotify_;
  UniqueFd wake_;
  std::thread thread_;

  // The thread's own.
  std::map<std::int64_t, RuleState> rules_;
  std::unordered_map<int, std::string> dirs_;
  UniqueFd mounts_;
  std::set<std::string> mount_points_;
  SettleTracker settle_;

  // Shared under mutex_.
  std::mutex mutex_;
  bool stop_ = false;
  std::optional<std::vector<WatchRule>> requested_;
  bool fresh_taker_ = false;
  std::vector<Handover> ready_;
  std::vector<RuleStatus> status_;
};

Watcher::Watcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because unique_ptr needs the whole of Impl to delete it. Destroying a Watcher waits
// for its thread to end.
Watcher::~Watcher() = default;

std::expected<std::unique_ptr<Watcher>, std::string> Watcher::start(SyncStore& store,
                                                                    Options options,
                                                                    ReadyFn on_ready, LogFn log) {
  auto inotify = Inotify::create(options.max_watches);
  if (!inotify) return std::unexpected(inotify.error());
  // Both descriptors are made before the thread, so a failure here is returned as a plain error
  // with no thread to stop.
  UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (wake.get() < 0) {
    return std::unexpected(fmt::format("cannot watch folders: {}", std::strerror(errno)));
  }
  auto impl = std::make_unique<Impl>(store, options, std::move(on_ready), std::move(log),
                                     std::move(*inotify), std::move(wake));
  impl->begin();
  return std::unique_ptr<Watcher>(new Watcher(std::move(impl)));
}

void Watcher::watch(std::vector<WatchRule> rules, bool fresh_taker) {
  impl_->watch(std::move(rules), fresh_taker);
}

std::vector<Watcher::Handover> Watcher::take() {
  return impl_->take();
}

std::vector<Watcher::RuleStatus> Watcher::status() {
  return impl_->status();
}

}  // namespace lumeno::watch
