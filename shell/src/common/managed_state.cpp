#include "lurdek/shell/common/managed_state.hpp"

#include <cstdio>
#include <cstdlib>

namespace lurdek::shell::common {

void* managed_state(const StateMap& states, std::type_index type) {
  auto it = states.find(type);
  if (it == states.end() || !it->second) {
    // The program registers every state before the build; a missing one is a programming error.
    std::fputs("state of this type is not managed\n", stderr);
    std::abort();
  }
  return it->second.get();
}

}  // namespace lurdek::shell::common
