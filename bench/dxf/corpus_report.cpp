// How a folder of DXF drawings fares: how many load, how many lose entities
// and of which kinds, what the release-12 write-back leaves out or writes in
// another form, and how many objects the import makes.
//   dxf_corpus_report FOLDER...
// (tests/dxf/ezdxf_corpus.py varied FOLDER COUNT SEED makes such a folder.)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "converter.h"
#include "quillan/dxf.h"
#include "quillan/kern_list.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillan;

// Paths from the command line are gathered and sorted, then each drawing is loaded into a store of
// its own, written back to a scratch file and run through the converter, whose objects this sink
// counts and drops. The tallies add up over all drawings and are printed at the end; a drawing
// that does not load is reported at once and skips the later steps.
struct Counter : dxfconv::ObjectSink {
  size_t objects = 0;
  void add(const ObjectRecord&, const SceneInstance&) override { ++objects; }
};

void print(const char* title, const std::map<std::string, uint64_t>& counts) {
  std::printf("%s:", title);
  if (counts.empty()) std::printf(" none");
  for (const auto& [kind, n] : counts) std::printf(" %s %llu", kind.c_str(), static_cast<unsigned long long>(n));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    // With the error code a bad path does not throw; it counts as no folder and is kept as a file,
    // whatever its extension. Folders are not searched deeper.
    if (fs::is_directory(argv[i], ec)) {
      for (const auto& e : fs::directory_iterator(argv[i]))
        if (e.path().extension() == ".dxf" || e.path().extension() == ".DXF") files.push_back(e.path());
    } else {
      files.emplace_back(argv[i]);
    }
  }
  // Directory order is unspecified; sorting keeps the report's order the same from run to run.
  std::sort(files.begin(), files.end());
  const fs::path back = fs::temp_directory_path() / "quillan-corpus-report.dxf";
  size_t loaded = 0, losing = 0, written = 0, shortened = 0;
  uint64_t entities = 0, objects = 0;
  std::map<std::string, uint64_t> lost, lost_files, failures;
  for (const fs::path& path : files) {
    data_area* area = tg_create_data_area();
    const dxf::Result r = dxf::load_file(path.string().c_str(), *area);
    if (!r) {
      std::printf("%s: not loaded: %s (line %llu)\n", path.filename().c_str(), r.message.c_str(),
                  static_cast<unsigned long long>(r.line));
      ++failures[tg_dxf_status_text(r.status)];
      // The continue bypasses the purge at the loop's end, so the store is released here.
      tg_purge_data_area(area);
      continue;
    }
    ++loaded;
    entities += static_cast<uint64_t>(ll_get_list_count(area->entities));
    if (!r.skipped.empty()) ++losing;
    for (const auto& [kind, n] : r.skipped) {
      // Entities against drawings: two drawings that skip 3 and 5 of a kind give 8 in lost and 2
      // in lost_files.
      lost[kind] += n;
      ++lost_files[kind];
    }
    // Depends on the wording of the loader's warning; if that text changes, this count silently
    // stays at zero.
    if (r.warning.find("shorter form") != std::string::npos) ++shortened;
    if (dxf::write_file(*area, {}, back.string().c_str())) ++written;
    // Declared outside the try block, so objects delivered before a refused import still count.
    Counter sink;
    try {
      dxfconv::Converter c(*area, sink);
      c.run();
    } catch (const dxfconv::ImportError& e) {
      std::printf("%s: import refused: %s\n", path.filename().c_str(), e.what());
    }
    objects += sink.objects;
    tg_purge_data_area(area);
  }
  std::error_code ec;
  fs::remove(back, ec);
  std::printf("%zu drawings: %zu load, %zu lose entities, %zu shorten long names; %zu written back as release 12\n",
              files.size(), loaded, losing, shortened, written);
  std::printf("%llu entities loaded, %llu objects imported\n", static_cast<unsigned long long>(entities),
              static_cast<unsigned long long>(objects));
  print("entities left out, by kind", lost);
  print("drawings losing each kind", lost_files);
  print("drawings not loaded, by reason", failures);
  return 0;
}
