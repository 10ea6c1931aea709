// The material editor's controller against a real project database: what a
// save writes and in which order, layers inserted and deleted, texture
// scales, finish flags, generators and their frames, the colour bar, the
// field rules, and saves that fail part way.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "field_rules.h"
#include "material_editor.h"
#include "procedures.h"
#include "project_fixture.h"
#include "quillan/byte_codec.h"

using namespace quillan;
using namespace quillan::setup;
using quillan::testing::ProjectFile;
using quillan::testing::RecordedMessages;
using E = quillan::setup::MaterialEditor;

namespace {

// Generator numbers as the renderer's table has them.
constexpr std::int32_t kPlain = 1, kGradient = 2 | 0xE00 | 1 << 16, kChecker = 3 | 0x400, kMarble = 4 | 0xE00 | 2 << 16;
// The low byte is the generator's number and the higher bits say which controls it uses. The sums
// must match the decimal values in kIni: 1 + 256 = 257 for the first and 3 + 256 + 4096 = 4355 for
// the second.
constexpr std::int32_t kBumps = 1 | 0x100, kRipples = 3 | 0x100 | 0x1000;

// The order of the lines matters as much as the numbers, because tests choose generators by row
// counted from 0: row 1 of the pigments is the gradient, 69122 = 2 + 0xE00 + 65536. Adding or
// moving a line changes what ChooseGenerator(E::PigmentCombo, 1) means.
const char* kIni =
    "[Pigment Generators]\n"
    "Plain Colour=1\nGradient=69122\nChecker=1027\nMarble=134660\n"
    "[Anomaly Generators]\n"
    "None=0\nBumps=257\nRipples=4355\n";

// Every record message through the router, named by its command and
// record: "add pigment", "put header", "get layer". A write can be made to
// fail.
class RecordingRouter {
 public:
  // The router is a plain function without an object, so the recorder first puts itself where
  // dispatch can find it and only then installs dispatch. Messages sent from here on are recorded,
  // those sent before are not.
  RecordingRouter() {
    current() = this;
    before_ = shell::SetSceneRouter(&RecordingRouter::dispatch);
  }
  // The earlier router goes back before current() is cleared, so dispatch is no longer installed
  // once there is no recorder for it to use. One recorder may live at a time: a second would take
  // over current() and leave it null when it goes.
  ~RecordingRouter() {
    shell::SetSceneRouter(before_);
    current() = nullptr;
  }
  RecordingRouter(const RecordingRouter&) = delete;
  RecordingRouter& operator=(const RecordingRouter&) = delete;

  std::vector<std::string> writes() const { return only({"add", "put"}); }
  // Keeps the order of the log and matches by prefix, so "add" takes in every add entry while "get
  // layer" takes in just that record. Prefixes that overlap, such as "add" and "add layer", would
  // list an entry twice.
  std::vector<std::string> only(std::initializer_list<const char*> verbs) const {
    std::vector<std::string> out;
    for (const std::string& e : log) {
      for (const char* v : verbs) {
        if (e.rfind(v, 0) == 0) out.push_back(e);
      }
    }
    return out;
  }

  std::vector<std::string> log;
  // The first message whose entry this names fails as a full disk would.
  std::string failOn;

 private:
  // A static inside a function needs no definition outside the class, and handing out a reference
  // lets the constructor and destructor assign to it.
  static RecordingRouter*& current() {
    static RecordingRouter* r = nullptr;
    return r;
  }
  // The kind matters for material parts alone, since these share one record type. Unknown types
  // and kinds still get a name with their number, so an unexpected write shows up in a failed
  // comparison instead of vanishing.
  static std::string record(std::int32_t type, std::int32_t kind) {
    switch (type) {
      case record_type::MaterialHeader: return "header";
      case record_type::LayerList: return "list";
      case record_type::ColourMap: return "map";
      case record_type::MaterialPart:
        switch (kind) {
          case record_kind::MaterialLayer: return "layer";
          case record_kind::Pigment: return "pigment";
          case record_kind::Anomaly: return "anomaly";
          case record_kind::Finish: return "finish";
          case record_kind::TextureTransform: return "transform";
          default: return "part " + std::to_string(kind);
        }
      default: return "type " + std::to_string(type);
    }
  }
  // Reads the message in its encoded form: the command at byte 0, the record type at 8, the kind
  // at 16, and the status written back at 24. Messages that are recorded still go on to the real
  // router, so the database changes just as it would without the recorder.
  static std::int32_t dispatch(std::uint8_t* m, std::size_t length, const char* path) {
    RecordingRouter* r = current();
    const std::int32_t cmd = bytes::get_i32(m, 0);
    std::string verb;
    switch (cmd) {
      case command::Get:
      case command::GetTransform: verb = "get"; break;
      case command::Put:
      case command::PutTransform: verb = "put"; break;
      case command::Add:
      case command::AddTransform: verb = "add"; break;
      // Other commands, such as the Count sent by the fixture's count(), pass through without an
      // entry, so checking the database does not disturb the log.
      default: return route::route_message(m, length, path);
    }
    const std::string entry = verb + " " + record(bytes::get_i32(m, 8), bytes::get_i32(m, 16));
    // A message made to fail is neither logged nor routed, so the log holds only what was passed
    // on to the database. Clearing failOn first limits the failure to one message, which lets a
    // test save again and succeed.
    if (!r->failOn.empty() && entry == r->failOn) {
      r->failOn.clear();
      scene::set_last_message_error("The disk is full.");
      bytes::put_i32(m, 24, status_code(SceneStatus::FileError));
      return -1;
    }
    r->log.push_back(entry);
    return route::route_message(m, length, path);
  }

