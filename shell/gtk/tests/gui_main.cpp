// The GUI tests' entry: GoogleTest, or one of the later starts that a test makes of this same binary.
#include <gtest/gtest.h>

#include <cstring>

#include "gui_roles.hpp"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strncmp(argv[1], "--role=", 7) == 0) {
    return lurdek::shell::gtk::testing::run_role(argv[1] + 7, argc - 2, argv + 2);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
