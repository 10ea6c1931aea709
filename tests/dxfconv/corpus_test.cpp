// Drawings of releases 2000, 2004, 2007 and 2010 with every entity kind
// ezdxf writes, made at test time, against an independent reader: for each
// entity the store keeps, its fields as ezdxf reads them; the counts by
// kind; what was left out, counted in the warning; a write-back that passes
// ezdxf's audit with its texts unchanged; and an import that draws what has
// an outline.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "converter.h"
#include "dxf_testing.h"
#include "object_source.h"
#include "quillan/dxf.h"

namespace quillan::dxfconv {
namespace {

using quillan::testing::command_output;
using quillan::testing::TempDir;

// These names go to the script as arguments and into the file names. Being of one length, they
// also sort by release as plain strings, which the text check further down uses.
const char* const kReleases[] = {"R2000", "R2004", "R2007", "R2010"};

// The test's environment has to set QUILLAN_SOURCE_DIR before a command is built from this path.
std::string script() { return std::string(std::getenv("QUILLAN_SOURCE_DIR")) + "/tests/dxf/ezdxf_corpus.py"; }

// Empty fields between tabs are kept, so positions stay right, but an empty field at the very end
// is dropped: a, tab gives one field. An empty line gives no fields, and the callers skip it.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
  return out;
}

// Two digits make one byte: 4c61 becomes La. A single digit left at the end is ignored, and
// std::stoi throws on a pair that does not begin with a hex digit.
std::string unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

// A value of a fact: a number, or a text (Latin-1).
using Value = std::variant<double, std::string>;
// Texts carry the prefix s: before their hex digits, so a text made of digits cannot be taken for
// a number, and an empty text still is a field.
Value value_of(const std::string& field) {
  if (field.rfind("s:", 0) == 0) return unhex(field.substr(2));
  return std::strtod(field.c_str(), nullptr);
}

// The lists are compared in this written form, so a failure prints both in full. With 17 digits
// two different doubles never look the same, which makes the comparison exact; it even tells -0
// from 0. The quotes keep the text 1 apart from the number 1.
std::string shown(const std::vector<Value>& values) {
  std::string s;
  for (const Value& v : values) {
    if (const double* d = std::get_if<double>(&v)) {
      char b[40];
      std::snprintf(b, sizeof b, " %.17g", *d);
      s += b;
    } else {
      s += " \"" + std::get<std::string>(v) + "\"";
    }
  }
  return s;
}

struct Fact {
  std::string kind, layer;
  std::vector<Value> values;
};

// What ezdxf read in one file: the entities of each container, in order.
struct Facts {
  std::map<std::string, std::vector<Fact>> containers;  // "M", "P", "B:<hex name>"
  std::vector<std::string> blocks;                      // block names, in order
};

std::map<std::string, Facts> read_facts(const std::string& text) {
  std::map<std::string, Facts> out;
  Facts* f = nullptr;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = split(line);
    if (w.empty()) continue;
    // The key is the bare file name, without the directory. The pointer stays good while more
    // files are added, as a std::map does not move its elements.
    if (w[0] == "FILE") f = &out[std::filesystem::path(w[1]).filename().string()];
    // Whatever comes before the first FILE line belongs to no file and is passed over.
    if (f == nullptr) continue;
    if (w[0] == "BLOCK") f->blocks.push_back(unhex(w[1].substr(2)));
    if (w[0] == "E" && w.size() >= 4) {
      // The fields are the mark E, the container, the kind and the layer, then the values. The
      // layer is always a text, so its two-character prefix is cut off without a look.
      Fact fact{w[2], unhex(w[3].substr(2)), {}};
      for (size_t i = 4; i < w.size(); ++i) fact.values.push_back(value_of(w[i]));
      f->containers[w[1]].push_back(std::move(fact));
    }
  }
  return out;
}

// ---- The store's side of each fact ---------------------------------------------------

void add(std::vector<Value>& v, const pnt_3d& p) {
  v.push_back(p.x);
  v.push_back(p.y);
  v.push_back(p.z);
}
// Copies the coordinates out of the list's records, in list order, so that control points, fit
// points and leader vertices can be compared alike.
std::vector<pnt_3d> points(const list_hdr& l) {
  std::vector<pnt_3d> out;
  for_each_item(&l, [&](void* d, int32_t) { out.push_back({static_cast<poly_3d*>(d)->x, static_cast<poly_3d*>(d)->y,
                                                            static_cast<poly_3d*>(d)->z}); });
  return out;
}
std::vector<double> numbers(const list_hdr& l) {
  std::vector<double> out;
  for_each_item(&l, [&](void* d, int32_t) { out.push_back(static_cast<rnumber*>(d)->value); });
  return out;
}
std::string text(const char* t) { return t ? t : ""; }

