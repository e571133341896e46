// Built only when ../shared/bench/ada is there, and only into the benchmark.

#include "ada_side.hpp"

#include <optional>
#include <string>

#include "ada.h"

namespace lurdek::url::bench {

// Holds each input's text and its pre-parsed base at the same index, so parse_all pairs them by
// position.
struct AdaSide::Impl {
  std::vector<std::string> texts;
  std::vector<std::optional<ada::url_aggregator>> bases;
};

AdaSide::AdaSide(const std::vector<BenchInput>& inputs) : impl_(std::make_unique<Impl>()) {
  for (const auto& input : inputs) {
    impl_->texts.push_back(input.text);
    std::optional<ada::url_aggregator> base;
    if (input.base) {
      // A base that fails to parse stays an empty optional, so its input is still parsed, only
      // without a base.
      if (auto parsed = ada::parse<ada::url_aggregator>(*input.base)) base = std::move(*parsed);
    }
    impl_->bases.push_back(std::move(base));
  }
}

AdaSide::~AdaSide() = default;

std::size_t AdaSide::parse_all() const {
  std::size_t parsed = 0;
  for (std::size_t i = 0; i < impl_->texts.size(); ++i) {
    const auto& base = impl_->bases[i];
    auto url = ada::parse<ada::url_aggregator>(impl_->texts[i], base ? &*base : nullptr);
    parsed += url.has_value() ? 1 : 0;
  }
  return parsed;
}

}  // namespace lurdek::url::bench
