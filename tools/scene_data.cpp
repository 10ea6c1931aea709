// The build's tool for the program folder's scene data:
//   quillan-scene-data database SOURCE OUT   writes the scene database OUT
//                                            (MATERIAL.LIB, mattest.bak) from
//                                            its readable SOURCE
//   quillan-scene-data generators INI        writes the sections "Pigment
//                                            Generators" and "Anomaly
//                                            Generators" of INI from the
//                                            renderer's generator table
// OUT is written beside itself and renamed into place, so that a failed
// build leaves the old file, never half of a new one.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quillan/platform/profile.h"
#include "quillan/ray/generators.h"
#include "quillan/scene_db.h"
#include "scene_source.h"

namespace fs = std::filesystem;
using namespace quillan;

namespace {

int complain(const std::string& text) {
  std::fprintf(stderr, "quillan-scene-data: %s\n", text.c_str());
  return 1;
}

void removeDatabase(const fs::path& p) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(p.string() + suffix, ec);
}

int database(const std::string& sourcePath, const std::string& outPath) {
  std::ifstream in(sourcePath, std::ios::binary);
  if (!in) return complain("cannot read " + sourcePath);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  const auto source = data::parseSceneSource(text.str(), sourcePath, error);
  if (!source) return complain(error);

  const fs::path out(outPath);
  const fs::path part = out.string() + ".part";
  removeDatabase(part);
  {
    SceneStatus status = SceneStatus::Done;
    auto db = scene::Database::open(part.string(), scene::OpenMode::CreateIfMissing, status, error);
    if (!db) return complain(error);
    if (!data::writeSceneSource(*source, *db, error)) {
      db.reset();
      removeDatabase(part);
      return complain(outPath + ": " + error);
    }
  }  // closed: the file is whole
  std::error_code ec;
  removeDatabase(out);
  fs::rename(part, out, ec);
  if (ec) return complain("cannot write " + outPath + ": " + ec.message());
  return 0;
}

int generators(const std::string& iniPath) {
  namespace profile = platform::profile;
  const struct {
    std::string_view section;
    const std::vector<ray::GeneratorEntry>& entries;
  } sections[] = {{ray::kPigmentSection, ray::pigmentGenerators()}, {ray::kAnomalySection, ray::anomalyGenerators()}};
  for (const auto& s : sections) {
    const auto now = profile::readSection(iniPath, s.section);
    const bool same = now.size() == s.entries.size() &&
                      std::equal(now.begin(), now.end(), s.entries.begin(), [](const auto& have, const auto& want) {
                        return have.key == want.name && have.value == std::to_string(want.number);
                      });
    if (same) continue;
    // The section is the table, in its order: nothing stale stays behind.
    if (!profile::writeString(iniPath, s.section, std::nullopt, std::nullopt))
      return complain("cannot write " + iniPath);
    for (const auto& e : s.entries)
      if (!profile::writeString(iniPath, s.section, e.name, std::to_string(e.number)))
        return complain("cannot write " + iniPath);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "database" && argc == 4) return database(argv[2], argv[3]);
  if (what == "generators" && argc == 3) return generators(argv[2]);
  std::fprintf(stderr,
               "usage: quillan-scene-data database SOURCE OUT\n"
               "       quillan-scene-data generators INI\n");
  return 2;
}
