// The viewport module (libwireview.so, loaded by the router): four viewer
// slots, the regeneration of a slot's wireframe picture into its two work
// files, and the one selection list of object ids that rectangle picks
// extend or reduce.
//
// Messages, in place (little-endian; the reply length is the result):
//   1025 set up     slot i32 @4, ViewportRecord @16..283 -> completed record, 284
//   1026 release    slot @4                               -> 16
//   1027 regenerate scene header with the slot in Kind @16, camera data @28 -> 16;
//                   -1 when the picture cannot be made (a slot not set up, work
//                   files that cannot be written): status FileError @24, the
//                   reason in RouteLastError, the viewer empty
//   1028 clear      -> 16                 1029 count   -> count @4, 16
//   1030 list       capacity in bytes @4  -> 4n @4, n ids @16.., 16 + 4n
//   1031 add / 1032 remove rectangle: slot @4, X1 Y1 X2 Y2 i16 @8..15 -> hits @4, 16
//   anything else   -> 16
// A slot outside 1..4, or a record with a screen side of 0 or above 32767, an
// object count below 0 or above 2^24, or table offsets beyond 32 bits, is
// refused: the reply is 16 and the message is left as it was (1031 and 1032
// answer 0 hits).
//
// Work files are written with mode 0644 (less the umask) and rewritten
// completely by every 1027. The module closes only the files it opened: the
// LsHandle it is given belongs to the caller.
#pragma once

#include <cstdint>

extern "C" {
// The router checks the message's length for its command before the call
// (1030: it caps the capacity at the room from byte 16).
std::int32_t WFRAMERouter_(std::uint8_t* message);
// With a 268-byte record: completes it in place and keeps it for the slot.
// With none: releases the slot. 0 when done; -1 for a refused record or a
// failure of the module, with the reason in RouteLastError.
std::int32_t TermInit_Viewport_(std::int32_t slot, std::uint8_t* record);
// Regenerates the slot from 168 bytes of camera record data. 0 when done;
// -1 when the picture cannot be made, as for 1027.
std::int32_t regen_scene_(std::int32_t slot, const std::uint8_t* camera);
}
