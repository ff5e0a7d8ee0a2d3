// One layer kind's engine on its way to a layer: built for one rate off the
// audio thread and handed over whole (`Layer::install_kind`). Light to
// include: the engines' types are only declared here.
//
//   KindUnit unit(LayerKind::Echo, 48000.0f);   // allocates
//   KindUnit back = layer.install_kind(std::move(unit));
#pragma once

#include <memory>

#include "caverla/engine/src/preset/records.h"

namespace caverla::reverb {
class ReverbEngine;
}
namespace caverla::t246 {
class T246Kind;
}
namespace caverla::l480 {
class L480Engine;
}
namespace caverla::l224 {
class L224Engine;
}
namespace caverla::rev7 {
class Rev7Engine;
}
namespace caverla::p80 {
class P80Engine;
}
namespace caverla::mv4 {
class Mv4Engine;
}
namespace tonewright::fx {
struct MultitapEcho;
}

namespace caverla::layer {

using caverla::LayerKind;
inline constexpr int kKindCount = 9;

// A set of kinds, a bit per kind.
constexpr unsigned kind_bit(LayerKind kind) { return 1u << static_cast<unsigned>(kind); }
inline constexpr unsigned kAllKinds = (1u << kKindCount) - 1;

// The engines of the kinds a layer can hold besides the IR player; a kind
// not held has none.
struct KindEngines {
  KindEngines();
  ~KindEngines();
  KindEngines(KindEngines&&) noexcept;
  KindEngines& operator=(KindEngines&&) noexcept;

  std::unique_ptr<reverb::ReverbEngine> reverb;
  std::unique_ptr<tonewright::fx::MultitapEcho> echo;
  std::unique_ptr<t246::T246Kind> t246;
  std::unique_ptr<l480::L480Engine> l480;
  std::unique_ptr<l224::L224Engine> l224;
  std::unique_ptr<rev7::Rev7Engine> rev7;
  std::unique_ptr<p80::P80Engine> p80;
  std::unique_ptr<mv4::Mv4Engine> mv4;
};

// One kind's engine, built for one rate. Moving it allocates nothing; an
// empty one holds no engine (a moved-from one, or one of the IR kind, whose
// player every layer has).
class KindUnit {
 public:
  KindUnit() = default;
  // Builds the kind's engine.
  KindUnit(LayerKind kind, float rate);
  LayerKind kind() const { return kind_; }
  float rate() const { return rate_; }
  bool empty() const;

 private:
  friend class Layer;
  LayerKind kind_ = LayerKind::Reverb;
  float rate_ = 0.0f;
  KindEngines engines_;
};

}  // namespace caverla::layer
