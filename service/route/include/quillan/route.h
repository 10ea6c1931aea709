// The router: the program's one entry to the scene service. Database
// messages go to the db library; the import, the render and the viewport
// messages go to modules loaded from the program folder.
//
// Results: database messages 0 when done, -1 when not (status in the reply's
// Spare field); 513 the module's result (-1 and Database 0 on failure); 769
// the phase result (-1 on failure); 1025-1032 the module's reply length (-1
// when the module is missing). Any failure leaves its text in RouteLastError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
// For callers outside the program that have only the message: the length of
// the buffer is taken from what the message claims (see claimed_length), so
// a buffer shorter than its claim is read and written beyond its end. Every
// caller inside the program uses route_message with the buffer's real length.
std::int32_t RouteThis(std::uint8_t* message, const char* path);
// The text of the last failure on this thread.
const char* RouteLastError();
// What the last import on this thread that succeeded left out of the
// project ("" for nothing), for the user.
const char* RouteLastWarning();
}

namespace quillan::route {

// The same with the buffer's length: a buffer too short for its command is
// refused, and no reply is written beyond it.
std::int32_t route_message(std::uint8_t* message, std::size_t length, const char* path) noexcept;

// The bytes a message needs: 28 + DataLength for records, 60 for names, 220
// for transforms, 300 for the import, 308 for the render, the viewport
// message's own size; 28 for anything else.
std::size_t claimed_length(const std::uint8_t* message) noexcept;

// Modules loaded from the program folder and their entries. The import and
// the ray tracer take the buffer's length; wireview's entry takes the
// message only (the router checks the length first).
using ServiceEntry = std::int32_t (*)(std::uint8_t* message, std::size_t length, const char* path);
using ViewportEntry = std::int32_t (*)(std::uint8_t* message);
inline constexpr const char* kImportModule = "libDXF.so";
inline constexpr const char* kImportEntry = "DXFRouter_";
inline constexpr const char* kRenderModule = "libray.so";
inline constexpr const char* kRenderEntry = "RayRouter_";
inline constexpr const char* kViewportModule = "libwireview.so";
inline constexpr const char* kViewportEntry = "WFRAMERouter_";

// The folder modules are loaded from: the router library's own folder (the
// program folder) unless set. Tests point it elsewhere; "" restores it.
void set_module_folder(const std::string& folder);
std::string module_folder();

}  // namespace quillan::route
