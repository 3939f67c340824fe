// Errors that a command answers to the page: plain user-readable text, no codes.
#pragma once

#include <stdexcept>
#include <string>
#include <variant>

namespace kivo {

// Thrown by a command (or its argument reading); the dispatcher answers it as the error text.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The error side of a command's result.
struct Failure {
  std::string text;
};

template <class T>
using Result = std::variant<T, Failure>;

// "<message> (os error <code>)" from the C library's message for an errno value.
std::string system_error_text(int code);

}  // namespace kivo
