// The router: database messages, short buffers, unknown commands and the modules' folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "temp_folder.h"
#include "quillan/route.h"
#include "quillan/scene_message.h"

using namespace quillan;
using quillan::testing::TempFolder;
using quillan::route::route_message;

namespace {

// Builds a zeroed buffer of exactly the given size and writes the fields that fit whole: a 3-byte
// message gets neither, a 4-byte one only the command at 0, and from 8 bytes on the value at 4 as
// well. This lets the short-buffer tests use it too.
std::vector<std::uint8_t> message(std::size_t size, std::int32_t cmd, std::int32_t at4 = 0) {
  std::vector<std::uint8_t> m(size);
  if (size >= 4) bytes::put_i32(m.data(), 0, cmd);
  if (size >= 8) bytes::put_i32(m.data(), 4, at4);
  return m;
}

// Points the router at a module folder for one test.
class ModuleFolder {
 public:
  explicit ModuleFolder(const std::string& folder) { route::set_module_folder(folder); }
  // The folder belongs to the router, not to this object, so it has to be reset here or later
  // tests would load their modules from this test's folder. The destructor also runs when a failed
  // ASSERT leaves the test early.
  ~ModuleFolder() { route::set_module_folder(""); }
};

TEST(Route, DatabaseMessagesGoToTheDatabase) {
  TempFolder dir;
  const std::string path = dir.file("routed.QN");
  std::uint8_t open[kHeaderSize] = {};
  SceneHeader{command::Open}.encode(open);
  ASSERT_EQ(RouteThis(open, path.c_str()), 0) << RouteLastError();
  // The router answers in the buffer it was sent, so the new handle is read back out of the open
  // message.
  const std::int32_t db = SceneHeader::decode(open).Database;
  ASSERT_NE(db, 0);

  std::uint8_t add[kHeaderSize + 12] = {};
  SceneHeader{command::Add, db, 12, 0, record_kind::MaterialLayer, 12}.encode(add);
  // The record follows the header directly. 41 goes into its last four bytes, a value the Get
  // below can recognise.
  bytes::put_i32(add, kHeaderSize + 8, 41);
  ASSERT_EQ(RouteThis(add, nullptr), 0);
  EXPECT_EQ(SceneHeader::decode(add).RecordIndex, 1);

  std::uint8_t get[kHeaderSize + 12] = {};
  // Record 1 is asked for with Kind 0, so the MaterialLayer found below must come from the reply.
  SceneHeader{command::Get, db, 12, 1, 0, 12}.encode(get);
  ASSERT_EQ(RouteThis(get, nullptr), 0);
  EXPECT_EQ(bytes::get_i32(get, kHeaderSize + 8), 41);
  EXPECT_EQ(SceneHeader::decode(get).Kind, record_kind::MaterialLayer);

  std::uint8_t close[kHeaderSize] = {};
  SceneHeader{command::Close, db}.encode(close);
  ASSERT_EQ(RouteThis(close, path.c_str()), 0);
  // The same Get that succeeded before is sent again, so only the closed handle can make it fail.
  EXPECT_EQ(RouteThis(get, nullptr), -1) << "the handle is closed";
  EXPECT_EQ(reply_status(get), SceneStatus::UnknownDatabase);
}

// A Get with 116 at offset 20 claims 28 + 116 = 144 bytes, while Count ignores that field. Sizes
// of -4 or 1 << 30 add nothing to the 28. A selection list claims 16 bytes plus its capacity at
// offset 4, held between 0 and 1000: 12 gives 28, -8 gives 16 and 1012 gives 1016.
TEST(Route, WhatAMessageClaims) {
  struct Case {
    std::int32_t cmd, at4, at20;
    std::size_t length;
  } cases[] = {
      {command::Open, 0, 0, 28},          {command::Count, 0, 968, 28},
      {command::Get, 0, 116, 144},        {command::Put, 0, 968, 996},       {command::Add, 0, -4, 28},
      {command::Get, 0, 1 << 30, 28},     {command::GetName, 0, 0, 60},      {command::AddName, 0, 0, 60},
      {command::GetTransform, 0, 0, 220}, {command::AddTransform, 0, 0, 220},
      {command::Import, 0, 0, 300},       {command::Render, 0, 0, 308},
      {command::ViewportSetUp, 0, 0, 284}, {command::ViewportRelease, 0, 0, 16},
      {command::ViewportRegenerate, 0, 0, 196}, {command::SelectionCount, 0, 0, 16},
      {command::SelectionList, 1012, 0, 1016},  // the program's list: 250 ids fit
      {command::SelectionList, 12, 0, 28},      {command::SelectionList, -8, 0, 16},
      {command::SelectionAdd, 0, 0, 16},  {4711, 0, 0, 28},
  };
  for (const Case& c : cases) {
    // The buffer stays at 28 bytes even where the claim is 996, so the length has to be worked out
    // from these leading fields alone.
    auto m = message(28, c.cmd, c.at4);
    bytes::put_i32(m.data(), 20, c.at20);
    EXPECT_EQ(route::claimed_length(m.data()), c.length) << c.cmd << " " << c.at4 << " " << c.at20;
  }
}

// Five of the cases are one byte short of the claimed length, such as 299 for an import of 300. If
// the length check let one through, the fake module would answer with something other than -1.
TEST(Route, ShortBuffersAreRefusedUnwritten) {
  ModuleFolder fakes(FAKE_MODULE_DIR);  // a module that would answer is there
  struct Case {
    std::int32_t cmd;
    std::size_t size;
  } cases[] = {
      {command::Get, 3},          {command::Get, 20},          {command::Import, 299},
      {command::Render, 307},     {command::ViewportSetUp, 283}, {command::ViewportRegenerate, 195},
      {command::SelectionAdd, 15}, {command::SelectionList, 12},
  };
  for (const Case& c : cases) {
    auto m = message(c.size, c.cmd);
    const auto before = m;
    EXPECT_EQ(route_message(m.data(), m.size(), nullptr), -1) << c.cmd << " in " << c.size;
    // A refused import has its handle field at offset 4 set to zero, so it is checked by that
    // field and not by comparing the whole buffer.
    if (c.cmd == command::Import) {
      EXPECT_EQ(bytes::get_i32(m.data(), 4), 0);  // no project handle
    } else {
      EXPECT_EQ(m, before) << c.cmd << " in " << c.size;
    }
    EXPECT_STRNE(RouteLastError(), "");
  }
  EXPECT_EQ(route_message(nullptr, 100, nullptr), -1);
  EXPECT_EQ(RouteThis(nullptr, nullptr), -1);
}

TEST(Route, UnknownCommandsGetADefinedReply) {
  // 1024 lies just below the first viewport command, 1025, and -1025 is its negative.
  for (std::int32_t cmd : {0, 261, 262, 512, 770, 1024, 1033, -1025}) {
    auto m = message(28, cmd);
    EXPECT_EQ(RouteThis(m.data(), nullptr), -1) << cmd;
    EXPECT_EQ(reply_status(m.data()), SceneStatus::UnknownCommand) << cmd;
    auto small = message(16, cmd);
    const auto before = small;
    EXPECT_EQ(route_message(small.data(), small.size(), nullptr), -1);
    EXPECT_EQ(small, before) << "no status beyond a 16-byte buffer";
  }
}

TEST(Route, AMissingModuleAnswersADefinedError) {
  TempFolder empty;
  ModuleFolder none(empty.path());
  // The handle field starts at 55 so that the zero expected below shows it was cleared.
  auto import = message(ImportMessage::kSize, command::Import, 55);
  EXPECT_EQ(RouteThis(import.data(), nullptr), -1);
  EXPECT_EQ(bytes::get_i32(import.data(), 4), 0) << "no handle for a project that was not made";
  EXPECT_NE(std::string(RouteLastError()).find(route::kImportModule), std::string::npos) << RouteLastError();

  auto render = message(RenderMessage::kSize, command::Render, 1);
  EXPECT_EQ(RouteThis(render.data(), nullptr), -1);
  EXPECT_NE(std::string(RouteLastError()).find(route::kRenderModule), std::string::npos);

  for (std::int32_t cmd = command::ViewportSetUp; cmd <= command::SelectionRemove; ++cmd) {
    // The set-up size, 284 bytes, is enough for each viewport command in the loop, so a refusal
    // here comes from the missing module and not from the length.
    auto m = message(kViewportSetUpSize, cmd, 1);
    const auto before = m;
    EXPECT_EQ(route_message(m.data(), m.size(), nullptr), -1) << cmd;
    // The router may trim the capacity at offset 4 of a selection list to whole ids, here from 1
    // to 0, so that buffer is not required to stay the same.
    if (cmd != command::SelectionList) {
      EXPECT_EQ(m, before);
    }
    EXPECT_NE(std::string(RouteLastError()).find(route::kViewportModule), std::string::npos);
  }
}

TEST(Route, ModulesAnswerFromTheirFolder) {
  ModuleFolder fakes(FAKE_MODULE_DIR);
  for (std::int32_t cmd = command::ViewportSetUp; cmd <= command::SelectionRemove; ++cmd) {
    auto m = message(kViewportSetUpSize, cmd, 3);
    EXPECT_EQ(route_message(m.data(), m.size(), nullptr), 1000 + cmd - command::ViewportSetUp) << cmd;
  }

  // The list capacity never reaches past the buffer or the 250 ids a list holds.
  struct Case {
    std::size_t size;
    std::int32_t asked, seen;
  } lists[] = {{1016, 1012, 1000}, {100, 1012, 84}, {1016, 14, 12}, {1016, -8, 0}, {2000, 4000, 1000}};
  // The ids start at byte 16, four bytes each. A 100-byte buffer leaves 84, a request for 14 is
  // cut to 12 for three whole ids, -8 becomes 0, and 4000 in a 2000-byte buffer still stops at
  // 1000.
  for (const Case& c : lists) {
    auto m = message(c.size, command::SelectionList, c.asked);
    ASSERT_EQ(route_message(m.data(), m.size(), nullptr), 1005);
    EXPECT_EQ(bytes::get_i32(m.data(), 8), c.seen) << c.size << " " << c.asked;
  }
  auto program_list = message(1016, command::SelectionList, 1012);
  // RouteThis is given no length, so it relies on the capacity in the message, which must not
  // claim more than these 1016 bytes.
  ASSERT_EQ(RouteThis(program_list.data(), nullptr), 1005);
  EXPECT_EQ(bytes::get_i32(program_list.data(), 8), 1000);

  auto import = message(ImportMessage::kSize, command::Import);
  // The fake returns the length it was handed, which shows that RouteThis passed on the full
  // import size.
  EXPECT_EQ(RouteThis(import.data(), nullptr), 300);
  EXPECT_EQ(bytes::get_i32(import.data(), 4), 77);

  auto render = message(RenderMessage::kSize, command::Render, 1);
  // Offset 304 is the last field of the 308-byte message. The -2 it provokes must come back
  // unchanged, distinct from the router's own -1.
  bytes::put_i32(render.data(), 304, 2);
  EXPECT_EQ(RouteThis(render.data(), nullptr), -2);
}

TEST(Route, ModulesComeFromTheRoutersOwnFolder) {
  const char* program = std::getenv("QUILLAN_PROGRAM_DIR");
  // The test runner has to set the variable; stopping here keeps a null pointer out of the path
  // comparison.
  ASSERT_NE(program, nullptr);
  // Compares the folders themselves, so two spellings of one path still match.
  EXPECT_TRUE(std::filesystem::equivalent(route::module_folder(), program)) << route::module_folder();
  {
    ModuleFolder fakes(FAKE_MODULE_DIR);
    EXPECT_EQ(route::module_folder(), FAKE_MODULE_DIR);
  }
  EXPECT_TRUE(std::filesystem::equivalent(route::module_folder(), program));
}

}  // namespace
