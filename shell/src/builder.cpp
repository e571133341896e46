#include <cstdio>
#include <cstdlib>

#include "lurdek/shell/app.hpp"

namespace lurdek::shell {

void Builder::register_state(std::type_index type, std::shared_ptr<void> value) {
  if (!spec_.states.emplace(type, std::move(value)).second) {
    // Two values of one type would make state<T>() ambiguous: a programming error, caught at start.
    std::fputs("state of this type is already managed\n", stderr);
    std::abort();
  }
}

}  // namespace lurdek::shell
