// The only file of the updater that touches libarchive and the install prefix.
#include "services/updater/install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/unique_fd.hpp"

namespace lumeno::updater {
namespace fs = std::filesystem;
namespace {

// Unpacks an update archive into a staging folder and makes it the current release by replacing
// one symlink. `install_archive` needs its steps in this order: unpack, check the program, flush
// to disk, move the folder to its version name, switch `current`, prune. Temporary folders do the
// cleanup, so an early return drops the staging folder through its destructor. `launch_path`
// stands apart: it rewrites a path inside one release to go through `current`, so that it follows
// later updates.
struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// A folder that is removed with everything in it unless released.
class TempDir {
 public:
  [[nodiscard]] static std::expected<TempDir, std::string> make(const fs::path& parent,
                                                                std::string_view stem) {
    // mkdtemp overwrites the six X characters in place, so the string must be writable and then
    // holds the real name.
    std::string pattern = (parent / fmt::format("{}-XXXXXX", stem)).string();
    if (!::mkdtemp(pattern.data()))
      return std::unexpected(fmt::format("cannot create a folder in {}: {}", parent.string(),
                                         std::generic_category().message(errno)));
    return TempDir(fs::path(pattern));
  }
  // Empties the source, so only one of the two objects removes the folder.
  TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempDir& operator=(TempDir&&) = delete;
  ~TempDir() {
    // Errors are dropped, because a destructor must not throw.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit TempDir(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

std::string unsafe(std::string_view name, std::string_view why) {
  return fmt::format("the update archive has an unsafe entry `{}`: {}", name, why);
}

// The entry's path below the release folder, judged by its text alone, before anything is written.
[[nodiscard]] std::expected<fs::path, std::string> relative_path(std::string_view name) {
  if (name.starts_with('/')) return std::unexpected(unsafe(name, "absolute path"));
  fs::path out;
  std::string_view rest = name;
  while (!rest.empty()) {
    auto at = rest.find('/');
    std::string_view part = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::unexpected(unsafe(name, "the path contains `..`"));
    out /= part;
  }
  return out;
}

// A symlink may point anywhere inside the release folder, never above it or at an absolute path.
bool link_stays_inside(const fs::path& entry, std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  // Counts how many folders deep the link lies, then walks the target. For `bin/app` the depth
  // starts at 1: `../lib/x` goes 0, 1, 2 and passes, while `../../x` goes 0, -1 and fails.
  // Dropping below zero fails at once, even if later parts would lead back in.
  long depth = 0;
  for (const auto& part : entry.parent_path()) {
    if (!part.empty()) ++depth;
  }
  std::string_view rest = target;
  while (!rest.empty()) {
    auto at = rest.find('/');
    std::string_view part = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (--depth < 0) return false;
    } else {
      ++depth;
    }
  }
  return true;
}

// Each entry is checked before it is written, but earlier entries are already on disk when a later
// one fails. The caller must therefore pass a folder it is ready to throw away.
[[nodiscard]] std::expected<void, std::string> unpack(std::span<const unsigned char> bytes,
                                                      const fs::path& into,
                                                      const InstallLimits& limits) {
  auto failed = [](archive* a) {
    const char* why = archive_error_string(a);
    return std::unexpected(
        fmt::format("the update archive could not be unpacked: {}", why ? why : "unknown error"));
  };
  std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
  if (!in || !out)
    return std::unexpected("the update archive could not be unpacked: out of memory");
  // Only what this build publishes: tar compressed with gzip.
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // Defence in depth behind the checks below; permissions come without setuid bits and with the
  // user's umask because ARCHIVE_EXTRACT_PERM is not asked for.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_memory(in.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return failed(in.get());

  std::uint64_t total = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int next = archive_read_next_header(in.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    if (next != ARCHIVE_OK && next != ARCHIVE_WARN) return failed(in.get());

    const char* raw_name = archive_entry_pathname(entry);
    if (!raw_name) return std::unexpected(unsafe("", "the entry has no path"));
    const std::string name = raw_name;
    auto rel = relative_path(name);
    if (!rel) return std::unexpected(rel.error());

    const char* hardlink = archive_entry_hardlink(entry);
    const auto type = archive_entry_filetype(entry);
    if (hardlink) {
      auto target = relative_path(hardlink);
      if (!target) return std::unexpected(unsafe(name, "the hard link leaves the release folder"));
      // Hard link targets are named from the archive's root, so they need the same prefix as the
      // entry's own path; otherwise they would be looked up from the working directory.
      archive_entry_set_hardlink(entry, (into / *target).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(*rel, target))
        return std::unexpected(unsafe(name, "the link points outside the release folder"));
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return std::unexpected(unsafe(name, "only files, folders and links are allowed"));
    }
    if (rel->empty()) {
      // Archives often begin with an entry for their own root, `./`. That folder exists already,
      // so it is skipped; anything else without a name is an error.
      if (type == AE_IFDIR) continue;
      return std::unexpected(unsafe(name, "the entry has no name"));
    }

    archive_entry_set_pathname(entry, (into / *rel).c_str());
    if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) return failed(out.get());
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      const int r = archive_read_data_block(in.get(), &block, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r < ARCHIVE_WARN) return failed(in.get());
      // The total runs over all entries and is checked before the block is written. With a limit
      // of 100 bytes, two files of 60 bytes fail in the second one, at 120. It counts the bytes
      // really unpacked and does not rely on the sizes the headers state.
      total += size;
      if (total > limits.max_unpacked_bytes)
        return std::unexpected(fmt::format("the update archive unpacks to more than {} bytes",
                                           limits.max_unpacked_bytes));
      if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN)
        return failed(out.get());
    }
    if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) return failed(out.get());
  }
  // libarchive puts off some folder attributes, such as times, until close, since writing files
  // into a folder would change them again. Closing explicitly lets a failure there be reported.
  if (archive_write_close(out.get()) < ARCHIVE_WARN) return failed(out.get());
  return {};
}

