# libFuzzer builds of the image transform: the LUMENO_FUZZ option (clang only) and the flags of the
# fuzz targets in src/sync/transform/fuzz. scripts/fuzz.sh configures build/fuzz with it.
option(LUMENO_FUZZ "Build the libFuzzer targets (configure with CC=clang CXX=clang++)" OFF)

if(LUMENO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LUMENO_FUZZ needs clang (libFuzzer): configure with CC=clang CXX=clang++")
  endif()
  set(LUMENO_FUZZ_COMPILE_FLAGS -fsanitize=fuzzer-no-link,address,undefined
      -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1)
  set(LUMENO_FUZZ_LINK_FLAGS -fsanitize=fuzzer,address,undefined)
endif()
