#pragma once
// The windowed program beside the front binary, and the step from the one to the other.

#include <filesystem>

namespace lurdek::app::front {

// Where the windowed program lies for a front binary at `front`: the build's relative place.
std::filesystem::path windowed_program_for(const std::filesystem::path& front);

// Replaces this process with the windowed program, with the same arguments and a note of the front's
// path; returns the exit status of a failed start after reporting it on standard error.
int start_windowed_program(char** argv);

}  // namespace lurdek::app::front