  shell::SceneRouter before_ = nullptr;
};

// Drives the controller without a window and then reads the records back by their own path through
// the database. In these tests Command 0, 1 and 3 save, and Command 4 cancels.
class MaterialEditorTest : public ::testing::Test {
 protected:
  // The path has to be set before Load, which reads the generator lists from that file. A test
  // that wants other generators sets the path and calls Load again.
  void SetUp() override {
    quillan::testing::ResetViews();
    shell::App().settings.IniPath = ini;
    // The answer is read when the popup is asked for, not here, so a test can set popupAnswer at
    // any time before it opens the list's popup.
    editor.layerPopup = [this] { return popupAnswer; };
    editor.Load();
  }
  // A runner set by a test may hold references to that test's local variables, which are gone by
  // now, so it must not stay installed for the next test.
  void TearDown() override {
    SetMaterialEditorRunner({});
    quillan::testing::ResetViews();
  }

  std::int32_t db() const { return project.db(); }

  template <class Record, class Access>
  Record get(Access access, std::int32_t index, std::int16_t cmd = command::Get) {
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
    // read the caller gets the record as it stands. The index is a parameter by value, so the
    // accessor is handed this copy and not the caller's own variable.
    Record r;
    EXPECT_EQ(access(cmd, db(), index, r), SceneStatus::Done) << RouteLastError();
    return r;
  }
  MaterialHeader header(std::int32_t m) { return get<MaterialHeader>(shell::AccessMaterialHeader, m); }
  LayerListRecord layers(std::int32_t m) { return get<LayerListRecord>(shell::AccessLayerList, header(m).LayerListIndex); }
  // Positions count from 1 as in the dialog, while LayerIndices counts from 0: position 3 reads
  // LayerIndices[2]. The header, the list and the layer are read afresh at each call, so the
  // result is what the database holds now and not what the editor has in memory.
  MaterialLayerRecord layer(std::int32_t m, int position) {
    return get<MaterialLayerRecord>(shell::AccessMaterialLayer, layers(m).LayerIndices[static_cast<std::size_t>(position - 1)]);
  }
  PigmentRecord pigment(std::int32_t m, int position = 1) {
    return get<PigmentRecord>(shell::AccessPigmentRecord, layer(m, position).PigmentIndex);
  }
  FinishRecord finish(std::int32_t m, int position = 1) {
    return get<FinishRecord>(shell::AccessFinishRecord, layer(m, position).FinishIndex);
  }
  // Transforms are read with a command of their own, so the default Get of the helper must be
  // replaced here.
  TextureTransformRecord pigmentTransform(std::int32_t m, int position = 1) {
    return get<TextureTransformRecord>(shell::AccessTextureTransform, pigment(m, position).TransformIndex, command::GetTransform);
  }
  std::int32_t count(std::int32_t type) {
    // The reply comes back in the same buffer: the number of records stands in the RecordIndex
    // field once the message has been handled.
    std::array<std::uint8_t, kHeaderSize> m{};
    SceneHeader{command::Count, db(), type}.encode(m.data());
    EXPECT_EQ(shell::SendSceneMessage(m.data(), m.size()), SceneStatus::Done);
    return SceneHeader::decode(m.data()).RecordIndex;
  }

  // A new material with `layerCount` layers, each added after the last,
  // saved; its header's index.
  std::int32_t makeMaterial(int layerCount = 1) {
    EXPECT_TRUE(editor.Open(db(), 0));
    for (int k = 0; k < layerCount; ++k) {
      // An insert goes in after the selected row, so the last row is selected first. With no
      // layers yet this selects row -1, and the insert makes the first layer.
      editor.SelectLayerRow(editor.layerCount() - 1);
      editor.mnuInsertLayer();
    }
    EXPECT_TRUE(editor.Command(0));
    return editor.material();
  }

