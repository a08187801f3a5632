# Script mode: writes IN's text into OUT as a raw string literal named SYMBOL.
file(READ ${IN} text)
get_filename_component(name ${IN} NAME)
file(WRITE ${OUT} "// Generated from ${name}; do not edit.\n#pragma once\n#include <string_view>\n\n"
  "namespace lumeno::generated {\ninline constexpr std::string_view ${SYMBOL} = R\"lumeno_embed(${text})lumeno_embed\";\n}\n")
