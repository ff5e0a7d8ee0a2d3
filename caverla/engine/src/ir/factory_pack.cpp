#include "caverla/engine/src/ir/pack.h"

#include <cstdint>
#include <optional>

// The image that tools/impulses builds and the build links in.
extern "C" const std::uint8_t caverla_impulse_pack[];
extern "C" const std::uint64_t caverla_impulse_pack_size;

namespace caverla::ir {

const IrPack* factory_pack() {
  // A function-local static opens the pack exactly once, safely under
  // concurrent first calls; a failure leaves it missing for the process.
  // Never destroyed: a plug-in's worker may still read it during the exit handlers.
  static const IrPack* pack = []() -> const IrPack* {
    auto opened = IrPack::open({caverla_impulse_pack, static_cast<std::size_t>(caverla_impulse_pack_size)});
    if (auto* p = std::get_if<IrPack>(&opened)) return new IrPack(std::move(*p));
    return nullptr;
  }();
  return pack;
}

}  // namespace caverla::ir
