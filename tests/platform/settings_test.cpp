// The settings store's typed values, and the program and configuration folders.
#include <gtest/gtest.h>

#include "quillan/platform/settings.h"

#include <cstdlib>

#include "temp_folder.h"

using quillan::platform::RegistryStore;
using quillan::platform::RegistryType;
using quillan::platform::Settings;
using quillan::testing::TempFolder;

namespace {

TEST(RegistryStore, TypedValues) {
  TempFolder dir;
  std::string file = dir.write("registry.ini",
                               "[SOFTWARE\\Tarrow Systems\\Quillan\\1.1\\Projects]\n"
                               "Projects=sz:/home/ann/Quillan Projects/\n"
                               "Count=dword:5\n"
                               "Big=dword:4294967296\n"
                               "Bad=dword:5x\n"
                               "Blob=hex:01,02\n"
                               "Plain=/no/prefix\n"
                               "Empty=sz:\n");
  RegistryStore store(file);
  auto key = store.openKey("software/tarrow systems/quillan/1.1/PROJECTS");
  ASSERT_TRUE(key);
  struct Case {
    const char* name;
    RegistryType type;
    std::string data;
  } cases[] = {
      {"Projects", RegistryType::String, std::string("/home/ann/Quillan Projects/\0", 28)},
      {"Count", RegistryType::Dword, std::string("\5\0\0\0", 4)},
      {"Big", RegistryType::Other, ""},
      {"Bad", RegistryType::Other, ""},
      {"Blob", RegistryType::Other, ""},
      {"Plain", RegistryType::Other, ""},
      {"Empty", RegistryType::String, std::string("\0", 1)},
  };
  for (const Case& c : cases) {
    auto v = key->query(c.name);
    ASSERT_TRUE(v) << c.name;
    EXPECT_EQ(v->type, c.type) << c.name;
    EXPECT_EQ(v->data, c.data) << c.name;
  }
  EXPECT_EQ(key->query("Count")->dword, 5u);
  EXPECT_FALSE(key->query("Missing"));
  EXPECT_FALSE(store.openKey("SOFTWARE\\Tarrow Systems\\Quillan\\1.1\\Render"));
  EXPECT_FALSE(RegistryStore(dir.file("absent.ini")).openKey("SOFTWARE"));
}

TEST(Settings, FoldersAndPaths) {
  Settings& s = Settings::instance();
  std::string program = s.programFolder();
  std::string config = s.configFolder();
  s.setProgramFolder("/tmp/prog///");
  s.setConfigFolder("/tmp/conf/");
  EXPECT_EQ(s.programPath("QLN.INI"), "/tmp/prog/QLN.INI");
  EXPECT_EQ(s.registryPath(), "/tmp/conf/registry.ini");
  s.setProgramFolder(program);
  s.setConfigFolder(config);
  EXPECT_EQ(program, quillan::platform::executableFolder());

  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("XDG_CONFIG_HOME", "/xdg/", 1);
  EXPECT_EQ(quillan::platform::defaultConfigFolder(), "/xdg/Quillan");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  ::setenv("HOME", "/home/ann", 1);
  EXPECT_EQ(quillan::platform::defaultConfigFolder(), "/home/ann/.config/Quillan");
  ::setenv("HOME", home.c_str(), 1);
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