// Gives nullopt when `current` is missing or is not a symlink, as on a first install.
// `swap_current` writes a relative target, so it is joined to the prefix here.
std::optional<fs::path> current_release(const fs::path& prefix) {
  std::error_code ec;
  auto target = fs::read_symlink(prefix / "current", ec);
  if (ec) return std::nullopt;
  return target.is_absolute() ? target : prefix / target;
}

// Releases no longer needed: all but the new one, the one it replaced (to go back to by hand) and
// the one the running program was started from; also leftovers of interrupted installs.
void prune(const fs::path& versions, const std::vector<fs::path>& keep) {
  std::error_code ec;
  std::error_code self_ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", self_ec);
  // Listed first: removing entries while a directory is being read may skip some of them.
  std::vector<fs::path> items;
  for (const auto& item : fs::directory_iterator(versions, ec)) items.push_back(item.path());
  for (const auto& item : items) {
    bool kept = false;
    for (const auto& k : keep) {
      std::error_code eq;
      // Compares the files themselves, not the spelling of their paths, so a kept release is
      // recognised through a symlinked prefix as well.
      if (fs::equivalent(item, k, eq)) kept = true;
    }
    std::error_code canon_ec;
    // For a program at `versions/1.2/app`, the path relative to `versions/1.2` is `app`, so that
    // folder is kept; relative to `versions/1.1` it begins with `..`, so it gives no reason to
    // keep that one.
    auto rel = self.lexically_relative(fs::weakly_canonical(item, canon_ec));
    if (!self_ec && !rel.empty() && *rel.begin() != "..") kept = true;
    if (!kept) fs::remove_all(item, ec);
  }
}

