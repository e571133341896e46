#pragma once
// The comparison parser behind a plain interface, so that only ada_side.cpp sees its header.

#include <cstddef>
#include <memory>
#include <vector>

#include "bench_inputs.hpp"

namespace lurdek::url::bench {

class AdaSide {
 public:
  explicit AdaSide(const std::vector<BenchInput>& inputs);  // parses the bases once
  ~AdaSide();
  // Parses every input once; the number that parsed.
  std::size_t parse_all() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lurdek::url::bench
