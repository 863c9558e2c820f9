// JSON as kelvane-cli writes it, for --json and --learn --json: an object on
// one line, ", " between members and between items, ": " after a key. Text is
// written as UTF-8: control characters, and U+2028 and U+2029, which some
// readers take for line ends, as JSON escapes; each byte that is not UTF-8 as
// U+FFFD. A name that is not UTF-8, which its text then could not tell from
// another, also gets its exact bytes in base64.
//
// The writer puts in the separators; what it is given must nest (keys inside
// objects, at most 64 levels), which it does not check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::cli {

// text as a JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view text);

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    JsonWriter& OpenObject() { return Open('{'); }
    JsonWriter& CloseObject() { return Close('}'); }
    JsonWriter& OpenArray() { return Open('['); }
    JsonWriter& CloseArray() { return Close(']'); }
    // key is written as it is: the program's own, which needs no escapes.
    JsonWriter& Key(std::string_view key);

    JsonWriter& String(std::string_view text);
    JsonWriter& Number(std::uint64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // A value written as JSON already, as a cache of them keeps it.
    JsonWriter& Raw(std::string_view json);
    // "name": name as a string; then, for a name that is not UTF-8, "name_bytes":
    // its bytes in base64 (the standard alphabet, padded). Every name of a file
    // is written so, under key: "folder", "folder_bytes" for --against.
    JsonWriter& Name(std::string_view name, std::string_view key = "name");

private:
    JsonWriter& Open(char bracket);
    JsonWriter& Close(char bracket);
    // The separator before a value or a key, where one is due.
    void Next();

    std::string& out_;
    std::uint64_t filled_ = 0;  // bit n: the container at depth n + 1 holds something
    int depth_ = 0;
    bool afterKey_ = false;
};

}  // namespace kelvane::cli
