// quillan-render-samples PROGRAM_FOLDER OUT_FOLDER [CODE ...]
//
// Renders each material of the program folder's MATERIAL.LIB (or the ones
// named) on the preview scene, the way the library browser previews it:
// mattest.bak copied over mattest.dat, the material copied in and put on
// every object, the render message sent phase by phase through the router.
// Each image goes to OUT_FOLDER/<code>.png; contact-sheet.png shows them all
// with their codes and descriptions.
#include <stdlib.h>

#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/scene_message.h"
#include "quillan/setup_records.h"

namespace fs = std::filesystem;
using namespace quillan;

namespace {

// An empty failure means the material was rendered. A failed one keeps a null image, which the
// contact sheet shows as a dark red box.
struct Sample {
  std::string code, category, description;
  QImage image;
  std::string failure;
};

std::string fileSafe(const std::string& code) {
  std::string out;
  // A code such as "AB/1 " becomes "AB_1". The cast is needed because isalnum is undefined for
  // negative char values.
  for (char c : setup::TrimBlanks(code)) out.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_');
  return out.empty() ? "unnamed" : out;
}

// One render through the router, as the program's RenderPhase sends it.
bool render(const fs::path& project, const fs::path& temp, std::string& failure) {
  // One message serves all phases; only Phase changes, and it is encoded anew into the same buffer
  // each time.
  RenderMessage m;
  m.ProjectPath = project.string();
  m.TempImagePath = temp.string();
  std::vector<std::uint8_t> buffer(RenderMessage::kSize);
  const auto send = [&](std::int32_t phase) {
    m.Phase = phase;
    std::string error;
    // A message that cannot be encoded, for example because of a path that is too long, counts as
    // -1 and so ends the loop below like a failed render.
    if (!m.encode(buffer.data(), error)) {
      failure = error;
      return -1;
    }
    const std::int32_t result = route::route_message(buffer.data(), buffer.size(), nullptr);
    // Only the first error is kept, so a later failure in the closing phase does not hide the
    // cause.
    if (result == -1 && failure.empty()) failure = RouteLastError();
    return result;
  };
  // Phase 1 starts the render and phase 2 is repeated until it answers -2 for finished or -1 for
  // failed.
  std::int32_t result = send(1);
  while (result != -1 && result != -2) result = send(2);
  // The closing phase stands first in the condition so that it is sent after a failure too; with
  // the operands swapped it would be skipped.
  const bool finished = send(3) == 0 && result == -2;
  return finished && failure.empty();
}

QImage contactSheet(const std::vector<Sample>& samples) {
  const int columns = 8, cellW = 176, cellH = 160, thumbW = 160, thumbH = 120;
  // Rounds up, so 9 samples need (9 + 7) / 8 = 2 rows.
  const int rows = (static_cast<int>(samples.size()) + columns - 1) / columns;
  QImage sheet(columns * cellW + 8, rows * cellH + 8, QImage::Format_RGB32);
  sheet.fill(QColor(40, 40, 44));
  QPainter p(&sheet);
  QFont font("DejaVu Sans");
  // Sized in pixels to fit the 14 pixel text rows whatever the screen resolution.
  font.setPixelSize(11);
  p.setFont(font);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Sample 9 falls in column 1 of row 1, at x 184 and y 168. Cells are 16 pixels wider than the
    // thumbnails, which leaves the gap between them.
    const int x = 8 + static_cast<int>(i % columns) * cellW, y = 8 + static_cast<int>(i / columns) * cellH;
    const Sample& s = samples[i];
    if (!s.image.isNull()) {
      p.drawImage(QRect(x, y, thumbW, thumbH), s.image);
    } else {
      p.fillRect(QRect(x, y, thumbW, thumbH), QColor(120, 0, 0));
    }
    p.setPen(QColor(235, 235, 235));
    p.drawText(QRect(x, y + thumbH + 2, thumbW, 14), Qt::AlignLeft, QString::fromStdString(s.code));
    p.setPen(QColor(170, 170, 175));
    const QString text = QString::fromStdString(s.description);
    p.drawText(QRect(x, y + thumbH + 16, thumbW, 14), Qt::AlignLeft,
               p.fontMetrics().elidedText(text, Qt::ElideRight, thumbW));
  }
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quillan-render-samples PROGRAM_FOLDER OUT_FOLDER [CODE ...]\n");
    return 2;
  }
  const fs::path program = argv[1], out = argv[2];
  // Empty when no codes are given, which selects every material. The argument check above
  // guarantees that argv + 3 is not past the end.
  const std::set<std::string> wanted(argv + 3, argv + argc);
  std::error_code ec;
  fs::create_directories(out, ec);

  // Scene messages carry paths of at most 95 bytes: work in a short folder.
  std::string work = (fs::temp_directory_path() / "quillan-samples-XXXXXX").string();
  // mkdtemp writes the unique name over the X characters in place, so the string has to be
  // modifiable and end in them.
  if (mkdtemp(work.data()) == nullptr) {
    std::fprintf(stderr, "quillan-render-samples: no temporary folder\n");
    return 1;
  }
  // Set before the application object is built, since Qt picks its platform then. A value already
  // in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", work.c_str());
  QGuiApplication app(argc, argv);
  const fs::path dir = work, library = dir / "MATERIAL.LIB", pristine = dir / "mattest.bak";
  const fs::path scene = dir / "mattest.dat", temp = dir / "TEMPREN.DAT";
  int status = 0;
  // Everything works on copies, so the program folder is only read.
  if (!fs::copy_file(program / "MATERIAL.LIB", library, ec) || !fs::copy_file(program / "mattest.bak", pristine, ec)) {
    std::fprintf(stderr, "quillan-render-samples: %s has no MATERIAL.LIB or mattest.bak\n", program.c_str());
    fs::remove_all(dir, ec);
    return 1;
  }

  std::vector<Sample> samples;
  std::int32_t lib = 0;
  std::vector<std::pair<std::int32_t, MaterialHeader>> headers;
  if (shell::OpenDatabase(library.string(), lib) != SceneStatus::Done ||
      shell::ForEachRecord<MaterialHeader>(lib, [&headers](std::int32_t i, const MaterialHeader& h) {
        // The record number is kept with the header because CopyMaterial asks for it.
        headers.emplace_back(i, h);
      }) != SceneStatus::Done) {
    std::fprintf(stderr, "quillan-render-samples: %s\n", RouteLastError());
    status = 1;
  }
  const auto start = std::chrono::steady_clock::now();
  for (const auto& [i, header] : headers) {
    const auto parts = setup::SplitMaterialNameBrowser(header.Name);
    Sample s{setup::TrimBlanks(header.Code), parts.Category, parts.Description, {}, {}};
    // Compared after trimming, so codes are named on the command line without their padding.
    if (!wanted.empty() && !wanted.count(s.code)) continue;
    // The browser's preview: a fresh test scene wearing the material.
    std::int32_t target = 0, copied = 0;
    // Each material starts from the untouched scene again, so nothing of the previous one is left
    // in it.
    fs::copy_file(pristine, scene, fs::copy_options::overwrite_existing, ec);
    // The steps stop at the first failure. The scene is closed before rendering because the render
    // message names it by path and does not use this handle.
    if (ec || shell::OpenDatabase(scene.string(), target) != SceneStatus::Done ||
        shell::CopyMaterial(lib, target, i, copied) != SceneStatus::Done ||
        shell::TagAllObjects(target, copied) != SceneStatus::Done ||
        shell::CloseDatabase(scene.string(), target) != SceneStatus::Done) {
      // A failed copy has its own message; the router's last error would belong to something else.
      s.failure = ec ? ec.message() : RouteLastError();
    } else if (render(scene, temp, s.failure) && s.image.load(QString::fromStdString(temp.string()))) {
      // The image was loaded from a file whose ending names no picture format, so Qt recognises it
      // by its content.
      s.image.save(QString::fromStdString((out / (fileSafe(s.code) + ".png")).string()));
    } else if (s.failure.empty()) {
      s.failure = "TEMPREN.DAT cannot be read";
    }
    if (!s.failure.empty()) {
      std::fprintf(stderr, "%s: %s\n", s.code.c_str(), s.failure.c_str());
      // A failed material does not stop the run: it still goes onto the sheet, and the exit status
      // becomes 1.
      status = 1;
    }
    samples.push_back(std::move(s));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Zero means the library was never opened. It is closed before its folder is removed.
  if (lib != 0) shell::CloseDatabase(library.string(), lib);
  fs::remove_all(dir, ec);

  // Without samples there would be no rows to draw, so no sheet is written.
  if (!samples.empty()) contactSheet(samples).save(QString::fromStdString((out / "contact-sheet.png").string()));
  std::printf("%zu materials rendered into %s in %.1f s\n", samples.size(), out.c_str(), seconds);
  return status;
}
