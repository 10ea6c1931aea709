// The ray tracer's entry for the render message (769), which the router
// hands over: one phase per call.
//   phase 1  reads the project file named in the message (opened and closed
//            again at once), builds the scene and starts every core on the
//            rows; an old render still running is dropped;
//   phase 2  waits for the next row, top first, draws it on the device
//            context when Hdc is not 0 (a device context of the platform
//            layer), and returns -2 with the last row (so exactly
//            ImageHeight calls), a value of 0 or more before it;
//   phase 3  stops, writes TempImagePath as a 24-bit BMP of the rows
//            finished so far (the rest black) and frees everything; 0 when
//            the file was written.
// Every failure returns -1 at once, with the reason in RouteLastError();
// phase 3 frees everything whatever happened before.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" std::int32_t RayRouter_(std::uint8_t* message, std::size_t length, const char* path);
