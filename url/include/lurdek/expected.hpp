/*
 * Expected holds either a T or an error E in one variant, built from a plain value or from an
 * Unexpected made by unexpected(); callers test has_value or bool before reading either side. The
 * void form stores only an error and a flag, and Status names it with a text error. Reading the
 * wrong side is caught only by assert.
 */
#pragma once
// A value or an error, as a value: every layer reports expected failures this way, never by exception.

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace lurdek {

template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return {std::forward<E>(error)};
}

template <class T, class E = std::string>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  template <class G>
  Expected(Unexpected<G> failure) : data_(std::in_place_index<1>, E(std::move(failure.error))) {}

  bool has_value() const { return data_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    assert(has_value());
    return std::get<0>(data_);
  }
  const T& value() const& {
    assert(has_value());
    return std::get<0>(data_);
  }
  T&& value() && {
    assert(has_value());
    // Moves the value out of an rvalue Expected, so std::move(result).value() avoids a copy.
    return std::get<0>(std::move(data_));
  }
  const E& error() const {
    assert(!has_value());
    return std::get<1>(data_);
  }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, E> data_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  template <class G>
  Expected(Unexpected<G> failure) : error_(E(std::move(failure.error))), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  const E& error() const {
    assert(failed_);
    return error_;
  }

 private:
  E error_{};
  bool failed_ = false;
};

// Success or an error text.
using Status = Expected<void, std::string>;

}  // namespace lurdek
