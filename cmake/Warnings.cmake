# Warnings are errors in our own code; third-party headers come in as SYSTEM and stay quiet.
add_library(lumeno_warnings INTERFACE)
target_compile_options(lumeno_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wnull-dereference
  -Wimplicit-fallthrough -Wformat=2)
