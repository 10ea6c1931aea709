// INI files: sections and keys matched without regard to case, written by a safe replace.
#include "quillan/platform/profile.h"
#include "quillan/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quillan::platform::profile {
namespace {

// Reads and edits INI files as a list of lines that keep their original text. loadDocument splits
// a file and classify labels each line; findSection and allSections then give index ranges that
// the public functions read, change or extend, and writeDocument puts the whole list back. Names
// are compared here with only A to Z folded, so other bytes must match exactly. Each call loads
// the file afresh; the one state kept between calls is the thread's last write error.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Gives a view into s, so the text behind it must outlive the result. A line feed is not among the
// blanks; loadDocument has already split on it.
std::string_view trim(std::string_view s) {
  const char* blanks = " \t\r\f\v";
  std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

enum class Kind { Blank, Comment, Section, Entry };

// name and value are parsed copies for searching; writeDocument writes text alone, so changing
// name or value by itself would not reach the file.
struct Line {
  std::string text;  // the line as it stands in the file, without its ending
  Kind kind = Kind::Blank;
  std::string name;   // section name or entry key
  std::string value;  // entry value
};

// Parses one line without its ending. No line is rejected: whatever is not blank, a comment or a
// section counts as an entry.
Line classify(std::string text) {
  Line line;
  line.text = std::move(text);
  std::string_view t = trim(line.text);
  if (t.empty()) return line;
  if (t.front() == ';' || t.front() == '#') {
    line.kind = Kind::Comment;
  } else if (t.front() == '[') {
    line.kind = Kind::Section;
    std::string_view inner = t.substr(1);
    // Text after the bracket is ignored, and without one the rest of the line is the name.
    std::size_t close = inner.find(']');
    if (close != std::string_view::npos) inner = inner.substr(0, close);
    line.name = std::string(trim(inner));
  } else {
    line.kind = Kind::Entry;
    // Only the first '=' divides: a=b=c is key a with value b=c. Without one, find gives npos and
    // the whole line becomes the key.
    std::size_t eq = t.find('=');
    line.name = std::string(trim(t.substr(0, eq)));
    if (eq != std::string_view::npos) {
      std::string_view v = trim(t.substr(eq + 1));
      // Blanks inside the quotes survive, since trimming came first. The size test keeps a single
      // quote mark from counting as both ends.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      line.value = std::string(v);
    }
  }
  return line;
}

struct Document {
  std::vector<Line> lines;
  std::string eol = "\n";
};

// Missing lets writers start from an empty document; Refused stops them, so a file that could not
// be understood is not overwritten.
enum class Load { Ok, Missing, Refused };

Load loadDocument(const std::string& path, Document& doc) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    struct stat st {};
    // The open failed, so stat tells a file that exists but cannot be opened from one that is not
    // there.
    return ::stat(path.c_str(), &st) == 0 ? Load::Refused : Load::Missing;
  }
  std::string bytes;
  char buffer[65536];
  // The last block is usually short and sets the failure state, yet its bytes count; gcount keeps
  // them.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Tested after each block, so an oversized file is given up soon after the limit and not read
    // whole.
    if (bytes.size() > kMaxProfileBytes) return Load::Refused;
  }
  if (in.bad()) return Load::Refused;
  // A zero byte means this is not a text file; it is not ours to interpret.
  if (bytes.find('\0') != std::string::npos) return Load::Refused;
  std::size_t start = 0;
  bool firstEnding = true;
  while (start < bytes.size()) {
    std::size_t nl = bytes.find('\n', start);
    std::size_t end = nl == std::string::npos ? bytes.size() : nl;
    std::string text = bytes.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();
      // The first line's ending decides for the document. A file with mixed endings is written
      // back with this one throughout.
      if (firstEnding) doc.eol = "\r\n";
    }
    if (nl != std::string::npos) firstEnding = false;
    doc.lines.push_back(classify(std::move(text)));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return Load::Ok;
}

