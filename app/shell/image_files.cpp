// Image files for the rendering windows: loaded by content, saved by the target's extension.
#include "image_files.h"

#include "quillan/platform/imaging.h"

namespace quillan::shell {

QImage LoadImageFile(const std::string& path, std::string& error) {
  platform::imaging::Loaded loaded = platform::imaging::loadImage(path);
  if (!loaded.status) {
    error = loaded.status.message;
    return {};
  }
  return loaded.image;
}

bool SaveImageAs(const std::string& source, const std::string& target, std::string& error) {
  platform::imaging::SaveOptions options;
  options.replaceExisting = false;
  const platform::imaging::Status saved = platform::imaging::convertImage(source, target, options);
  if (!saved) error = saved.message;
  return saved.ok();
}

}  // namespace quillan::shell
