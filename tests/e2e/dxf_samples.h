// The sample wireframes shipped in data/dxf: a table with four chairs, a
// house, and solids on a floor, built with the geometry libraries and
// written by the kit's DXF writer.
#pragma once

#include <string>
#include <vector>

namespace quillan::samples {

// The file names, in the order they are written.
std::vector<std::string> SampleNames();
// Writes every sample into folder; false (with the reason) on the first
// that fails.
bool WriteSamples(const std::string& folder, std::string& error);

// A test's stage, no sample: a floor with a post at each corner, so that the
// middle of its box, where a new project's one light sits, floats above
// the floor's top.
bool WriteLitStage(const std::string& path, std::string& error);

}  // namespace quillan::samples
