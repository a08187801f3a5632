# Turns a folder of files into a generated C++ table of brotli-compressed assets, and a text file
# into a string constant. Both are regenerated whenever an input changes.

# lumeno_embed(target dir out.cpp symbol [INPUTS files...]): every file under dir becomes one entry
# of `symbol`. INPUTS names the files when they are generated themselves; otherwise dir is globbed.
function(lumeno_embed target dir out symbol)
  cmake_parse_arguments(E "" "" "INPUTS" ${ARGN})
  if(E_INPUTS)
    set(inputs ${E_INPUTS})
  else()
    if(NOT EXISTS ${dir})
      message(FATAL_ERROR "${dir} does not exist: build the web UI first (scripts/build.sh does)")
    endif()
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${dir}/*)
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND lumeno-embed ${dir} ${out} ${symbol}
    DEPENDS lumeno-embed ${inputs}
    COMMENT "Embedding ${dir} as ${symbol}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${out})
endfunction()

# lumeno_embed_text(in out.hpp symbol): the file's text as `inline constexpr std::string_view symbol`.
function(lumeno_embed_text in out symbol)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -DSYMBOL=${symbol} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${in} ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    VERBATIM)
endfunction()
