#pragma once
// The shared states a backend keeps for the program, one value per type.

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace lurdek::shell::common {

using StateMap = std::unordered_map<std::type_index, std::shared_ptr<void>>;

// The value registered for the type; asking for an unregistered type is a programming error that
// ends the process with "state of this type is not managed".
void* managed_state(const StateMap& states, std::type_index type);

}  // namespace lurdek::shell::common