  quillan::testing::TempFolder dir;
  // Members are built in the order they are declared, so the folder has to stand above the path
  // that is written into it.
  std::string ini = dir.write("QLN.INI", kIni);
  ProjectFile project{{}};
  RecordedMessages messages;
  MaterialEditor editor{shell::App()};
  int popupAnswer = 0;
};

TEST_F(MaterialEditorTest, ANewMaterialWithOneLayerAddsEachRecordOnceChildrenFirst) {
  // Cancel writes nothing.
  {
    // This recorder sits in a block of its own so that it is gone before the next one is made.
    RecordingRouter router;
    ASSERT_TRUE(editor.Open(db(), 0));
    editor.mnuInsertLayer();
    EXPECT_TRUE(editor.Command(4));
    EXPECT_TRUE(router.writes().empty());
    EXPECT_FALSE(editor.saved());
    EXPECT_EQ(shell::App().material.CurrentMaterial, 0);
  }
  RecordingRouter router;
  ASSERT_TRUE(editor.Open(db(), 0));
  EXPECT_EQ(editor.name(E::CategoryBox), "(undefined)");
  // The layer list's popup: Insert.
  popupAnswer = 1;
  editor.LayerListPopup();
  ASSERT_EQ(editor.layerCount(), 1);
  EXPECT_EQ(editor.page(), E::Information);
  ASSERT_TRUE(editor.Command(0));
  // A record that holds another's index has to be written after it: the pigment names its map and
  // its transform, the layer names its three parts, the list names the layers and the header names
  // the list. The first transform belongs to the pigment, the second to the anomaly.
  EXPECT_EQ(router.writes(), (std::vector<std::string>{"add map", "add transform", "add pigment", "add transform",
                                                       "add anomaly", "add finish", "add layer", "add list", "add header"}));
  EXPECT_TRUE(editor.saved());
  const std::int32_t m = editor.material();
  EXPECT_EQ(m, 1);
  EXPECT_EQ(shell::App().material.CurrentMaterial, m);
  EXPECT_TRUE(messages.requests.empty());

  // The tree as it is in the database: every index names its record.
  const MaterialHeader h = header(m);
  EXPECT_EQ(TrimBlanks(h.Name), "(undefined)|(undefined)|(undefined)");
  // Dates are days with a fraction. Day 40000.5 is noon on 6 July 2009, so day 45000 falls in
  // March 2023, and the check needs a computer clock later than that.
  EXPECT_GT(h.Created, 45000);
  EXPECT_EQ(h.Changed, h.Created);
  EXPECT_EQ(layers(m).LayerCount, 1);
  const PigmentRecord p = pigment(m);
  EXPECT_EQ(p.Generator, kPlain) << "a new pigment takes the list's first generator";
  EXPECT_EQ(p.GeneratorByte, kPlain);
  // The defaults as the pages show and store them: 0.5 is 128 / 255.
  EXPECT_DOUBLE_EQ(p.Red, 128 / 255.0);
  EXPECT_NE(p.ColourMapIndex, 0);
  const TextureTransformRecord t = pigmentTransform(m);
  // At scale 1 the diagonal is 468 while the inverse has 1, so the pair carries the texture's
  // basic size in the matrix alone. The scale test builds on this figure: twice 468 is 936.
  EXPECT_EQ(t.Matrix[0], 468);
  EXPECT_EQ(t.Matrix[9], 1);
  EXPECT_EQ(t.Inverse[0], 1);
  // The finish page rebuilds the low twelve bits: metallic and diffuse.
  EXPECT_EQ(finish(m).Flags, 0x41);
  for (std::int32_t type : {record_type::MaterialHeader, record_type::LayerList, record_type::ColourMap}) {
    EXPECT_EQ(count(type), 1) << type;
  }
  EXPECT_EQ(count(record_type::MaterialPart), 4) << "layer, pigment, anomaly, finish (transforms apart)";
}

// The header is first given an old date so that a kept Created and a new Changed can be told
// apart. The pigment, its map and its transform are put although only the finish was edited,
// whereas the anomaly is not written at all. No entry is an add, so the records keep their
// indexes.
TEST_F(MaterialEditorTest, AFinishEditRewritesThePigmentToo_CreatedStays) {
  const std::int32_t m = makeMaterial();
  MaterialHeader old = header(m);
  old.Created = old.Changed = 40000.5;
  std::int32_t index = m;
  ASSERT_EQ(shell::AccessMaterialHeader(command::Put, db(), index, old), SceneStatus::Done);

  RecordingRouter router;
  ASSERT_TRUE(editor.Open(db(), m));
  EXPECT_EQ(editor.CreatedText(), "2009-07-06 12:00:00");
  editor.OpenLayer(0);
  editor.Tab(7);
  ASSERT_EQ(editor.page(), E::FinishPage);
  editor.ApplyField(FieldKind::Integer, E::Ambient, "35");
  ASSERT_TRUE(editor.Command(3));
  EXPECT_EQ(router.writes(), (std::vector<std::string>{"put map", "put transform", "put pigment", "put finish",
                                                       "put layer", "put list", "put header"}));
  const MaterialHeader h = header(m);
  EXPECT_EQ(h.Created, 40000.5);
  EXPECT_GT(h.Changed, 45000);
  EXPECT_DOUBLE_EQ(finish(m).Ambient, 0.35);
  EXPECT_EQ(editor.material(), m);
}

TEST_F(MaterialEditorTest, ALayerIsReadOnceAndKeepsItsEditsWhileTheDialogRuns) {
  const std::int32_t m = makeMaterial(2);
  RecordingRouter router;
  ASSERT_TRUE(editor.Open(db(), m));
  editor.OpenLayer(0);
  editor.ApplyField(FieldKind::Integer, E::Red, "200");
  editor.Tab(0);
  editor.OpenLayer(1);
  EXPECT_EQ(editor.intValue(E::Red), 128);
  editor.Tab(0);
  editor.OpenLayer(0);
  EXPECT_EQ(editor.intValue(E::Red), 200) << "the unsaved edit";
  // The first layer is opened twice and the second once, yet there are two reads: coming back to a
  // layer uses what is in memory. A second read would have put the stored 128 back over the typed
  // 200.
  EXPECT_EQ(router.only({"get layer"}).size(), 2u);
  ASSERT_TRUE(editor.Command(1));
  EXPECT_DOUBLE_EQ(pigment(m, 1).Red, 200 / 255.0);
  EXPECT_DOUBLE_EQ(pigment(m, 2).Red, 128 / 255.0);
}

TEST_F(MaterialEditorTest, InsertAndDeleteRenumberTheLayers) {
  const std::int32_t m = makeMaterial(3);
  const LayerListRecord before = layers(m);
  ASSERT_EQ(before.LayerCount, 3);

  // A layer after the first row: the old layers 2 and 3 move to 3 and 4.
  ASSERT_TRUE(editor.Open(db(), m));
  editor.SelectLayerRow(0);
  editor.mnuInsertLayer();
  EXPECT_EQ(editor.layerCount(), 4);
  // Rows count from 0 and layers from 1, so row 1 and layer 2 are the same new layer.
  EXPECT_EQ(editor.selectedRow(), 1);
  EXPECT_EQ(editor.currentLayer(), 2);
  ASSERT_TRUE(editor.Command(0));
  const LayerListRecord inserted = layers(m);
  ASSERT_EQ(inserted.LayerCount, 4);
  EXPECT_EQ(inserted.LayerIndices[0], before.LayerIndices[0]);
  EXPECT_EQ(inserted.LayerIndices[2], before.LayerIndices[1]);
  EXPECT_EQ(inserted.LayerIndices[3], before.LayerIndices[2]);
  // The new layer gets its index when it is added, later than the three old ones, so the list is
  // no longer in rising order. Position in the list, not the index, decides the order of the
  // layers.
  EXPECT_GT(inserted.LayerIndices[1], before.LayerIndices[2]) << "added at the save";

  // Deleting the current layer: its edits never reach the database; the
  // others stay as they are.
  RecordingRouter router;
  ASSERT_TRUE(editor.Open(db(), m));
  // Row 1 is the layer inserted above. It is edited before it goes, so that a save which still
  // wrote its finish would show up in the log and in the stored value.
  editor.OpenLayer(1);
  editor.Tab(7);
  editor.ApplyField(FieldKind::Integer, E::Ambient, "90");
  editor.Tab(2);
  editor.SelectLayerRow(1);
  editor.mnuDeleteLayer();
  EXPECT_EQ(editor.layerCount(), 3);
  EXPECT_EQ(editor.currentLayer(), 0);
  EXPECT_EQ(editor.selectedRow(), 1) << "the row of the next layer";
  ASSERT_TRUE(editor.Command(0));
  // No layer, pigment or finish is put: the edited layer has left the list and the others were not
  // opened. Deleting a layer is only a matter of rewriting the list and the header.
  EXPECT_EQ(router.writes(), (std::vector<std::string>{"put list", "put header"}));
  const LayerListRecord deleted = layers(m);
  EXPECT_EQ(deleted.LayerCount, 3);
  EXPECT_EQ(std::vector<std::int32_t>(deleted.LayerIndices.begin(), deleted.LayerIndices.begin() + 3),
            (std::vector<std::int32_t>{before.LayerIndices[0], before.LayerIndices[1], before.LayerIndices[2]}));
  // The removed layer's records remain in the database and can be reached through the index
  // remembered from before. Its ambient is still the default 0.1 and not the typed 90 percent.
  EXPECT_DOUBLE_EQ(get<FinishRecord>(shell::AccessFinishRecord,
                                     get<MaterialLayerRecord>(shell::AccessMaterialLayer, inserted.LayerIndices[1]).FinishIndex)
                       .Ambient,
                   0.1);

  // What is refused changes nothing.
  ASSERT_TRUE(editor.Open(db(), m));
  editor.SelectLayerRow(-1);
  editor.mnuDeleteLayer();
  EXPECT_EQ(editor.layerCount(), 3) << "no row selected";
  // Three layers and six inserts would make nine; the last insert is refused.
  for (int k = 0; k < 6; ++k) editor.mnuInsertLayer();
  EXPECT_EQ(editor.layerCount(), 8) << "at most eight";
  // makeMaterial opens the same editor on a new material, so the eight unsaved layers are dropped
  // here and the database keeps three for the earlier material.
  ASSERT_TRUE(editor.Open(db(), makeMaterial(1)));
  editor.SelectLayerRow(0);
  editor.mnuDeleteLayer();
  EXPECT_EQ(editor.layerCount(), 1) << "one layer stays";
}

TEST_F(MaterialEditorTest, ScaleTwoIsAppliedOnceAndShowsOneOnReopening) {
  ASSERT_TRUE(editor.Open(db(), 0));
  editor.mnuInsertLayer();
  editor.OpenLayer(0);
  EXPECT_EQ(editor.RealText(E::PigmentScale), "1.0");
  editor.ApplyField(FieldKind::Real, E::PigmentScale, "2");
  ASSERT_TRUE(editor.Command(1));
  const std::int32_t m = editor.material();
  const TextureTransformRecord t = pigmentTransform(m);
  // Places 0, 4 and 8 are the diagonal of the 3 by 3 part. The matrix is multiplied, 468 * 2 =
  // 936, and the inverse divided, 1 / 2 = 0.5. Places 9 to 11 hold the scale terms, which go back
  // to 1 so that the next save does not double the size again.
  for (std::size_t k : {0u, 4u, 8u}) {
    EXPECT_EQ(t.Matrix[k], 936) << k;
    EXPECT_EQ(t.Inverse[k], 0.5) << k;
  }
  for (std::size_t k : {9u, 10u, 11u}) {
    EXPECT_EQ(t.Matrix[k], 1) << k;
    EXPECT_EQ(t.Inverse[k], 1) << k;
  }
  ASSERT_TRUE(editor.Open(db(), m));
  editor.OpenLayer(0);
  EXPECT_EQ(editor.realValue(E::PigmentScale), 1.0);
  EXPECT_EQ(editor.RealText(E::PigmentScale), "1.0");
  // A transform whose scale terms were never set (0) scales by 1.
  TextureTransformRecord unset = t;
  unset.Matrix[9] = unset.Matrix[10] = unset.Matrix[11] = 0;
  std::int32_t index = pigment(m).TransformIndex;
  ASSERT_EQ(shell::AccessTextureTransform(command::PutTransform, db(), index, unset), SceneStatus::Done);
  ASSERT_TRUE(editor.Open(db(), m));
  editor.OpenLayer(0);
  EXPECT_EQ(editor.realValue(E::PigmentScale), 1.0);
  // The edit makes the save write the pigment and its transform, so the zero terms really pass
  // through the scaling. Read as 1, they leave the doubled 936 alone.
  editor.ApplyField(FieldKind::Integer, E::Red, "10");
  ASSERT_TRUE(editor.Command(1));
  EXPECT_EQ(pigmentTransform(m).Matrix[0], 936) << "an edit elsewhere leaves the texture's size";
}

TEST(TransformScale, MatrixAndInverseStayAPair) {
  // A turn about z and its inverse, the transpose.
  const double c = std::cos(0.5), s = std::sin(0.5);
  TextureTransformRecord t;
  // The three scale terms differ, 2, 3 and 0.5, so a term applied to the wrong axis cannot go
  // unnoticed. The turn fills places off the diagonal, which a test with a plain diagonal would
  // leave at zero.
  t.Matrix = {c, -s, 0, s, c, 0, 0, 0, 1, 2, 3, 0.5};
  t.Inverse = {c, s, 0, -s, c, 0, 0, 0, 1, 1, 1, 1};
  for (int mode : {0, 1}) {
    TextureTransformRecord scaled = t;
    MaterialEditor::ApplyTransformScale(scaled, mode);
    for (int r = 0; r < 3; ++r) {
      for (int col = 0; col < 3; ++col) {
        double sum = 0;
        // Multiplies row r of the matrix by a column of the inverse. Scaling the matrix by columns
        // keeps the product at identity only if the rows of the inverse are divided by the same
        // terms.
        for (int k = 0; k < 3; ++k) sum += scaled.Matrix[static_cast<std::size_t>(3 * r + k)] * scaled.Inverse[static_cast<std::size_t>(3 * k + col)];
        EXPECT_NEAR(sum, r == col ? 1 : 0, 1e-12) << "mode " << mode << " at " << r << "," << col;
      }
    }
    // Mode 0 applies the first term to all axes, so -s becomes -2s; mode 1 gives each axis its
    // own, and column 1 takes 3.
    EXPECT_NEAR(scaled.Matrix[1], mode == 0 ? -2 * s : -3 * s, 1e-12) << "column 1 takes its own term";
    for (std::size_t k : {9u, 10u, 11u}) EXPECT_EQ(scaled.Matrix[k], 1);
  }
  // The size is held between 1e-7 and 1e7 and the sign is kept: -5e-8 becomes -1e-7. Zero counts
  // as positive, so the division for the inverse has a divisor other than zero.
  struct Case {
    double in, out;
  } clamps[] = {{2e7, 1e7}, {-2e7, -1e7}, {0, 1e-7}, {5e-8, 1e-7}, {-5e-8, -1e-7}, {0.25, 0.25}, {-3, -3}};
  for (const Case& k : clamps) EXPECT_EQ(MaterialEditor::ClampScaleMagnitude(k.in), k.out) << k.in;
}

TEST_F(MaterialEditorTest, FinishFlagsFollowTheBoxesAndKeepTheHighBits) {
  const std::int32_t m = makeMaterial();
  FinishRecord stored = finish(m);
  // 73 is 0x49, that is 0x40, 0x8 and 0x1. The 0x8 is in none of the expected results, which shows
  // that the low twelve bits are built anew from the boxes and not merged with the stored ones.
  // The 0x7000 lies above them and has to survive.
  stored.Flags = static_cast<std::int16_t>(0x7000 | 73);
  std::int32_t index = layer(m, 1).FinishIndex;
  ASSERT_EQ(shell::AccessFinishRecord(command::Put, db(), index, stored), SceneStatus::Done);
  struct Case {
    const char* what;
    std::vector<std::pair<int, bool>> boxes;
    std::vector<std::pair<int, const char*>> fields;
    int flags;  // the low twelve bits after the save
  };
  // Reflection and refraction each have two bits, one for exactly 100 percent and one for less:
  // 0x100 or 0x200, and 0x400 or 0x800. A ticked box with the value 0 sets no bit, and a cleared
  // box sets none whatever its field says.
  const Case cases[] = {
      {"reflection 100 %", {{E::ReflectionBox, true}}, {{E::Reflection, "100"}}, 0x1 | 0x40 | 0x100},
      {"reflection 40 %", {{E::ReflectionBox, true}}, {{E::Reflection, "40"}}, 0x1 | 0x40 | 0x200},
      {"reflection box off", {{E::ReflectionBox, false}}, {{E::Reflection, "40"}}, 0x1 | 0x40},
      {"specular ticked at 0", {{E::SpecularBox, true}}, {{E::Specular, "0"}}, 0x1 | 0x40},
      {"phong and partial refraction",
       {{E::PhongBox, true}, {E::RefractionBox, true}, {E::MetallicBox, false}},
       {{E::Phong, "60"}, {E::Refraction, "30"}},
       0x10 | 0x40 | 0x800},
      {"full refraction, diffuse off", {{E::RefractionBox, true}, {E::DiffuseBox, false}}, {{E::Refraction, "100"}}, 0x1 | 0x400},
  };
  for (const Case& c : cases) {
    // Puts the same finish back before each case, so the boxes and values of one case do not carry
    // over into the next.
    ASSERT_EQ(shell::AccessFinishRecord(command::Put, db(), index, stored), SceneStatus::Done);
    ASSERT_TRUE(editor.Open(db(), m));
    editor.OpenLayer(0);
    editor.Tab(7);
    for (auto [box, on] : c.boxes) editor.ClickFinishBox(box, on);
    for (auto [field, text] : c.fields) editor.ApplyField(FieldKind::Integer, field, text);
    ASSERT_TRUE(editor.Command(3)) << c.what;
    const FinishRecord f = finish(m);
    EXPECT_EQ(f.Flags & 0x0FFF, c.flags) << c.what;
    EXPECT_EQ(f.Flags & 0xF000, 0x7000) << c.what;
  }
  // The value stays whether or not its box is ticked.
  EXPECT_DOUBLE_EQ(finish(m).Refraction, 1.0);
  // A cleared box disables its fields.
  ASSERT_TRUE(editor.Open(db(), m));
  editor.OpenLayer(0);
  editor.Tab(7);
  editor.ClickFinishBox(E::RefractionBox, false);
  EXPECT_FALSE(editor.IntFieldEnabled(E::Refraction));
  EXPECT_FALSE(editor.RealFieldEnabled(E::Ior));
  EXPECT_TRUE(editor.IntFieldEnabled(E::Ambient));
}

TEST_F(MaterialEditorTest, GeneratorBitsChooseTheFramesShown) {
  using F = E::Frame;
  struct Case {
    std::int32_t number;
    std::vector<F> shown, hidden, disabled;
  };
  // The bits from 16 up choose the amount controls: 1 shows the pair, 2 the single amount, and 0
  // or 3 the placeholder. The rows without 0x200 have turbulence disabled, and those without 0x400
  // have the scale disabled. Shifts bind tighter than the bars, so 3 << 16 | 0x200 | 5 is 196608 +
  // 512 + 5 = 197125.
  const Case pigments[] = {
      {kPlain, {F::GeneralFrame, F::AmountPlaceholder, F::IterationsPlaceholder}, {F::CycleFrame, F::AmountsFrame},
       {F::TurbulenceFrame, F::PigmentScaleFrame}},
      // Low byte 1 with more bits is no plain colour.
      {1 | 0x200 | 1 << 16, {F::CycleFrame, F::AmountsFrame, F::IterationsPlaceholder},
       {F::GeneralFrame, F::SingleAmountFrame, F::AmountPlaceholder, F::IterationsFrame}, {F::PigmentScaleFrame}},
      {kMarble, {F::CycleFrame, F::SingleAmountFrame, F::IterationsFrame}, {F::AmountsFrame, F::IterationsPlaceholder}, {}},
      {kChecker, {F::CycleFrame, F::AmountPlaceholder}, {F::GeneralFrame}, {F::TurbulenceFrame}},
      {3 << 16 | 0x200 | 5, {F::AmountPlaceholder}, {F::AmountsFrame, F::SingleAmountFrame}, {F::PigmentScaleFrame}},
  };
  // Builds a list in which row i is entry i of the table. The blank before each number and the
  // word after it are there on purpose: reading a generator's number has to cope with both.
  const std::string iniFile = dir.write("ODD.INI", "[Pigment Generators]\n" + [&] {
    std::string lines;
    for (std::size_t i = 0; i < std::size(pigments); ++i) lines += "G" + std::to_string(i) + "= " + std::to_string(pigments[i].number) + " bits\n";
    return lines;
  }() + "[Anomaly Generators]\nNone=0\nBumps=257\nRipples=4355\n");
  shell::App().settings.IniPath = iniFile;
  editor.Load();
  ASSERT_EQ(editor.generators(E::PigmentCombo).size(), std::size(pigments));
  ASSERT_TRUE(editor.Open(db(), 0));
  editor.mnuInsertLayer();
  editor.OpenLayer(0);
  for (std::size_t row = 0; row < std::size(pigments); ++row) {
    const Case& c = pigments[row];
    EXPECT_EQ(editor.generators(E::PigmentCombo)[row].number, c.number);
    editor.ChooseGenerator(E::PigmentCombo, static_cast<int>(row));
    for (F f : c.shown) EXPECT_TRUE(editor.frame(f).visible) << c.number << " frame " << f;
    for (F f : c.hidden) EXPECT_FALSE(editor.frame(f).visible) << c.number << " frame " << f;
    for (F f : c.disabled) EXPECT_FALSE(editor.frame(f).enabled) << c.number << " frame " << f;
    // The record takes the low byte alone: for kMarble, 134660 or 0x20E04, that is 4. The higher
    // bits serve the dialog and are not stored.
    EXPECT_EQ(editor.slotOf(1)->pigment.GeneratorByte, c.number & 0xFF);
    EXPECT_EQ(editor.slotOf(1)->pigment.Generator, c.number & 0xFF);
  }
  // The first two differ in having a generator at all: 0 disables the scale and the magnitude. The
  // last two show that 257 keeps the frequency placeholder, while 4355, which has 0x1000 as well,
  // brings up the frequency frame.
  const Case anomalies[] = {
      {0, {F::FrequencyPlaceholder}, {F::FrequencyFrame}, {F::AnomalyScaleFrame}},
      {kBumps, {F::FrequencyPlaceholder}, {F::FrequencyFrame}, {}},
      {kRipples, {F::FrequencyFrame}, {F::FrequencyPlaceholder}, {}},
  };
  editor.Tab(5);
  for (std::size_t row = 0; row < std::size(anomalies); ++row) {
    const Case& c = anomalies[row];
    editor.ChooseGenerator(E::AnomalyCombo, static_cast<int>(row));
    for (F f : c.shown) EXPECT_TRUE(editor.frame(f).visible) << c.number << " frame " << f;
    for (F f : c.hidden) EXPECT_FALSE(editor.frame(f).visible) << c.number << " frame " << f;
    for (F f : c.disabled) EXPECT_FALSE(editor.frame(f).enabled) << c.number << " frame " << f;
    EXPECT_EQ(editor.RealFieldEnabled(E::Magnitude), (c.number & 0xFF) != 0) << c.number;
  }
  // The scale options choose their frame.
  editor.ChooseScaleMode(E::AnomalyCombo, 1);
  EXPECT_TRUE(editor.frame(F::AnomalyAxesFrame).visible);
  EXPECT_FALSE(editor.frame(F::AnomalyUniformFrame).visible);
}

TEST_F(MaterialEditorTest, AGeneratorTheListDoesNotHoldIsKept) {
  const std::int32_t m = makeMaterial();
  PigmentRecord p = pigment(m);
  p.Generator = 77;
  p.GeneratorByte = 77;
  std::int32_t index = layer(m, 1).PigmentIndex;
  ASSERT_EQ(shell::AccessPigmentRecord(command::Put, db(), index, p), SceneStatus::Done);
  ASSERT_TRUE(editor.Open(db(), m));
  editor.OpenLayer(0);
  // The list has four pigments in rows 0 to 3, so the unknown one is shown as row 4, one past the
  // end. Code that looks up a generator by the combo's row must allow for this row.
  EXPECT_EQ(editor.comboRow(E::PigmentCombo), static_cast<int>(editor.generators(E::PigmentCombo).size())) << "(unknown)";
  EXPECT_TRUE(editor.frame(E::CycleFrame).visible);
  editor.ApplyField(FieldKind::Integer, E::Red, "200");
  ASSERT_TRUE(editor.Command(1));
  EXPECT_EQ(pigment(m).Generator, 77);
  EXPECT_EQ(pigment(m).GeneratorByte, 77);
  EXPECT_DOUBLE_EQ(pigment(m).Red, 200 / 255.0);
  // Choosing a row of the list does replace it.
  ASSERT_TRUE(editor.Open(db(), m));
  editor.OpenLayer(0);
  editor.ChooseGenerator(E::PigmentCombo, 1);
  ASSERT_TRUE(editor.Command(1));
  EXPECT_EQ(pigment(m).Generator, kGradient & 0xFF);
}

TEST_F(MaterialEditorTest, TheColourBarMakesStopsAndSharpEdges) {
  ASSERT_TRUE(editor.Open(db(), 0));
  editor.mnuInsertLayer();
  editor.OpenLayer(0);
  editor.ChooseGenerator(E::PigmentCombo, 1);  // a colour map
  // The bar runs from 0 to 10000 and begins as one segment. Both of its ends are the ends of the
  // bar and cannot move, so the range fields and the segment control are disabled until there is
  // another stop.
  EXPECT_EQ(editor.IntText(E::RangeFrom), "0");
  EXPECT_EQ(editor.IntText(E::RangeTo), "10000");
  EXPECT_FALSE(editor.IntFieldEnabled(E::RangeFrom));
  EXPECT_FALSE(editor.IntFieldEnabled(E::RangeTo));
  EXPECT_FALSE(editor.segmentSpinEnabled());
  editor.BarDoubleClick(5000);
  EXPECT_EQ(editor.colourMap()->stopCount(), 3);
  EXPECT_EQ(editor.IntText(E::RangeFrom), "5000");
  EXPECT_EQ(editor.IntText(E::StartRed), "128");
  EXPECT_TRUE(editor.segmentSpinEnabled());
  // Segment 1 ends in red: a sharp edge at 5000.
  editor.BarClick(2000);
  EXPECT_EQ(editor.colourMap()->segment(), 1);
  // The low byte of the colour is red, so 0x0000FF is pure red. Swatch 2 is the end of the current
  // segment; the start of the next segment keeps its 128, and that difference is what makes the
  // edge sharp.
  editor.SetSwatchColour(2, 0x0000FF);
  EXPECT_EQ(editor.IntText(E::EndRed), "255");
  // "Range To" cannot pass the last stop.
  editor.ApplyField(FieldKind::Integer, E::RangeTo, "10000");
  EXPECT_EQ(editor.IntText(E::RangeTo), "9999");
  // Moves the boundary back from 9999, so that the edge is saved at 5000 / 10000 = 0.5.
  editor.ApplyField(FieldKind::Integer, E::RangeTo, "5000");
  ASSERT_TRUE(editor.Command(1));
  const ColourMapRecord map =
      get<ColourMapRecord>(shell::AccessColourMap, pigment(editor.material()).ColourMapIndex);
  // The three stops on the bar become four records, since a stop with different colours on its two
  // sides is stored twice at one position: first the colour that ends segment 1, then the one that
  // starts segment 2.
  ASSERT_EQ(map.StopCount, 4);
  EXPECT_EQ(map.Stops[1], (ColourStop{0.5, 1, 0, 0, 0}));
  EXPECT_EQ(map.Stops[2].Position, 0.5);
  EXPECT_DOUBLE_EQ(map.Stops[2].Red, 128 / 255.0);
  // Reopened, the bar holds the same stops.
  ASSERT_TRUE(editor.Open(db(), editor.material()));
  editor.OpenLayer(0);
  EXPECT_EQ(editor.colourMap()->Build(), map);
}

TEST_F(MaterialEditorTest, FieldRules) {
  ASSERT_TRUE(editor.Open(db(), 0));
  editor.mnuInsertLayer();
  editor.OpenLayer(0);
  struct Typed {
    FieldKind kind;
    int field;
    const char* text;
    const char* shown;
  };
  // Text outside a field's range is refused and the old value stays: 300 leaves 128 and 12 leaves
  // 6. The limits belong to each field, as 0.05 is taken for the pigment's scale but not for the
  // anomaly's. The rows run in order on one layer, and the spins below start from the 0.5 and 350
  // left here.
  const Typed typed[] = {
      {FieldKind::Integer, E::Red, "300", "128"},       {FieldKind::Integer, E::Red, "255", "255"},
      {FieldKind::Real, E::PigmentScale, "0.05", "0.05"}, {FieldKind::Real, E::AnomalyScale, "0.05", "1.0"},
      {FieldKind::Real, E::AnomalyScale, "0.5", "0.5"},   {FieldKind::Integer, E::Iterations, "12", "6"},
      {FieldKind::Real, E::Ior, "1.333", "1.333"},        {FieldKind::Integer, E::Phase, "350", "350"},
  };
  for (const Typed& t : typed) {
    editor.ApplyField(t.kind, t.field, t.text);
    EXPECT_EQ(t.kind == FieldKind::Integer ? editor.IntText(t.field) : editor.RealText(t.field), t.shown) << t.text;
  }
  struct Spun {
    FieldKind kind;
    int field;
    bool up;
    const char* shown;
  };
  // Spinning stops at a limit where typing is refused: 365 becomes 359. The second step down of
  // the anomaly's scale shows that 0.01 is the floor and that the value does not go on to zero.
  const Spun spun[] = {
      {FieldKind::Integer, E::Phase, true, "359"},          // 350 + 15 passes the maximum
      {FieldKind::Real, E::AnomalyScale, false, "0.01"},    // below what can be typed
      {FieldKind::Real, E::AnomalyScale, false, "0.01"},
      {FieldKind::Integer, E::Filter, true, "5"},
  };
  for (const Spun& s : spun) {
    editor.Spin(s.kind, s.field, s.up);
    EXPECT_EQ(s.kind == FieldKind::Integer ? editor.IntText(s.field) : editor.RealText(s.field), s.shown) << s.field;
  }
  editor.ApplyField(FieldKind::Integer, E::Phase, "20");
  editor.Spin(FieldKind::Integer, E::Phase, false);
  EXPECT_EQ(editor.IntText(E::Phase), "0");
  // Enter does nothing in an integer field; Ctrl+Enter (a line feed) applies.
  EXPECT_EQ(editor.FieldKey(FieldKind::Integer, E::Green, kCarriageReturn, "77"), KeyAction::Drop);
  EXPECT_EQ(editor.IntText(E::Green), "128");
  EXPECT_EQ(editor.FieldKey(FieldKind::Integer, E::Green, kLineFeed, "77"), KeyAction::Apply);
  EXPECT_EQ(editor.IntText(E::Green), "77");
  // An exponent cannot be typed into a real field; the letter is dropped as it is pressed.
  EXPECT_EQ(editor.FieldKey(FieldKind::Real, E::Ior, 'e', "1"), KeyAction::Drop);
}

TEST_F(MaterialEditorTest, OkWithoutLayersKeepsTheDialogAndWhatWasTyped) {
  RecordingRouter router;
  ASSERT_TRUE(editor.Open(db(), 0));
  editor.SetName(E::CategoryBox, "Metals");
  // The refusal comes before any record is sent, so there is nothing to undo, and the typed
  // category is still there for the next attempt.
  EXPECT_FALSE(editor.Command(0));
  EXPECT_EQ(editor.name(E::CategoryBox), "Metals");
  EXPECT_TRUE(router.writes().empty());
  ASSERT_EQ(messages.requests.size(), 1u);
  EXPECT_NE(messages.requests[0].text.find("no layers"), std::string::npos);
}

TEST_F(MaterialEditorTest, AFailedWriteStopsTheSaveBeforeAnyHeaderNamesIt) {
  RecordingRouter router;
  ASSERT_TRUE(editor.Open(db(), 0));
  editor.SetName(E::DescriptionBox, "Ruby");
  editor.mnuInsertLayer();
  // By the time the finish is reached the map, both transforms, the pigment and the anomaly have
  // been added. The layer, the list and the header come later, so nothing yet refers to the
  // records already written.
  router.failOn = "add finish";
  EXPECT_FALSE(editor.Command(0)) << "the dialog stays open";
  ASSERT_EQ(messages.requests.size(), 1u);
  EXPECT_NE(messages.requests[0].text.find("the finish of layer 1 could not be written"), std::string::npos)
      << messages.requests[0].text;
  EXPECT_NE(messages.requests[0].text.find("The disk is full."), std::string::npos);
  EXPECT_EQ(router.only({"add layer", "add list", "add header"}), std::vector<std::string>{});
  EXPECT_EQ(count(record_type::MaterialHeader), 0);
  EXPECT_FALSE(editor.saved());

  // OK again saves the whole material.
  ASSERT_TRUE(editor.Command(0));
  const std::int32_t m = editor.material();
  ASSERT_EQ(count(record_type::MaterialHeader), 1);
  EXPECT_EQ(TrimBlanks(header(m).Name), "(undefined)|(undefined)|Ruby");
  EXPECT_DOUBLE_EQ(finish(m).Diffuse, 0.6);
  EXPECT_EQ(shell::App().material.CurrentMaterial, m);
}

TEST_F(MaterialEditorTest, AnUnreadableMaterialDoesNotOpen) {
  // The project is empty, so no material has the index 5. Open returns false and reports the index
  // once.
  EXPECT_FALSE(editor.Open(db(), 5));
  ASSERT_EQ(messages.requests.size(), 1u);
  EXPECT_NE(messages.requests[0].text.find("Material 5 cannot be read"), std::string::npos);
}

TEST_F(MaterialEditorTest, TheEntryRunsUnderTheBusyGuard) {
  int runs = 0;
  std::int16_t busyInside = 0;
  // The runner stands in for the dialog's loop and notes the busy flag while the editor is up. It
  // cancels, so ShowMaterial returns false here too; the count of runs is what tells a cancelled
  // dialog from one that was refused.
  SetMaterialEditorRunner([&](MaterialEditor& e) {
    ++runs;
    busyInside = EditorBusy();
    e.Command(4);
  });
  TakeEditorBusy();
  EXPECT_FALSE(shell::ShowMaterial(db(), 0)) << "another set-up dialog runs";
  // The busy mark taken by hand has to be released by hand, or the next call would be refused as
  // well.
  ReleaseEditorBusy();
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(shell::ShowMaterial(db(), 0));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(busyInside, -1);
  // ShowMaterial takes the guard for itself and gives it back even when the dialog is cancelled;
  // left at -1 it would block every later set-up dialog.
  EXPECT_EQ(EditorBusy(), 0);
}

}  // namespace
