// RAW + JPEG pairs: a camera set to write both leaves IMG_0042.CR2 beside IMG_0042.JPG, and the
// photo is uploaded once. Which one stays is the user's choice ("Prefer RAW"); the other is left
// out with a reason that names it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace lumeno::sync {

// The file names of one folder.
class Twins {
 public:
  void add(std::string_view name);
  // The reason `name` is left out, or nullptr: a RAW file with a JPEG twin unless `prefer_raw`,
  // a JPEG with a RAW twin when it is. Names are paired by their stem, ASCII case aside.
  [[nodiscard]] const char* left_out(std::string_view name, bool prefer_raw) const;

 private:
  std::unordered_set<std::string> jpeg_stems_;
  std::unordered_set<std::string> raw_stems_;
};

}  // namespace lumeno::sync
