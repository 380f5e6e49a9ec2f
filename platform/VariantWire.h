// Wire encoding of a Variant in msgpack: how values travel to and from the application server
// and how a job package is kept as bytes. Any msgpack library can read and write it.
//
//   Variant                         msgpack
//   Null                            nil
//   Empty                           ext 1 with no payload (c7 00 01)
//   Integer                         int, in its shortest form
//   Double                          float64, always (an integral double stays a float64)
//   Boolean                         true / false
//   Date                            ext 2: the day count as an 8-byte IEEE double, big-endian
//   wide text                       str, UTF-8 (an unpaired surrogate becomes U+FFFD)
//   narrow text                     bin, the code-page bytes unchanged
//   array, one dimension from 0     array of the cells
//   any other array                 ext 3 whose payload is the msgpack of
//                                   [[low bounds], [high bounds], [cells in row-major order]]
//                                   with one or two bounds (rows, then columns)
//   Dispatch                        never crosses the wire: encoding one raises EWireError
//
// Decoding also takes what other writers produce for the same values: an int that fits 32 bits
// becomes Integer, a wider one becomes Double (there is no 64-bit kind, so it keeps its
// magnitude rather than wrapping), float32 becomes Double, any ext form (fixext or ext 8/16/32)
// is read by its type. Maps, other ext types, text that is not UTF-8, anything beyond the
// limits and bytes after the value are refused with EWireError.
#pragma once

#include "platform/Errors.h"
#include "platform/Variant.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// Bytes that are not a Variant in the wire encoding, or a value that cannot be encoded.
QM_DECLARE_EXCEPTION(EWireError, Exception);

// What a decoder accepts from a peer; anything beyond raises instead of allocating.
struct WireLimits {
  std::size_t MaxFrameBytes = std::size_t{16} << 20;  // one encoded value
  int MaxDepth = 64;                                  // arrays within arrays, at most 1000
  std::size_t MaxArrayLength = std::size_t{1} << 20;  // cells of one array
  std::size_t MaxTextBytes = std::size_t{16} << 20;   // one str, bin or ext payload
  std::size_t MaxValues = std::size_t{1} << 22;       // values in the whole frame
};

// The msgpack bytes of a value; raises EWireError for a Dispatch anywhere inside it.
std::string EncodeVariant(const Variant& value);
// Appends the msgpack bytes of a value, for callers that frame several values themselves.
void AppendVariant(std::string& out, const Variant& value);

// The vector instructions the encoder converts texts with: the widest the processor offers,
// held to at most those the environment variable QMX_WIRE_SIMD names (baseline, avx2 or
// avx512) when it is set.
enum class WireSimd { Baseline, Avx2, Avx512 };
WireSimd EncoderSimd();

// Decodes exactly one value that fills `bytes`; raises EWireError otherwise.
Variant DecodeVariant(std::string_view bytes, const WireLimits& limits = {});

// Length of the first msgpack value at the start of `bytes`, without decoding it: empty while
// more bytes are needed, EWireError when the bytes can never become a value within the limits
// (a reserved byte, a length beyond a limit, too deep). Maps are measured like arrays; ext
// payloads are not looked into. Meant for reading values from a stream as they arrive.
std::optional<std::size_t> MeasureMsgpack(std::string_view bytes, const WireLimits& limits = {});

// The bytes of element `index` of the plain msgpack array that starts `bytes` (a list, not an
// ext 3 array), without decoding it: empty when `bytes` does not start with such an array or
// the array has no such element; EWireError when an element before it is malformed.
std::optional<std::string_view> MsgpackArrayElement(std::string_view bytes, std::size_t index,
                                                    const WireLimits& limits = {});

// A value decoded from the start of a buffer and the number of bytes it took.
struct DecodedVariant {
  Variant Value;
  std::size_t Used = 0;
};
// Decodes the first value of a stream buffer: empty while it is incomplete, EWireError when it
// is malformed. Bytes after the value are left for the next call.
std::optional<DecodedVariant> TryDecodeVariant(std::string_view bytes,
                                               const WireLimits& limits = {});

}  // namespace qm
