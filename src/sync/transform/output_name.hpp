// Names of the JPEG files the transform writes: "{stem}-{time}-{seq}.jpg", unique within a run.
#pragma once

#include <string>
#include <string_view>

namespace lumeno::sync {

// {time}: nanoseconds since the Unix epoch in lowercase hex (0 before it); {seq}: the process-wide
// counter, read and incremented atomically for each name. A long stem is cut (between characters)
// so that the name stays within the 255 bytes a Linux file name may have.
std::string output_file_name(std::string_view stem);

}  // namespace lumeno::sync
