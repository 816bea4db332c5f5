// Helpers shared by the unit tests: in-memory input, captured output and standard error.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "morph/neuron.h"

namespace arborix::testing {

// Reads `text` as a complete input file named `name` (header detection, reader, soma).
// Returns read_neuron's result; what it printed on stderr lands in *errors when given.
int load(Neuron& neuron, std::string_view text, std::string* errors = nullptr,
         std::string_view name = "cell");

// Like load, from a stream whose next read after `text` fails with EIO.
int load_then_fail(Neuron& neuron, std::string_view text, std::string* errors = nullptr,
                   std::string_view name = "cell");

// Runs fn with standard error captured and returns what it wrote.
std::string capture_stderr(const std::function<void()>& fn);

// Runs fn with standard output captured and returns what it wrote.
std::string capture_stdout(const std::function<void()>& fn);

// Runs fn with a memory stream and returns everything written to it.
std::string capture_stream(const std::function<void(std::FILE*)>& fn);

// The file's whole content; empty when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace arborix::testing