// The names a long name took, by kind: one form each, no two names one form.
struct Names {
  std::map<std::string, std::string> form;
  std::set<std::string> forms;
  // Called for each use of a name, not only for its definition. The first use records the form and
  // judges it; later ones only have to agree.
  void met(const std::string& name, const std::string& stored) {
    auto [it, added] = form.emplace(name, stored);
    if (added) {
      EXPECT_TRUE(forms.insert(stored).second) << "two names took the form " << stored;
      // Up to 31 characters a name must come through unchanged. A longer one becomes exactly 31,
      // the first 25 being its own, which leaves six to keep names with the same beginning apart.
      if (name.size() <= 31) {
        EXPECT_EQ(stored, name);
      } else {
        EXPECT_EQ(stored.size(), 31u) << name;
        EXPECT_EQ(name.rfind(stored.substr(0, 25), 0), 0u) << name << " -> " << stored;
      }
    } else {
      EXPECT_EQ(it->second, stored) << name << " took two forms";
    }
  }
};

// One for each drawing, shared by its model space, paper space and blocks, so that a name must
// keep its form from one container to the next.
struct Context {
  Names layers, blocks;
  data_area* area;
  std::set<std::string> compared;  // the kinds met
};

// The values of a stored entity in the order the facts give them; the kind
// it stands for (an LWPOLYLINE is kept as a POLYLINE).
std::vector<Value> values_of(const entity& e, const Fact& fact, Context& c) {
  // The order in which values are pushed is a contract with the script that writes the facts: the
  // lists are compared position by position, so a change here needs the same change there.
  std::vector<Value> v;
  const void* g = e.geometry;
  switch (e.entity_type) {
    case TG_LINE: {
      const auto& l = *static_cast<const line_ent*>(g);
      add(v, {l.x1, l.y1, l.z1});
      add(v, {l.x2, l.y2, l.z2});
      break;
    }
    case TG_POINT: {
      const auto& p = *static_cast<const pnt_ent*>(g);
      add(v, {p.x, p.y, p.z});
      break;
    }
    case TG_CIRCLE: {
      const auto& ci = *static_cast<const circle_ent*>(g);
      add(v, {ci.cx, ci.cy, ci.cz});
      v.push_back(ci.radius);
      break;
    }
    case TG_ARC: {
      const auto& a = *static_cast<const arc_ent*>(g);
      add(v, {a.cx, a.cy, a.cz});
      v.insert(v.end(), {a.radius, a.start_angle, a.end_angle});
      break;
    }
    // The three kinds share one geometry record, and all four corners are compared, also for a
    // triangle.
    case TG_SOLID:
    case TG_TRACE:
    case TG_3DFACE:
      for (int k = 0; k < 4; ++k) add(v, static_cast<const solid_ent*>(g)->corner[k]);
      break;
    case TG_TEXT: {
      const auto& t = *static_cast<const text_ent*>(g);
      add(v, t.insert);
      v.insert(v.end(), {t.height, t.rotation, text(t.text)});
      break;
    }
    case TG_ATTDEF: {
      const auto& t = *static_cast<const attdef_ent*>(g);
      add(v, t.start);
      v.insert(v.end(), {t.height, text(t.tag), text(t.value)});
      break;
    }
    case TG_SHAPE: {
      const auto& s = *static_cast<const shape_ent*>(g);
      add(v, s.insert);
      v.insert(v.end(), {s.size, std::string(s.name)});
      break;
    }
    case TG_INSERT: {
      const auto& i = *static_cast<const insert_ent*>(g);
      add(v, i.insert);
      v.insert(v.end(), {i.x_scale, i.y_scale, i.z_scale, i.rotation, double(ll_get_list_count(i.attribs))});
      // The stored name may be a shortened form and then differs from the fact. So the form is
      // judged here, and the fact's own name is pushed, which makes the last position agree and
      // leaves the rest of the list to the comparison. The fact's last value must therefore be the
      // block name; std::get throws if it is a number.
      c.blocks.met(std::get<std::string>(fact.values.back()), i.block);
      v.push_back(fact.values.back());  // the name is judged by its form
      break;
    }
    case TG_POLYLINE: {
      const auto& p = *static_cast<const polyline_ent*>(g);
      std::vector<const vertex_ent*> vs;
      for_each_item(p.vertices, [&](void* d, int32_t) { vs.push_back(static_cast<vertex_ent*>(static_cast<entity*>(d)->geometry)); });
      // The store no longer says which kind the polyline was, so the fact decides. For the older
      // kind only the flags and the number of vertices are compared.
      if (fact.kind != "LWPOLYLINE") {
        v.insert(v.end(), {double(p.flags), double(vs.size())});
        break;
      }
      // Only the closed bit is compared for an LWPOLYLINE, and the elevation is found in the z of
      // the polyline's own point.
      v.insert(v.end(), {double(p.flags & TG_PLINE_CLOSED), p.point.z, p.start_width, double(vs.size())});
      for (const vertex_ent* x : vs) v.insert(v.end(), {x->point.x, x->point.y, x->start_width, x->end_width, x->bulge});
      break;
    }
    case TG_ELLIPSE: {
      const auto& el = *static_cast<const ellipse_ent*>(g);
      add(v, el.center);
      add(v, el.major_end);
      v.insert(v.end(), {el.ratio, el.start_param, el.end_param});
      break;
    }
    case TG_SPLINE: {
      const auto& s = *static_cast<const spline_ent*>(g);
      v.insert(v.end(), {double(s.degree), double(s.flags)});
      // Each list is led by its length. Without it, a value moved from the end of the knots to the
      // start of the weights would leave the sequence unchanged.
      for (const std::vector<double>& list : {numbers(s.knots), numbers(s.weights)}) {
        v.push_back(double(list.size()));
        v.insert(v.end(), list.begin(), list.end());
      }
      for (const std::vector<pnt_3d>& list : {points(s.control), points(s.fit)}) {
        v.push_back(double(list.size()));
        for (const pnt_3d& p : list) add(v, p);
      }
      break;
    }
    case TG_MTEXT: {
      const auto& m = *static_cast<const mtext_ent*>(g);
      add(v, m.insert);
      std::string all;
      // A long text is stored in several pieces; joined in order they must give the text the facts
      // have as one value.
      for_each_item(&m.pieces, [&](void* d, int32_t) { all += static_cast<const char*>(d); });
      v.insert(v.end(), {m.height, m.ref_width, double(m.attach), all});
      break;
    }
    case TG_LEADER: {
      const std::vector<pnt_3d> p = points(static_cast<const leader_ent*>(g)->vertices);
      v.push_back(double(p.size()));
      for (const pnt_3d& x : p) add(v, x);
      break;
    }
    case TG_MLINE: {
      const auto& m = *static_cast<const mline_ent*>(g);
      v.insert(v.end(), {m.scale, double(ll_get_list_count(&m.vertices))});
      for_each_item(&m.vertices, [&](void* d, int32_t) { add(v, static_cast<mlvert*>(d)->point); });
      break;
    }
    case TG_RAY:
    case TG_XLINE: {
      const auto& r = *static_cast<const ray_ent*>(g);
      add(v, r.base);
      add(v, r.direction);
      break;
    }
    case TG_TOLERANCE: {
      const auto& t = *static_cast<const tolerance_ent*>(g);
      add(v, t.insert);
      v.push_back(std::string(t.text));
      break;
    }
    case TG_VIEWPORT: {
      const auto& p = *static_cast<const viewport_ent*>(g);
      add(v, p.center);
      v.insert(v.end(), {p.width, p.height, double(p.status), double(p.id)});
      break;
    }
    case TG_IMAGE: {
      const auto& im = *static_cast<const image_ent*>(g);
      add(v, im.insert);
      add(v, im.u_vector);
      add(v, im.v_vector);
      v.insert(v.end(), {im.size.x, im.size.y});
      break;
    }
    case TG_DIMENSION: {
      const auto& d = *static_cast<const dim_ent*>(g);
      add(v, d.point[0]);
      v.push_back(double(d.dim_type));
      c.blocks.met(std::get<std::string>(fact.values.back()), d.block);
      v.push_back(fact.values.back());
      break;
    }
    // A kind not handled above gives an empty list, which fails against any fact that has values.
    default: break;
  }
  return v;
}

