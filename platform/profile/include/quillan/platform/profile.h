// Profile (INI) files: sections of key=value lines, read and written the way
// the program's settings files have always been read and written.
//
// Section and key names match without regard to case and to surrounding
// blanks. A missing file or section reads as empty. A file that cannot be
// parsed sensibly (binary data, absurd size) reads as empty too; reading never
// throws. Writes go to a temporary file in the same folder that is renamed
// over the original, so a crash never leaves half a file behind.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillan::platform::profile {

struct Entry {
  std::string key;    // text before the first '=', trimmed
  std::string value;  // text after it, trimmed, one pair of enclosing quotes removed
};

// Files larger than this are refused as not being settings files.
inline constexpr std::size_t kMaxProfileBytes = 16u * 1024u * 1024u;

// Every entry of the section in file order (empty when the file or section is
// missing). Comment lines (';' or '#') and blank lines are skipped; a line
// without '=' is an entry with that key and an empty value.
std::vector<Entry> readSection(const std::string& path, std::string_view section);

// The value of key in section, or fallback when the file, section or key is
// missing. The first occurrence of a repeated key wins.
std::string readString(const std::string& path, std::string_view section,
                       std::string_view key, std::string_view fallback);

// The names of all sections in file order.
std::vector<std::string> readSectionNames(const std::string& path);

// Sets key=value in section, creating the file and the section when they are
// missing. value == nullopt deletes the key; key == nullopt deletes the whole
// section. Returns false (and leaves the file unchanged) when the file cannot
// be read or the new file cannot be written.
bool writeString(const std::string& path, std::string_view section,
                 std::optional<std::string_view> key,
                 std::optional<std::string_view> value);
// Why the last writeString of this thread returned false, in the user's
// words ("the disk is full").
const std::string& lastWriteError();

// Adds to target every section and key of source that target lacks; keys
// that target already has keep their values. Returns false on a write error.
bool mergeMissing(const std::string& sourcePath, const std::string& targetPath);

}  // namespace quillan::platform::profile