// Index range [begin, end) of the body of the first section named name, or
// nullopt. begin is the index of the header line.
struct Span {
  // The body starts at header + 1. These are plain indexes, so inserting or erasing lines makes
  // them stale: adjust them or search again.
  std::size_t header;
  std::size_t end;
};

// Starts looking at from; passing the end of the last span continues with the next section of the
// same name.
std::optional<Span> findSection(const Document& doc, std::string_view name, std::size_t from = 0) {
  for (std::size_t i = from; i < doc.lines.size(); ++i) {
    const Line& l = doc.lines[i];
    if (l.kind == Kind::Section && sameName(l.name, trim(name))) {
      std::size_t j = i + 1;
      while (j < doc.lines.size() && doc.lines[j].kind != Kind::Section) ++j;
      return Span{i, j};
    }
  }
  return std::nullopt;
}

// Every section named name, in file order.
std::vector<Span> allSections(const Document& doc, std::string_view name) {
  std::vector<Span> spans;
  std::size_t from = 0;
  while (auto span = findSection(doc, name, from)) {
    spans.push_back(*span);
    from = span->end;
  }
  return spans;
}

// Kept per thread, so one thread's failure does not replace the reason another is about to read.
thread_local std::string writeError;

bool refuseWrite(std::string why) {
  writeError = std::move(why);
  return false;
}

// Every line gets an ending, including a last line that had none in the file.
bool writeDocument(const std::string& path, const Document& doc) {
  std::string out;
  for (const Line& l : doc.lines) {
    out += l.text;
    out += doc.eol;
  }
  const files::Status written = files::writeFileAside(path, out);
  return written ? true : refuseWrite(written.reason);
}

// Leaves the new header as the last line; writeString and mergeMissing rely on that when they
// build its span from the line count.
void appendSection(Document& doc, std::string_view section) {
  if (!doc.lines.empty() && doc.lines.back().kind != Kind::Blank) doc.lines.push_back(classify(""));
  doc.lines.push_back(classify("[" + std::string(trim(section)) + "]"));
}

// Inserts an entry line at the end of the section body, before its trailing
// blank lines.
void insertEntry(Document& doc, const Span& span, std::string text) {
  // With a header at 0, an entry at 1, a blank at 2 and the next header at 3, the new line goes in
  // at 2 and the blank still separates the sections.
  std::size_t at = span.end;
  while (at > span.header + 1 && doc.lines[at - 1].kind == Kind::Blank) --at;
  doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), classify(std::move(text)));
}

}  // namespace

std::vector<Entry> readSection(const std::string& path, std::string_view section) {
  std::vector<Entry> entries;
  Document doc;
  if (loadDocument(path, doc) != Load::Ok) return entries;
  // Repeated sections read as one, as they always have.
  std::size_t from = 0;
  while (auto span = findSection(doc, section, from)) {
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
      const Line& l = doc.lines[i];
      if (l.kind == Kind::Entry) entries.push_back({l.name, l.value});
    }
    from = span->end;
  }
  return entries;
}

std::string readString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view fallback) {
  // A key that is present with an empty value returns that empty text, not the fallback.
  for (const Entry& e : readSection(path, section)) {
    if (sameName(e.key, trim(key))) return e.value;
  }
  return std::string(fallback);
}

std::vector<std::string> readSectionNames(const std::string& path) {
  std::vector<std::string> names;
  Document doc;
  if (loadDocument(path, doc) != Load::Ok) return names;
  for (const Line& l : doc.lines) {
    if (l.kind != Kind::Section) continue;
    // A repeated section is listed once, in the spelling that came first.
    bool seen = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return sameName(n, l.name); });
    if (!seen) names.push_back(l.name);
  }
  return names;
}