// The kinds the store keeps, by the names ezdxf gives them.
const std::set<std::string> kKept = {"LINE",  "POINT",     "CIRCLE",  "ARC",        "SOLID",  "TRACE",    "3DFACE",
                                     "TEXT",  "ATTDEF",    "SHAPE",   "INSERT",     "POLYLINE", "LWPOLYLINE", "ELLIPSE",
                                     "SPLINE", "MTEXT",    "LEADER",  "MLINE",      "RAY",    "XLINE",    "TOLERANCE",
                                     "VIEWPORT", "IMAGE",  "DIMENSION"};

// The entities of a container of the store, as a list of entities.
std::vector<const entity*> entities_of(const list_hdr* l, int paper) {
  // A negative paper takes all entities. The blocks use that, while the two spaces share one list
  // in the store and are told apart by the entity's own mark.
  std::vector<const entity*> out;
  for_each_item(l, [&](void* d, int32_t) {
    const auto* e = static_cast<const entity*>(d);
    if (paper < 0 || e->paper_space == paper) out.push_back(e);
  });
  return out;
}

// Walks the facts and the stored entities side by side, in file order. The counts in left_out add
// up over all calls for one drawing.
void compare(const std::vector<Fact>& facts, const std::vector<const entity*>& stored, const std::string& where,
             Context& c, std::map<std::string, uint64_t>& left_out) {
  size_t k = 0;
  for (const Fact& f : facts) {
    // A kind the store does not keep must not advance k: with the facts LINE, a left-out kind,
    // ARC, the ARC is compared with stored entity 1, not 2.
    if (!kKept.count(f.kind)) {
      ++left_out[f.kind];
      continue;
    }
    c.compared.insert(f.kind);
    SCOPED_TRACE(where + " entity " + std::to_string(k) + " " + f.kind);
    // Checked before the index is used. The ASSERT leaves only this function, so the caller goes
    // on with the next container.
    ASSERT_LT(k, stored.size()) << "the store has fewer entities";
    const entity& e = *stored[k++];
    c.layers.met(f.layer, e.layer);
    EXPECT_EQ(shown(values_of(e, f, c)), shown(f.values));
  }
  // The facts have run out here; stored entities still left over would be ones the other reader
  // did not find.
  EXPECT_EQ(k, stored.size()) << where << ": the store has more entities";
}

