// Image files as the rendering windows need them: loaded by their content,
// saved in the format of their path's extension.
#pragma once

#include <QImage>

#include <string>

namespace quillan::shell {

// The image of the file, or a null image with the reason in error.
QImage LoadImageFile(const std::string& path, std::string& error);
// Saves the image of source (whatever its name) at target in the format of
// target's extension; an existing file at target is never replaced. False
// with the reason in error.
bool SaveImageAs(const std::string& source, const std::string& target, std::string& error);

}  // namespace quillan::shell
