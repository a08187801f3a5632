// The folder scan's walk: depth first over directory file descriptors (openat + readdir + fstatat),
// so each entry costs one getdents slot and, for photos only, one stat relative to its directory —
// no path re-resolution from the root and no std::filesystem objects in the hot loop.
#include "sync/scan.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "bridge/json_text.hpp"
#include "common/file_names.hpp"
#include "common/regular_file.hpp"
#include "common/unique_fd.hpp"
#include "sync/candidate.hpp"
#include "sync/classify.hpp"
#include "sync/text.hpp"
#include "sync/twins.hpp"

namespace lumeno::sync {
namespace {

std::string os_error(int error) {
  return std::strerror(error);
}

// One directory's listing, read in full before any child is entered so that at most one DIR
// stream (and its buffer) is open at a time. Names are packed into one arena, each with its text
// form (the raw bytes, or a lossy copy when they are not UTF-8).
struct Listing {
  struct Entry {
    std::size_t offset;
    std::size_t length;
    std::size_t text_offset;
    std::size_t text_length;
    unsigned char type;
  };
  std::string arena;
  std::vector<Entry> entries;
  std::string_view name(const Entry& e) const { return {arena.data() + e.offset, e.length}; }
  std::string_view text(const Entry& e) const {
    return {arena.data() + e.text_offset, e.text_length};
  }
};

// Orders a directory's entries by the bytes of the relative path each one leads to: a folder
// sorts as its name followed by '/'. Visiting folders depth first in this order yields every file
// already in byte order of relPath, so the answer needs no global sort.
bool path_order(const Listing& listing, const Listing::Entry& a, const Listing::Entry& b) {
  const std::string_view x = listing.text(a);
  const std::string_view y = listing.text(b);
  const std::size_t common = std::min(x.size(), y.size());
  if (const int c = std::memcmp(x.data(), y.data(), common); c != 0) return c < 0;
  // One name is a prefix of the other (or they are equal): compare the next byte of each path,
  // where a folder continues with '/' and a file ends.
  const auto next = [](std::string_view name, bool folder, std::size_t at) -> int {
    if (at < name.size()) return static_cast<unsigned char>(name[at]);
    return at == name.size() && folder ? '/' : -1;
  };
  return next(x, a.type == DT_DIR, common) < next(y, b.type == DT_DIR, common);
}

constexpr std::size_t kAnswerReserve = 64 << 20;

// Beyond this depth a directory's descriptor is closed once it has been listed, and its entries
// are reached by absolute path instead: a tree deeper than the descriptor limit still scans.
constexpr std::size_t kHeldDescriptors = 128;

class Walker {
 public:
  Walker(std::string canonical_root, const FileSink& sink, bool prefer_raw)
      : root_(std::move(canonical_root)), sink_(sink), prefer_raw_(prefer_raw) {}

  std::expected<CandidateList, std::string> run() {
    struct stat metadata {};
    if (::lstat(root_.c_str(), &metadata) != 0) return scan_error(root_, errno);
    if (S_ISDIR(metadata.st_mode)) {
      UniqueFd fd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (fd.get() < 0) return scan_error(root_, errno);
      abs_dir_ = root_;
      if (!abs_dir_.ends_with('/')) abs_dir_ += '/';
      if (auto walked = walk(std::move(fd), 0); !walked) return std::unexpected(walked.error());
    } else if (S_ISREG(metadata.st_mode)) {
      root_file();
    }
    return std::move(out_);
  }

 private:
  static std::unexpected<std::string> scan_error(std::string_view path, int error) {
    return std::unexpected(fmt::format("scan error: {}: {}", lossy_utf8(path), os_error(error)));
  }

  // The root names a file: it is the whole tree, with an empty relative path.
  void root_file() {
    std::string name = lossy_utf8(final_component(root_));
    if (name.empty()) name = lossy_utf8(root_);
    if (is_junk_name(name)) return;
    classify_file(root_, name, [&](std::string_view, bool) { return build_candidate(root_, ""); });
  }

  template <class MakeCandidate>
  void classify_file(std::string_view path, std::string& name, MakeCandidate make) {
    const auto extension = extension_of(path);
    switch (classify_extension(extension ? std::string_view(*extension) : std::string_view())) {
      case ExtensionClass::kRawOrTiff:
        if (const auto mime = converted_mime_type(*extension)) {
          if (auto candidate = make(*mime, true)) sink_(std::move(*candidate));
          return;
        }
        out_.skipped.push_back({std::move(name), kReasonRawOrTiff});
        return;
      case ExtensionClass::kOther:
        ++out_.ignored;
        return;
      case ExtensionClass::kPhoto:
        if (auto candidate = make(*photo_mime_type(*extension), false)) {
          sink_(std::move(*candidate));
        }
        return;
    }
  }

  [[nodiscard]] static std::expected<void, std::string> list(int fd, std::string_view path,
                                                             Listing& listing) {
    // fdopendir takes the descriptor; give it a duplicate so ours stays open for the children.
    UniqueFd dup(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (dup.get() < 0) return scan_error(path, errno);
    DirPtr dir(::fdopendir(dup.get()));
    if (!dir) return scan_error(path, errno);
    (void)dup.release();  // the stream owns it now
    while (true) {
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) {
        if (errno != 0) return scan_error(path, errno);
        break;
      }
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      const std::size_t offset = listing.arena.size();
      listing.arena.append(name);
      std::size_t text_offset = offset;
      if (!is_valid_utf8(name)) {
        text_offset = listing.arena.size();
        listing.arena.append(lossy_utf8(name));
      }
      listing.entries.push_back(
          {offset, name.size(), text_offset, listing.arena.size() - text_offset, entry->d_type});
    }
    return {};
  }

