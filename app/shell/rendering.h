// Rendering: one image of the active viewer's project, shown row by row in
// the rendering window; the batch queue with its progress window and
// cancel dialog; the image viewer; and the render message's three phases,
// which the material preview uses too. The logic is here, over the shared
// state; the windows (render_windows.h) only show it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "quillan/platform/gdi.h"
#include "state.h"

namespace quillan::shell {

// The file the ray tracer writes its image to: TEMPREN.DAT in the work
// folder.
std::string TempImagePath(const AppState& state);

// A free name for an image in format f (1..4): RenderFolder, the render
// name, the format's extension; "2", "3", ... before the extension while a
// file or a queued job has the name. exists answers for files (tests give
// their own).
std::string MakeOutputName(const AppState& state, int formatIndex,
                           const std::function<bool(const std::string&)>& exists = {});

// The upper-case file title of a path.
std::string GetName(const std::string& fullName);
// The rendering window's caption after n of height rows: NAME, a dash and
// the percentage ("###" shows 0 as nothing) until it reaches 100.
std::string RenderCaption(const std::string& name, int n, int height);
// The progress text of job `number` of `total`.
std::string BatchCaption(const std::string& name, int number, int total);
// n of height rows as a whole percentage, halves to even.
int RowPercent(int n, int height);

// One render message. Phase 3 also takes the image the ray tracer wrote
// into outputPath, in the format of its extension, when saveImage is set
// and no file is there yet (an existing file is never replaced). The
// ray tracer's result: phase 2 gives -2 with the last row, -1 on failure.
std::int32_t RenderPhase(const AppState& state, const std::string& projectPath, const std::string& outputPath,
                         std::int32_t settingsIndex, std::int32_t phase, platform::gdi::Hdc dc, bool saveImage = true);

enum class RenderOutcome { Completed, Cancelled, Failed };

// Renders the project into outputPath in the rendering window: phase 1,
// phase 2 until the image is complete (or Rendering is cleared, or the ray
// tracer fails), phase 3. Only a complete image is saved.
RenderOutcome RunRender(AppState& state, const std::string& projectPath, const std::string& outputPath,
                        std::int32_t settingsIndex, int formatIndex);

// Render Image for the viewer in slot viewer (1..4): the rendering options
// and the render name, then the image at once or a job queued.
void RenderImageFor(AppState& state, int viewer);
// Renders the queue, the most recently queued job first, until it is empty
// or the user stops it.
void RunBatch(AppState& state);
void ViewImage(AppState& state);

// The render-name dialog's keys: what a typed character does when it goes
// in at position (0 = the start of the name).
enum class NameKey { Accept, Refuse, Ok, Ignore };
NameKey RenderNameKey(char32_t key, int position);
// A name the dialog accepts: not empty, no refused character, no digit first.
bool ValidRenderName(const std::string& name);

// ---- What the windows do (render_windows.cpp) ----------------------------------
// frmRendering: caption, inner area of width x height, shown; its picture's
// device context.
platform::gdi::Hdc BeginRenderingWindow(const std::string& caption, int width, int height);
void SetRenderingCaption(const std::string& caption);
// Rows first .. last of the picture are new.
void RenderingRowsChanged(int first, int last);
// FinalPic shows the finished image file.
void ShowFinalPicture(const std::string& path);
// frmProgress.
void ShowProgress(bool metered, const std::string& caption);
void UpdateProgress(const std::string& caption, int percent);
void UnloadProgress();
// frmRender shows an image file.
void ShowRendering(const std::string& path);
// Tool button 6 (Start Batch Render) shows while jobs are queued.
void ShowBatchButton(bool shown);

}  // namespace quillan::shell