// The drawings and their facts are made once for the whole suite and shared by its tests, which
// only read them. What a test writes gets a name of its own in the same directory.
class Corpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Error output is merged in, so when the import fails the message of Python shows up in the
    // failure.
    ASSERT_EQ(command_output(std::string(quillan::testing::kSystemPython) + " -c 'import ezdxf; print(1)' 2>&1"), "1\n")
        << "ezdxf is missing: scripts/setup installs python3-ezdxf";
    // The directory has to exist before the commands below, as both the script's argument and
    // file() take their path from it.
    dir_ = new TempDir;
    std::string command = std::string(quillan::testing::kSystemPython) + " '" + script() + "' make '" + dir_->path() + "'";
    for (const char* r : kReleases) command += std::string(" ") + r;
    quillan::testing::command_output(command + " 2>/dev/null");
    std::string files;
    for (const char* r : kReleases) files += " '" + file(r) + "'";
    facts_ = new std::map<std::string, Facts>(read_facts(command_output(std::string(quillan::testing::kSystemPython) + " '" + script() + "' facts" + files)));
  }
  // Also right when the set-up stopped early: the pointers are then still null, and deleting null
  // does nothing.
  static void TearDownTestSuite() {
    delete facts_;
    delete dir_;
  }
  // The name has to match the one the script gives its files, since nothing passes it from one
  // side to the other.
  static std::string file(const char* release) { return dir_->file(std::string("every-kind-") + release + ".dxf"); }

  static TempDir* dir_;
  static std::map<std::string, Facts>* facts_;
};
TempDir* Corpus::dir_ = nullptr;
std::map<std::string, Facts>* Corpus::facts_ = nullptr;

