// Test-only helpers of the updater tests: a loopback HTTP server serving a feed, keys and
// signatures made with the minisign program, and .tar.gz archives built entry by entry.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace lumeno::updater::testing {

namespace fs = std::filesystem;

// Supplies what the updater tests work on: files in throwaway folders, an HTTP server inside the
// test process, signatures from an external program, and archives built in memory. The server's
// threads and the test share its answers and request counts under one mutex. Signer needs
// LUMENO_MINISIGN to be defined at build time, so tests ask have_minisign() before creating one.
// make_tar_gz builds the input of the install tests, and snapshot records a folder tree as a map
// that two moments can be compared by.
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An existing file is overwritten, and the parent folder must already exist.
inline void write_file(const fs::path& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string base64(std::string_view data) {
  // The encoded length includes a terminating NUL: three bytes need four characters and five bytes
  // of room.
  std::string out(sodium_base64_encoded_len(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                    data.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Owns one new folder and removes it with everything inside on destruction. Copying is disabled
// because two owners would remove the same folder.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // holds the real path afterwards.
    char pattern[] = "/tmp/lumeno-updater-XXXXXX";
    if (::mkdtemp(pattern)) path_ = pattern;
  }
  ~TempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Serves fixed answers on 127.0.0.1, one thread per connection, and counts requests per path.
class LoopbackServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    bool announce_length = true;  // without it the body ends when the connection closes
    // The wait comes after the request is read and counted and before the first byte of the
    // answer.
    std::chrono::milliseconds delay{0};
  };

  // The socket is already listening when the thread starts, so a client can connect as soon as the
  // constructor returns.
  LoopbackServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0, which lets the system pick a free one; getsockname then reads back the
    // number for url().
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::abort();
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~LoopbackServer() {
    // The order matters here. The flag is set before the shutdown wakes accept4, since the loop
    // ends only if it sees the flag after an error. The acceptor is joined before the connection
    // threads because it is the one that adds them, and the socket is closed once no thread uses
    // it.
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(fd_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // May be called while the server runs; it replaces an earlier answer for the path and holds for
  // requests looked up afterwards.
  void answer(const std::string& path, Answer a) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(a);
  }
  std::string url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", port_, path);
  }
  int requests(const std::string& path) {
    std::lock_guard lock(mutex_);
    // A path not asked for yet gives 0. Requests that were answered with 404 are counted too.
    return counts_[path];
  }

 private:
  void accept_loop() {
    for (;;) {
      int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (stopping_) return;
        continue;
      }
      // No lock is needed for this list: only the accepting thread touches it until the destructor
      // has joined that thread.
      connections_.emplace_back([this, client] { serve(client); });
    }
  }

  void serve(int client) {
    std::string request;
    char buf[4096];
    // The request head may arrive in several pieces, so reading goes on to the blank line that
    // ends it, or until the client closes or an error occurs.
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    // The path lies between the first two spaces. In "GET /feed HTTP/1.1" they are at 3 and 9, so
    // five characters are taken from position 4.
    const auto first = request.find(' ');
    const auto second = request.find(' ', first + 1);
    const std::string path =
        first == std::string::npos ? "" : request.substr(first + 1, second - first - 1);
    Answer a{404, "not here"};
    {
      // The answer is copied under the lock, so the delay and the sending below do not hold up
      // other connections or the test.
      std::lock_guard lock(mutex_);
      ++counts_[path];
      if (auto it = answers_.find(path); it != answers_.end()) a = it->second;
    }
    std::this_thread::sleep_for(a.delay);
    std::string head = fmt::format("HTTP/1.1 {} X\r\nConnection: close\r\n", a.status);
    if (a.announce_length) head += fmt::format("Content-Length: {}\r\n", a.body.size());
    head += "\r\n";
    send_all(client, head);
    // Half now, half a moment later, so the client sees more than one chunk.
    const std::size_t half = a.body.size() / 2;
    send_all(client, std::string_view(a.body).substr(0, half));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    send_all(client, std::string_view(a.body).substr(half));
    ::shutdown(client, SHUT_WR);
    // Reading until the client closes matters because closing a socket with unread input can reset
    // the connection and cost the client the end of the body.
    while (::recv(client, buf, sizeof buf, 0) > 0) {
    }
    ::close(client);
  }

  static void send_all(int fd, std::string_view data) {
    while (!data.empty()) {
      // send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
      // has gone away into an error return; otherwise SIGPIPE could end the test process.
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  // Atomic because the destructor's thread sets it while the accepting thread reads it.
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
  // Guards answers_ and counts_, which the test and the connection threads both use.
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> counts_;
};

// A key pair made by the minisign program, and signatures made with it.
class Signer {
 public:
  explicit Signer(const fs::path& dir) : pub_(dir / "key.pub"), sec_(dir / "key.sec") {
    // -W makes a secret key without a password, so neither this command nor later signing has to
    // ask for one; -f allows existing key files to be overwritten.
    run(fmt::format("-G -W -f -p '{}' -s '{}'", pub_.string(), sec_.string()));
  }
  // What the build configuration holds: base64 of the whole public key file.
  std::string public_key() const { return base64(read_file(pub_)); }
  // What a release document holds: base64 of the whole .minisig file.
  std::string sign(const fs::path& file, bool legacy = false) const {
    // The signature is written beside the signed file, so signing the same file again uses the
    // same path.
    const fs::path sig = file.string() + ".minisig";
    run(fmt::format("-S {} -s '{}' -m '{}' -x '{}'", legacy ? "-l" : "", sec_.string(),
                    file.string(), sig.string()));
    return base64(read_file(sig));
  }

 private:
  static void run(const std::string& args) {
#ifdef LUMENO_MINISIGN
    // Standard input comes from /dev/null, so an unexpected prompt meets the end of input and does
    // not wait for a person.
    const std::string command =
        fmt::format("{} {} >/dev/null 2>&1 </dev/null", LUMENO_MINISIGN, args);
    if (std::system(command.c_str()) != 0) std::abort();
#else
    (void)args;
#endif
  }
  fs::path pub_;
  fs::path sec_;
};

// The answer is fixed at compile time by the macro that also supplies the command in Signer::run;
// without it run does nothing and there are no key files to read.
inline bool have_minisign() {
#ifdef LUMENO_MINISIGN
  return true;
#else
  return false;
#endif
}

struct ArchiveEntry {
  enum Kind { kFile, kDir, kSymlink, kHardlink, kFifo };
  std::string path;
  Kind kind = kFile;
  std::string content;  // file contents, or the link target
  // The default has no execute bits, so an entry meant as the program has to ask for 0755.
  int mode = 0644;
};

inline std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  std::string out;
  struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
  };
  struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
  };
  // Declared after `out`, so the writer is freed first, while the string its callback appends to
  // still exists.
  std::unique_ptr<archive, WriteFree> a(archive_write_new());
  archive_write_add_filter_gzip(a.get());
  archive_write_set_format_pax_restricted(a.get());
  archive_write_open(
      a.get(), &out, nullptr,
      [](archive*, void* data, const void* buf, std::size_t len) -> la_ssize_t {
        // The callback takes the whole block and reports its full length, which tells libarchive
        // that nothing is left to write again.
        static_cast<std::string*>(data)->append(static_cast<const char*>(buf), len);
        return static_cast<la_ssize_t>(len);
      },
      nullptr);
  for (const auto& e : entries) {
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), e.path.c_str());
    archive_entry_set_perm(entry.get(), static_cast<mode_t>(e.mode));
    switch (e.kind) {
      case ArchiveEntry::kFile:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // A tar header states the size before the data follows, so it has to be set before the
        // header is written.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.content.size()));
        break;
      case ArchiveEntry::kDir:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
      case ArchiveEntry::kSymlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.content.c_str());
        break;
      case ArchiveEntry::kHardlink:
        // A hard link is a regular file entry that carries a link name; its content field is the
        // target, so no data is written for it.
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.content.c_str());
        break;
      case ArchiveEntry::kFifo:
        archive_entry_set_filetype(entry.get(), AE_IFIFO);
        break;
    }
    archive_write_header(a.get(), entry.get());
    if (e.kind == ArchiveEntry::kFile && !e.content.empty())
      archive_write_data(a.get(), e.content.data(), e.content.size());
  }
  // Closing writes the end of the archive and the last of the gzip stream into `out`, so it has to
  // come before the return.
  archive_write_close(a.get());
  return out;
}

// Every path below `root` with what it is: file contents, a link's target, or a folder mark.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  // With an error code, a root that cannot be opened gives an empty map where an exception would
  // otherwise be thrown.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const auto rel = fs::relative(it->path(), root).string();
    // Links are tested first because is_directory follows them and would report a link to a folder
    // as a folder.
    if (it->is_symlink()) {
      tree[rel] = "link:" + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[rel] = "dir";
    } else {
      tree[rel] = "file:" + read_file(it->path());
    }
  }
  return tree;
}

}  // namespace lumeno::updater::testing