// Builds the new link in a temporary folder and renames it over `current`. The rename is atomic,
// so other processes see either the old target or the new one, never a missing link. The temporary
// folder lies under the prefix because a rename cannot cross file systems.
[[nodiscard]] std::expected<void, std::string> swap_current(const fs::path& prefix,
                                                            const fs::path& release) {
  auto swap = TempDir::make(prefix, ".swap");
  if (!swap) return std::unexpected(swap.error());
  const fs::path link = swap->path() / "current";
  std::error_code ec;
  // The target is relative to the prefix, where the link ends up; it does not resolve while the
  // link is still in the temporary folder.
  fs::create_symlink(fs::path("versions") / release.filename(), link, ec);
  if (!ec) fs::rename(link, prefix / "current", ec);
  if (ec) return std::unexpected(fmt::format("cannot make the update current: {}", ec.message()));
  UniqueFd dir(::open(prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Asks for the changed directory entry to be written to disk. The result is not checked, as the
  // switch has already happened.
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

}  // namespace

std::expected<fs::path, std::string> install_archive(const fs::path& prefix,
                                                     std::string_view version,
                                                     std::span<const unsigned char> archive,
                                                     std::string_view program,
                                                     InstallLimits limits) {
  // The version names a folder; a semantic version never holds a path separator, but this file
  // must not rely on its caller for that.
  if (version.empty() || version.find('/') != std::string_view::npos || version == "." ||
      version == "..")
    return std::unexpected(fmt::format("`{}` cannot name a release folder", version));

  const fs::path versions = prefix / "versions";
  std::error_code ec;
  fs::create_directories(versions, ec);
  if (ec)
    return std::unexpected(
        fmt::format("cannot create the install folder {}: {}", versions.string(), ec.message()));

  auto staging = TempDir::make(versions, ".staging");
  if (!staging) return std::unexpected(staging.error());
  if (auto done = unpack(archive, staging->path(), limits); !done)
    return std::unexpected(done.error());

  struct stat st {};
  const fs::path main = staging->path() / program;
  // lstat does not follow links, so a symlink under the program's name is refused, as is a file
  // its owner cannot execute. A program inside a subfolder of the archive is not found either.
  if (::lstat(main.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0)
    return std::unexpected(
        fmt::format("the update archive has no executable `{}` at its top", program));
  // mkdtemp makes folders that only their owner can enter; the release has to be readable by other
  // users too.
  fs::permissions(staging->path(),
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  ec);

  // The new files reach the disk before anything points at them.
  {
    UniqueFd dir(::open(versions.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::syncfs(dir.get());
  }

  const fs::path release = versions / std::string(version);
  // Must be read before the switch; afterwards it would name the new release and the replaced one
  // would be pruned.
  const auto previous = current_release(prefix);
  // The same version installed before (and maybe current): moved aside, not overwritten in place.
  std::optional<TempDir> aside;
  if (fs::exists(fs::symlink_status(release))) {
    auto made = TempDir::make(versions, ".old");
    if (!made) return std::unexpected(made.error());
    aside.emplace(std::move(*made));
    fs::rename(release, aside->path() / "release", ec);
    if (ec)
      return std::unexpected(fmt::format("cannot replace {}: {}", release.string(), ec.message()));
  }
  // Staging lies in the same folder as the releases, so this is a plain rename and no files are
  // copied. Its temporary folder object then finds nothing left at the old path to remove.
  fs::rename(staging->path(), release, ec);
  if (ec) {
    if (aside) fs::rename(aside->path() / "release", release, ec);
    return std::unexpected(
        fmt::format("cannot move the update into {}: {}", release.string(), ec.message()));
  }
  // `swap_current` reports failure only if the rename did not happen, so `current` still has its
  // old target. The new folder is taken away and a release that was moved aside goes back under
  // its name, which `current` may point to.
  if (auto swapped = swap_current(prefix, release); !swapped) {
    fs::remove_all(release, ec);
    if (aside) fs::rename(aside->path() / "release", release, ec);
    return std::unexpected(swapped.error());
  }
  // Deletes the replaced copy of this version only now, as it was needed for going back until the
  // switch succeeded.
  aside.reset();

  std::vector<fs::path> keep{release};
  if (previous) keep.push_back(*previous);
  prune(versions, keep);
  return release;
}

// With the prefix `/opt/x`, `/opt/x/versions/1.2/bin/app` becomes `/opt/x/current/bin/app`. A path
// that is not inside a release comes back unchanged.
fs::path launch_path(const fs::path& executable, const fs::path& prefix) {
  std::error_code ec;
  const fs::path versions = fs::weakly_canonical(prefix / "versions", ec);
  if (ec) return executable;
  // The versions folder has its symlinks resolved but the executable is only tidied as text, so it
  // must arrive already resolved to be recognised.
  const fs::path rel = executable.lexically_normal().lexically_relative(versions);
  if (rel.empty() || *rel.begin() == ".." || *rel.begin() == ".") return executable;
  fs::path inside;
  // Skips the first part, the release's own folder name. Nothing is left when the executable lies
  // directly in the versions folder.
  for (auto it = std::next(rel.begin()); it != rel.end(); ++it) inside /= *it;
  if (inside.empty()) return executable;
  return prefix / "current" / inside;
}

}  // namespace lumeno::updater