TEST_F(Corpus, TheStoreHoldsWhatAnIndependentReaderReadsAndCountsWhatItLeavesOut) {
  for (const char* release : kReleases) {
    SCOPED_TRACE(release);
    // at() throws for a file the script reported nothing about, so a missing report cannot pass
    // for an empty drawing.
    const Facts& f = facts_->at(std::filesystem::path(file(release)).filename().string());
    quillan::testing::Store s;
    const dxf::Result r = dxf::load_file(file(release).c_str(), *s.area);
    ASSERT_TRUE(r) << r.message << " at line " << r.line;
    Context c{{}, {}, s.area, {}};
    std::map<std::string, uint64_t> left_out;
    // A container without facts is compared as an empty list. That still checks something: the
    // store must then have no entities there either.
    compare(f.containers.count("M") ? f.containers.at("M") : std::vector<Fact>{}, entities_of(s.area->entities, 0),
            "model space", c, left_out);
    compare(f.containers.count("P") ? f.containers.at("P") : std::vector<Fact>{}, entities_of(s.area->entities, 1),
            "paper space", c, left_out);
    // Blocks in file order, but for the two of the layouts, whose entities are the sections'.
    std::vector<const block_ent*> blocks;
    for_each_item(s.area->blocks, [&](void* d, int32_t) {
      const auto* b = static_cast<const block_ent*>(d);
      if (strcasecmp(b->name, "*Model_Space") != 0 && strcasecmp(b->name, "*Paper_Space") != 0) blocks.push_back(b);
    });
    // Blocks are paired by position from here on, so their number has to agree before the loop
    // reads both lists.
    ASSERT_EQ(blocks.size(), f.blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      c.blocks.met(f.blocks[i], blocks[i]->name);
      // The facts name a block's container by the hex digits of its name, so the key is built the
      // same way: a block AB is found under B:4142. The unsigned char matters for letters beyond
      // ASCII, which as negative values would print as eight digits.
      const std::string key = "B:" + [&] {
        std::string h;
        char b[3];
        for (unsigned char ch : f.blocks[i]) {
          std::snprintf(b, sizeof b, "%02x", ch);
          h += b;
        }
        return h;
      }();
      compare(f.containers.count(key) ? f.containers.at(key) : std::vector<Fact>{},
              entities_of(blocks[i]->entities, -1), "block " + f.blocks[i], c, left_out);
    }
    // What was left out is what the warning counts, kind by kind.
    EXPECT_EQ(r.skipped, left_out);
    EXPECT_GE(left_out.size(), 10u) << "kinds the store has no record of, written by ezdxf";
    // Each count must stand in the warning directly before its kind, as a number, a space and the
    // name.
    for (const auto& [kind, n] : left_out) EXPECT_NE(r.warning.find(std::to_string(n) + " " + kind), std::string::npos) << kind;
    // Guards the test itself: a kind missing from the drawings would otherwise pass without ever
    // being compared.
    EXPECT_EQ(c.compared, kKept) << "a kind the drawings were to hold";
    // The two layers and blocks of long names alike stay two of each.
    EXPECT_EQ(c.layers.forms.size(), c.layers.form.size());
    EXPECT_GE(c.blocks.form.size(), 8u);
  }
}

