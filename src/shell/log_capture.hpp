// Copies every line the program prints on its standard output and standard error into the log
// file, while the terminal (or whoever reads the streams) still sees them as before. Installed once
// at start-up; the streams are given back when it goes.
#pragma once

#include <iosfwd>
#include <memory>

#include "shell/log_file.hpp"

namespace lumeno::shell {

class LogCapture {
 public:
  explicit LogCapture(RotatingLogFile log);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::filesystem::path& folder() const { return log_.folder(); }

 private:
  class Tee;
  RotatingLogFile log_;
  std::unique_ptr<Tee> out_;
  std::unique_ptr<Tee> err_;
};

}  // namespace lumeno::shell
