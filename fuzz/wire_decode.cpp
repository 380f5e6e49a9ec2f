// The msgpack wire decoder: any bytes either decode to a value or are refused with EWireError.
// What decodes is written again and reads back to the same bytes, and the measurer that frames
// a stream agrees with the decoder on where the value ends.
#include "platform/VariantWire.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using namespace qm;

// Limits small enough that short inputs reach every limit check.
WireLimits SmallLimits() {
  WireLimits limits;
  limits.MaxFrameBytes = 4096;
  limits.MaxDepth = 6;
  limits.MaxArrayLength = 64;
  limits.MaxTextBytes = 512;
  limits.MaxValues = 256;
  return limits;
}

void Check(std::string_view bytes, const WireLimits& limits) {
  std::optional<std::size_t> measured;
  bool measureRefused = false;
  try {
    measured = MeasureMsgpack(bytes, limits);
  } catch (const EWireError&) {
    measureRefused = true;
  }
  try {
    const Variant value = DecodeVariant(bytes, limits);
    const std::string once = EncodeVariant(value);
    if (EncodeVariant(DecodeVariant(once)) != once) std::abort();
    // A stream reader that measured this frame as anything else would hang or split it.
    if (measureRefused || measured != bytes.size()) std::abort();
  } catch (const EWireError&) {
  }
  try {
    if (const auto decoded = TryDecodeVariant(bytes, limits))
      if (decoded->Used == 0 || decoded->Used > bytes.size()) std::abort();
  } catch (const EWireError&) {
  }
  for (std::size_t i = 0; i < 3; ++i) {
    try {
      if (const auto element = MsgpackArrayElement(bytes, i, limits))
        if (element->data() < bytes.data() ||
            element->data() + element->size() > bytes.data() + bytes.size())
          std::abort();
    } catch (const EWireError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes, WireLimits{});
  Check(bytes, SmallLimits());
  return 0;
}