TEST_F(Corpus, AWriteBackPassesTheAuditAndKeepsItsTexts) {
  std::string files;
  for (const char* release : kReleases) {
    // A new store for each release, so that nothing of one drawing reaches the file written for
    // the next.
    quillan::testing::Store s;
    ASSERT_TRUE(dxf::load_file(file(release).c_str(), *s.area));
    const std::string back = dir_->file(std::string("back-") + release + ".dxf");
    const dxf::Result w = dxf::write_file(*s.area, {}, back.c_str());
    ASSERT_TRUE(w) << w.message;
    // Release 12 has no form for some kinds: said, never silent.
    EXPECT_NE(w.warning.find("SPLINE (written as POLYLINE)"), std::string::npos) << w.warning;
    EXPECT_NE(w.warning.find("1 RAY"), std::string::npos) << w.warning;
    EXPECT_NE(w.warning.find("The layout *Paper_Space0"), std::string::npos) << w.warning;
    files += " '" + back + "'";
  }
  // All four files are audited in one run. The script's error output is merged in, so that a line
  // of a Python traceback lands in the last branch of the loop below and fails the test.
  const std::string out = command_output(std::string(quillan::testing::kSystemPython) + " '" + script() + "' audit" + files + " 2>&1");
  // What the audit finds in a drawing ezdxf writes itself is no fault of ours
  // (it reports a polyline in a block of its own release-12 files so); it
  // is told apart by its code and words, handles left out.
  auto without_handles = [](std::string m) {
    // The # stays and the hex digits after it go: entity #2A4 in #1F becomes entity # in #. The
    // search goes on behind the mark just handled, so it comes to an end.
    for (size_t i = m.find('#'); i != std::string::npos; i = m.find('#', i + 1)) {
      size_t j = i + 1;
      while (j < m.size() && std::isxdigit(static_cast<unsigned char>(m[j]))) ++j;
      m.erase(i + 1, j - i - 1);
    }
    return m;
  };
  std::set<std::string> known;
  std::map<std::string, int> problems;
  std::map<std::string, std::vector<std::string>> texts;
  std::string current;
  std::stringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = split(line);
    if (w.empty()) continue;
    // A known complaint excuses only problems reported after it, so the script has to write its
    // KNOWN lines first.
    if (w[0] == "KNOWN" && w.size() == 3) {
      known.insert(w[1] + " " + without_handles(w[2]));
    } else if (w[0] == "AUDIT" && w.size() == 4) {
      // The PROBLEM and TEXT lines that follow carry no file name; they belong to the file of the
      // latest AUDIT line.
      current = std::filesystem::path(w[1]).filename().string();
      // The zero is entered even if no problem follows. The check at the end takes the presence of
      // the entry as proof that the file was audited at all.
      problems[current] = 0;
    } else if (w[0] == "PROBLEM" && w.size() == 3) {
      if (!known.count(w[1] + " " + without_handles(w[2]))) {
        ++problems[current];
        ADD_FAILURE() << current << ": " << line;
      }
    } else if (w[0] == "TEXT" && w.size() == 2) {
      texts[current].push_back(unhex(w[1].substr(2)));
    } else {
      ADD_FAILURE() << line;
    }
  }
  // The literal is broken after each escape because a hex escape takes in all hex digits that
  // follow: the e after DF and the digits after D8 and B1 would become part of it.
  const std::string sample = "Gr\xF6\xDF" "e \xD8" "10 \xB1" "0,1";  // Latin-1 of "Größe Ø10 ±0,1"
  for (const char* release : kReleases) {
    SCOPED_TRACE(release);
    const std::string name = std::string("back-") + release + ".dxf";
    ASSERT_EQ(problems.count(name), 1u) << out;
    EXPECT_EQ(problems[name], 0);
    // The TEXT and the MTEXT's first line, read back by ezdxf as they were.
    // (Before release 2007 the sample went on with characters of no Latin-1.)
    const std::vector<std::string>& t = texts[name];
    const std::string text = std::string(release) >= "R2007" ? sample : sample + " 5 ? ?";
    EXPECT_EQ(std::count(t.begin(), t.end(), text), 2);
    EXPECT_EQ(std::count(t.begin(), t.end(), "second line"), 1);
  }
}

TEST_F(Corpus, TheImportDrawsEveryEntityWithAnOutline) {
  // Kinds outside this list must draw nothing, and the loop checks that too. Inserts are in
  // neither group, as they are judged by what their blocks draw.
  const std::set<int32_t> drawn_kinds = {TG_LINE,    TG_CIRCLE, TG_ARC,    TG_SOLID,  TG_TRACE, TG_3DFACE,
                                         TG_POLYLINE, TG_ELLIPSE, TG_SPLINE, TG_LEADER, TG_MLINE};
  for (const char* release : kReleases) {
    SCOPED_TRACE(release);
    quillan::testing::Store s;
    ASSERT_TRUE(dxf::load_file(file(release).c_str(), *s.area));
    struct Sink : ObjectSink {
      // An entity may give several objects, and the members of a block inserted twice come again
      // under the same handle. The tests below only ask whether a handle occurs.
      std::multiset<std::uint32_t> handles, tops;
      void add(const ObjectRecord& r, const SceneInstance&) override {
        const ObjectSource src = object_source(r);
        handles.insert(src.handle);
        tops.insert(src.top_handle);
      }
    } sink;
    Converter converter(*s.area, sink);
    converter.run();
    std::map<int32_t, int> model, drawn;
    for (const entity* e : entities_of(s.area->entities, 0)) {
      // The objects of an insert carry the handles of the block's members, so the insert itself is
      // found only as their top handle.
      if (e->entity_type == TG_INSERT) {
        EXPECT_GT(sink.tops.count(e->handle), 0u) << "an insert drew nothing";
        continue;
      }
      if (!drawn_kinds.count(e->entity_type)) {
        EXPECT_EQ(sink.handles.count(e->handle), 0u) << e->entity_type;
        continue;
      }
      ++model[e->entity_type];
      // Counts the entity once, however many objects it made, so the two maps can be compared kind
      // by kind.
      if (sink.handles.count(e->handle)) ++drawn[e->entity_type];
    }
    // Comes before the look-ups below, which would add a zero entry to model for a kind that was
    // not met.
    EXPECT_EQ(drawn, model);
    EXPECT_EQ(model[TG_ELLIPSE], 2);
    EXPECT_EQ(model[TG_SPLINE], 4);
    EXPECT_EQ(converter.warning(), "");
  }
}

}  // namespace
}  // namespace quillan::dxfconv