bool writeString(const std::string& path, std::string_view section, std::optional<std::string_view> key,
                 std::optional<std::string_view> value) {
  writeError.clear();
  if (trim(section).empty()) return refuseWrite("the entry has no section");
  // A line break would split the entry when the file is next loaded, and the rest could pass for
  // another key or section.
  if (key && (trim(*key).empty() || key->find_first_of("\r\n") != std::string_view::npos)) {
    return refuseWrite("the entry's name is empty or has a line break");
  }
  if (value && value->find_first_of("\r\n") != std::string_view::npos) return refuseWrite("the value has a line break");
  Document doc;
  if (loadDocument(path, doc) == Load::Refused) return refuseWrite("the file cannot be read, or is not a settings file");

  if (!key) {
    bool removed = false;
    // The search restarts from the top because erasing moves the lines that follow. It ends when
    // no section of that name is left.
    while (auto span = findSection(doc, section)) {
      doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(span->header),
                      doc.lines.begin() + static_cast<std::ptrdiff_t>(span->end));
      removed = true;
    }
    // Deleting what is not there succeeds without a write, so a missing file is not created.
    return removed ? writeDocument(path, doc) : true;
  }

  std::string_view k = trim(*key);
  std::optional<Span> span = findSection(doc, section);
  if (!value) {
    bool removed = false;
    // Every occurrence goes, in repeated sections too; otherwise a later duplicate would become
    // the value readString finds.
    for (std::size_t from = 0; (span = findSection(doc, section, from));) {
      // Going backwards, an erase moves only lines already looked at. Lowering end with it keeps
      // the start of the next search right.
      for (std::size_t i = span->end; i-- > span->header + 1;) {
        if (doc.lines[i].kind == Kind::Entry && sameName(doc.lines[i].name, k)) {
          doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(i));
          --span->end;
          removed = true;
        }
      }
      from = span->end;
    }
    return removed ? writeDocument(path, doc) : true;
  }

  if (!span) {
    appendSection(doc, section);
    span = Span{doc.lines.size() - 1, doc.lines.size()};
  }
  for (const Span& s : allSections(doc, section)) {
    for (std::size_t i = s.header + 1; i < s.end; ++i) {
      Line& l = doc.lines[i];
      if (l.kind == Kind::Entry && sameName(l.name, k)) {
        // The first occurrence is the one readString returns, so that one is replaced. The key
        // keeps the file's spelling; later duplicates stay as they are.
        l = classify(l.name + "=" + std::string(*value));
        return writeDocument(path, doc);
      }
    }
  }
  // A new key goes into the first section of that name.
  insertEntry(doc, *span, std::string(k) + "=" + std::string(*value));
  return writeDocument(path, doc);
}

const std::string& lastWriteError() { return writeError; }

// Walks the source once, with current as the target section that receives missing keys. Source
// comments and blank lines are not copied, and entries ahead of the first section are passed over
// because current is still empty.
bool mergeMissing(const std::string& sourcePath, const std::string& targetPath) {
  Document source;
  if (loadDocument(sourcePath, source) != Load::Ok) return false;
  Document target;
  if (loadDocument(targetPath, target) == Load::Refused) return false;
  bool changed = false;
  std::optional<Span> current;
  std::string currentName;
  for (const Line& l : source.lines) {
    if (l.kind == Kind::Section) {
      currentName = l.name;
      current = findSection(target, currentName);
      if (!current) {
        appendSection(target, currentName);
        current = Span{target.lines.size() - 1, target.lines.size()};
        changed = true;
      }
    } else if (l.kind == Kind::Entry && current) {
      bool present = false;
      // All target sections of the name are searched, as readSection joins them. A key repeated in
      // the source is found here the second time, so its first value is the one added.
      for (const Span& s : allSections(target, currentName)) {
        for (std::size_t i = s.header + 1; i < s.end && !present; ++i) {
          present = target.lines[i].kind == Kind::Entry && sameName(target.lines[i].name, l.name);
        }
      }
      if (!present) {
        // The source line is copied as written, with its spacing and quotes.
        insertEntry(target, *current, l.text);
        // The insertion moved the section's end, so the span is looked up again before the next
        // key.
        current = findSection(target, currentName);
        changed = true;
      }
    }
  }
  return changed ? writeDocument(targetPath, target) : true;
}

}  // namespace quillan::platform::profile
