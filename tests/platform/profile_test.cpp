// INI files: reads regardless of case and blanks, writes in place, merges, random files.
#include <gtest/gtest.h>

#include "quillan/platform/profile.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include "temp_folder.h"

namespace profile = quillan::platform::profile;
using quillan::testing::TempFolder;

namespace {

// Checks reading, writing and merging of INI files through real files in a temporary folder. Tests
// write the bytes, call the profile functions by path, then read back either values or the raw
// text, so layout and line ends are checked too. The sample mixes odd spacing, quotes, an empty
// value, a line without an equals sign and CRLF ends. A last test feeds random bytes through the
// same calls.
const char* kSample =
    "; settings\r\n"
    "[Projects]\r\n"
    "1=/home/ann/PROJECTS/House.QN\r\n"
    "2=\r\n"
    " Three = \"/p/with spaces.QN\" \r\n"
    "garbage line\r\n"
    "\r\n"
    "[Output Size]\r\n"
    "Width=320\r\n";

TEST(ProfileRead, FindsValuesRegardlessOfCaseAndBlanks) {
  TempFolder dir;
  std::string ini = dir.write("QLN.INI", kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Projects", "1", "/home/ann/PROJECTS/House.QN"},  // value case kept
      {"projects", "1", "/home/ann/PROJECTS/House.QN"},
      {" PROJECTS ", "three", "/p/with spaces.QN"},        // quotes removed
      {"Projects", "2", ""},                               // empty value is a value
      {"Projects", "4", "fallback"},                       // missing key
      {"Nowhere", "1", "fallback"},                        // missing section
      {"OUTPUT SIZE", "width", "320"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(profile::readString(ini, c.section, c.key, "fallback"), c.expected) << c.section << "/" << c.key;
  }
  // A file that does not exist acts like a missing key: the fallback comes back.
  EXPECT_EQ(profile::readString(dir.file("missing.ini"), "Projects", "1", "0"), "0");
}

TEST(ProfileRead, SectionListsEveryEntryInFileOrder) {
  TempFolder dir;
  std::string ini = dir.write("QLN.INI", kSample);
  auto entries = profile::readSection(ini, "projects");
  // Four entries, because the blank line is skipped while the line without an equals sign still
  // counts.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].key, "1");
  EXPECT_EQ(entries[1].key, "2");
  EXPECT_EQ(entries[1].value, "");
  EXPECT_EQ(entries[2].key, "Three");
  // A line without an equals sign is listed with its whole text as the key, so that a listing
  // loses nothing.
  EXPECT_EQ(entries[3].key, "garbage line");
  EXPECT_TRUE(profile::readSection(ini, "none").empty());
  EXPECT_EQ(profile::readSectionNames(ini), (std::vector<std::string>{"Projects", "Output Size"}));
}

TEST(ProfileRead, LongSectionIsReadWhole) {
  TempFolder dir;
  std::string text = "[Projects]\n";
  // The lines come to 46 bytes for numbers 1 to 9 and 48 for 10 to 40, about 1900 bytes together,
  // so a reader with a small fixed buffer would cut the list short.
  for (int i = 1; i <= 40; ++i) text += std::to_string(i) + "=/a/rather/long/path/to/a/project/number" + std::to_string(i) + ".QN\n";
  std::string ini = dir.write("QLN.INI", text);
  auto entries = profile::readSection(ini, "Projects");
  ASSERT_EQ(entries.size(), 40u);
  EXPECT_EQ(entries.back().value, "/a/rather/long/path/to/a/project/number40.QN");
}

TEST(ProfileRead, MalformedFilesReadAsEmpty) {
  TempFolder dir;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"binary", std::string("[Projects]\n1=a\0b\n", 16)},
      {"no newline, unclosed header", "[Projects\n1=x"},
      {"only blanks", "   \n\t\n"},
      {"empty", ""},
  };
  // The explicit length in the table carries the NUL into the file. One NUL makes the whole file
  // read as empty: key 1 is there, yet the fallback is returned.
  EXPECT_EQ(profile::readString(dir.write(cases[0].name, cases[0].bytes), "Projects", "1", "-"), "-");
  // A header without its closing bracket still opens the section, and a last line without a
  // newline is still read.
  EXPECT_EQ(profile::readString(dir.write(cases[1].name, cases[1].bytes), "Projects", "1", "-"), "x");
  EXPECT_TRUE(profile::readSection(dir.write(cases[2].name, cases[2].bytes), "Projects").empty());
  EXPECT_TRUE(profile::readSection(dir.write(cases[3].name, cases[3].bytes), "Projects").empty());
  // A folder in place of the file.
  std::filesystem::create_directories(dir.file("folder.ini"));
  EXPECT_TRUE(profile::readSection(dir.file("folder.ini"), "Projects").empty());
}

