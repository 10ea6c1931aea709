// The redraw library (libREDRAW.so): draws one object of a viewer from the
// viewer's screen-line file (layout in viewport_record.h).
//
// RedrawOne(dc, record, index): dc is a device context of the platform layer
// (platform/gdi.h) with the pen and the viewport origin the caller chose;
// record is the caller's 268-byte ViewportRecord in message form, of which
// only LsHandle is used: a POSIX descriptor of the screen-line file open for
// reading (see viewport_record.h), -1 for none. index is 1-based: the
// index-th object walked at the last regeneration.
//
// Every call reads the file afresh at absolute offsets (pread): it neither
// uses nor moves the file position and keeps nothing between calls, since a
// regeneration rewrites the file and descriptors are reused. Each line
// record is drawn with moveTo/lineTo, so, as for every line of the platform
// layer, the end pixel is left out. Nothing is drawn for an index outside
// 1..ObjectCount or an object that drew no line: the result is 0 then, as
// when the object was drawn. -1 for no file, a file that cannot be read,
// or a damaged one (whatever of the object was whole is drawn), with the
// reason in RedrawLastError. The record is not changed.
#pragma once

#include <cstdint>

extern "C" {
std::int32_t RedrawOne(std::int32_t dc, const std::uint8_t* record, std::int32_t index);
// Why the last RedrawOne of this thread failed.
const char* RedrawLastError();
}