  [[nodiscard]] std::expected<void, std::string> walk(UniqueFd fd, std::size_t depth) {
    Listing listing;
    if (auto listed = list(fd.get(), abs_dir_, listing); !listed) return listed;
    const bool by_path = depth >= kHeldDescriptors;
    if (by_path) fd.reset();

    const std::size_t abs_len = abs_dir_.size();
    const std::size_t rel_len = rel_dir_.size();
    // Either relative to the open directory, or (deep trees) the full path from the root.
    const int at = by_path ? AT_FDCWD : fd.get();
    const auto enter = [&](const Listing::Entry& entry) {
      abs_dir_.resize(abs_len);
      abs_dir_.append(listing.name(entry));
      return by_path ? abs_dir_.c_str() : abs_dir_.c_str() + abs_len;
    };

    // Folders sort differently from files of the same name, so every type must be known first
    // (some file systems leave it to a stat).
    for (auto& entry : listing.entries) {
      if (entry.type != DT_UNKNOWN) continue;
      struct stat metadata {};
      if (::fstatat(at, enter(entry), &metadata, AT_SYMLINK_NOFOLLOW) != 0) {
        return scan_error(abs_dir_, errno);
      }
      entry.type = S_ISDIR(metadata.st_mode) ? DT_DIR : S_ISREG(metadata.st_mode) ? DT_REG : DT_LNK;
    }
    Twins twins;
    for (const auto& entry : listing.entries) {
      if (entry.type == DT_REG) twins.add(listing.text(entry));
    }
    std::stable_sort(listing.entries.begin(), listing.entries.end(),
                     [&](const Listing::Entry& a, const Listing::Entry& b) {
                       return path_order(listing, a, b);
                     });

    for (const auto& entry : listing.entries) {
      const std::string_view raw = listing.name(entry);
      const char* at_name = enter(entry);
      const unsigned char type = entry.type;

      if (type == DT_DIR) {
        // Hidden folders (.git, .thumbnails) are pruned with everything beneath them.
        if (raw.starts_with('.') && is_valid_utf8(raw)) continue;
        UniqueFd child(::openat(at, at_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child.get() < 0) return scan_error(abs_dir_, errno);
        rel_dir_.resize(rel_len);
        rel_dir_.append(listing.text(entry));
        rel_dir_ += '/';
        abs_dir_ += '/';
        auto walked = walk(std::move(child), depth + 1);
        rel_dir_.resize(rel_len);
        if (!walked) return walked;
        continue;
      }
      if (type != DT_REG) continue;  // links, sockets, devices: passed over, never counted

      std::string name(listing.text(entry));
      if (is_junk_name(name)) continue;
      if (const char* reason = twins.left_out(name, prefer_raw_)) {
        out_.skipped.push_back({std::move(name), reason});
        continue;
      }
      classify_file(raw, name, [&](std::string_view mime, bool needs_conversion) {
        struct stat metadata {};
        std::optional<FileCandidate> none;
        if (::fstatat(at, at_name, &metadata, 0) != 0) return none;
        std::string rel;
        rel.reserve(rel_len + name.size());
        rel.append(rel_dir_, 0, rel_len);
        rel.append(name);
        return candidate_from_stat(metadata, lossy_utf8(abs_dir_), name, std::move(rel), mime,
                                   needs_conversion);
      });
    }
    abs_dir_.resize(abs_len);
    return {};
  }

  std::string root_;
  std::string abs_dir_;  // raw bytes of the directory being walked, ending in '/'
  std::string rel_dir_;  // lossy text of its path below the root, ending in '/' (empty at the root)
  const FileSink& sink_;
  bool prefer_raw_;
  CandidateList out_;  // skipped and ignored; the files go to the sink
};

}  // namespace

std::expected<CandidateList, std::string> scan_folder_to(std::string_view root,
                                                         const FileSink& sink, bool prefer_raw) {
  if (has_nul(root)) return std::unexpected(fmt::format("cannot read {}: {}", root, kNulInPath));
  const std::string root_z(root);
  std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(root_z.c_str(), nullptr),
                                                        &std::free);
  if (!canonical) return std::unexpected(fmt::format("cannot read {}: {}", root, os_error(errno)));
  return Walker(canonical.get(), sink, prefer_raw).run();
}

std::expected<CandidateList, std::string> scan_folder(std::string_view root, bool prefer_raw) {
  std::vector<FileCandidate> files;
  auto list = scan_folder_to(
      root, [&](FileCandidate&& file) { files.push_back(std::move(file)); }, prefer_raw);
  if (list) list->files = std::move(files);
  return list;
}

std::expected<bridge::Json, std::string> scan_folder_json(std::string_view root, bool prefer_raw) {
  std::string text;
  // About 170 bytes per photo. Address space reserved up front is backed only where written, and
  // saves every doubling's copy and the page faults of each new block: a third of the time of a
  // warm scan of 100,000 files. Where the system refuses to overcommit, the string grows as usual.
  try {
    text.reserve(kAnswerReserve);
  } catch (const std::bad_alloc&) {
  }
  text += R"({"files":[)";
  bool first = true;
  auto list = scan_folder_to(
      root,
      [&](FileCandidate&& file) {
        if (!first) text += ',';
        first = false;
        append_json(text, file);
      },
      prefer_raw);
  if (!list) return std::unexpected(std::move(list.error()));
  finish_json(text, std::move(*list));
  return bridge::json_text(std::move(text));
}

}  // namespace lumeno::sync