TEST(ProfileWrite, UpdatesInPlaceAndKeepsEverythingElse) {
  TempFolder dir;
  std::string ini = dir.write("QLN.INI", kSample);
  // The section is matched regardless of case, and the header keeps the spelling it has in the
  // file.
  ASSERT_TRUE(profile::writeString(ini, "PROJECTS", "1", "/new/One.QN"));
  // A new key goes after the last entry of its section and before the blank line, so the gap to
  // the next header stays.
  ASSERT_TRUE(profile::writeString(ini, "Projects", "4", "/new/Four.QN"));
  // No value means the entry is removed, unlike an empty string, which would leave a key with
  // nothing after the equals sign.
  ASSERT_TRUE(profile::writeString(ini, "Projects", "three", std::nullopt));
  ASSERT_TRUE(profile::writeString(ini, "Fresh", "k", "v"));
  // The raw bytes are compared, so the comment, the line without an equals sign and the CRLF ends
  // must survive. The new section takes CRLF as well and is set off by a blank line.
  EXPECT_EQ(TempFolder::read(ini),
            "; settings\r\n"
            "[Projects]\r\n"
            "1=/new/One.QN\r\n"
            "2=\r\n"
            "garbage line\r\n"
            "4=/new/Four.QN\r\n"
            "\r\n"
            "[Output Size]\r\n"
            "Width=320\r\n"
            "\r\n"
            "[Fresh]\r\n"
            "k=v\r\n");
  // Without a key the whole section goes, header included.
  ASSERT_TRUE(profile::writeString(ini, "output size", std::nullopt, std::nullopt));
  EXPECT_EQ(profile::readSectionNames(ini), (std::vector<std::string>{"Projects", "Fresh"}));
  // No temporary file is left behind.
  int files = 0;
  // The bool adds 0 or 1, so the sum counts regular files; only the INI file itself may be there.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(ProfileWrite, CreatesFileAndRefusesWhatItCannotWrite) {
  TempFolder dir;
  std::string ini = dir.file("new.ini");
  ASSERT_TRUE(profile::writeString(ini, "Projects", "1", "/a.QN"));
  // A new file has no line ends to follow and gets plain newlines.
  EXPECT_EQ(TempFolder::read(ini), "[Projects]\n1=/a.QN\n");
  EXPECT_FALSE(profile::writeString(dir.file("no/such/folder.ini"), "S", "k", "v"));
  // A newline inside a value would split it into two lines of the file, so the write is refused.
  EXPECT_FALSE(profile::writeString(ini, "Projects", "1", "two\nlines"));
  EXPECT_FALSE(profile::writeString(ini, "", "1", "v"));
  std::string binary = dir.write("binary.ini", std::string("a\0b", 3));
  EXPECT_FALSE(profile::writeString(binary, "S", "k", "v"));
  // The refused write must leave the three bytes as they were, NUL included.
  EXPECT_EQ(TempFolder::read(binary), std::string("a\0b", 3));
}

TEST(ProfileMerge, AddsOnlyWhatTheTargetLacks) {
  TempFolder dir;
  std::string source = dir.write("source.ini", "[Projects]\n\n[Output Size]\nWidth=320\nHeight=240\n");
  std::string target = dir.write("target.ini", "[Projects]\n1=/mine.QN\n[Output Size]\nwidth=640\n");
  // Keys are compared regardless of case: the target's width=640 stands against Width=320, while
  // Height is absent and is added.
  ASSERT_TRUE(profile::mergeMissing(source, target));
  EXPECT_EQ(profile::readString(target, "Projects", "1", ""), "/mine.QN");
  EXPECT_EQ(profile::readString(target, "Output Size", "Width", ""), "640");
  EXPECT_EQ(profile::readString(target, "Output Size", "Height", ""), "240");
  std::string fresh = dir.file("fresh.ini");
  ASSERT_TRUE(profile::mergeMissing(source, fresh));
  // An absent target is created, and the section without entries is carried over too.
  EXPECT_EQ(profile::readSectionNames(fresh), (std::vector<std::string>{"Projects", "Output Size"}));
}

// Random files from the characters that matter to the format: none may
// crash the reader, and a key written must read back with every other
// section still there.
TEST(ProfileRobustness, RandomFilesReadAndWriteBack) {
  TempFolder dir;
  const std::string alphabet = std::string("[]=;#\"\r\n ab\t", 13) + std::string(1, '\0');
  // The fixed seed gives the same files on each run, so the round number in a failure message
  // identifies the file.
  std::mt19937 random(20240601);
  for (int round = 0; round < 1500; ++round) {
    std::string bytes;
    int length = static_cast<int>(random() % 64);
    for (int i = 0; i < length; ++i) bytes += alphabet[random() % alphabet.size()];
    std::string ini = dir.write("random.ini", bytes);
    std::vector<std::string> before = profile::readSectionNames(ini);
    for (const std::string& s : before) (void)profile::readSection(ini, s);
    // A refusal is accepted only when the file holds a NUL; the rest of the round needs a
    // successful write and is skipped.
    if (!profile::writeString(ini, "Projects", "1", "/x.QN")) {
      EXPECT_NE(bytes.find('\0'), std::string::npos) << round;  // only binary files are refused
      continue;
    }
    EXPECT_EQ(profile::readString(ini, "Projects", "1", ""), "/x.QN") << round;
    // Only the names of the earlier sections are compared, not their entries.
    for (const std::string& s : before) {
      std::vector<std::string> after = profile::readSectionNames(ini);
      EXPECT_NE(std::find(after.begin(), after.end(), s), after.end()) << round << " lost [" << s << "]";
    }
  }
}

}  // namespace
