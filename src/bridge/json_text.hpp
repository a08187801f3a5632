// Command answers as JSON text: values that a command has already written as text (a folder scan of
// 100,000 files is written once, straight from its records, instead of first becoming a tree of
// values), and the one writer that turns any answer into compact text, splicing such values in.
#pragma once

#include <string>
#include <string_view>

#include "bridge/command.hpp"

namespace lumeno::bridge {

// Wraps text that is already one valid JSON value. Carried inside a Json (an object with one
// reserved key) so it travels through the dispatcher like any other answer.
Json json_text(std::string text);
bool is_json_text(const Json& value);
std::string_view json_text_of(const Json& value);  // precondition: is_json_text(value)

// Appends `text` as a JSON string. Invalid UTF-8 is replaced by U+FFFD, as dump() does.
void append_json_string(std::string& out, std::string_view text);

// Compact JSON, the same text as nlohmann's dump() with replacement of invalid UTF-8; JSON text
// values are spliced in verbatim.
void append_json(std::string& out, const Json& value);
std::string to_json_text(const Json& value);

}  // namespace lumeno::bridge
