// The streams keep their own buffers downstream: a Tee passes every character on at once and only
// gathers the current line for the log, so what the terminal shows and when is unchanged.
#include "shell/log_capture.hpp"

#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

namespace lumeno::shell {

class LogCapture::Tee : public std::streambuf {
 public:
  Tee(std::ostream& stream, RotatingLogFile& log)
      : stream_(stream), downstream_(stream.rdbuf()), log_(log) {
    stream_.rdbuf(this);
  }
  ~Tee() override {
    stream_.rdbuf(downstream_);
    std::lock_guard lock(mutex_);
    if (!line_.empty()) log_.write_line(line_);
  }
  Tee(const Tee&) = delete;
  Tee& operator=(const Tee&) = delete;

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    xsputn(&c, 1);
    return ch;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    std::lock_guard lock(mutex_);
    for (std::streamsize i = 0; i < count; ++i) {
      if (text[i] == '\n') {
        log_.write_line(line_);
        line_.clear();
      } else if (line_.size() < kLongestLine) {
        line_ += text[i];
      }
    }
    return downstream_->sputn(text, count);
  }

  int sync() override { return downstream_->pubsync(); }

 private:
  // Longer lines are cut in the log (never on the stream): one runaway line must not fill it.
  static constexpr std::size_t kLongestLine = 8192;

  std::ostream& stream_;
  std::streambuf* downstream_;
  RotatingLogFile& log_;
  std::mutex mutex_;
  std::string line_;
};

LogCapture::LogCapture(RotatingLogFile log)
    : log_(std::move(log)),
      out_(std::make_unique<Tee>(std::cout, log_)),
      err_(std::make_unique<Tee>(std::cerr, log_)) {}

LogCapture::~LogCapture() = default;

}  // namespace lumeno::shell
