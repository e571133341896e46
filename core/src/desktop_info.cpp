/*
 * Reads the desktop information record with a SAX handler instead of building a document.
 * nlohmann's sax_parse drives DesktopInfoReader, whose state machine accepts one top-level object.
 * Each known member may appear at most once with its one allowed value type, and unknown members
 * may hold values of any shape up to a nesting bound. Any event that does not fit returns false
 * and stops the parse. read_desktop_info then requires four members and checks every value with
 * follows_rules.
 */
#include "lurdek/core/desktop_info.hpp"

#include <array>
#include <bitset>
#include <nlohmann/json.hpp>

#include "lurdek/core/address.hpp"
#include "lurdek/core/navigation.hpp"
#include "lurdek/core/text.hpp"
#include "lurdek/url/url.hpp"

namespace lurdek::core {
namespace {

using json = nlohmann::json;

// The order must match kFieldNames, because field_named casts the array index to Field. None
// follows the seven real fields.
enum class Field {
  Product,
  BrandName,
  StavrikPath,
  LogoPath,
  IdentityOrigins,
  Demo,
  MinimumAppVersion,
  None
};

constexpr std::array<std::string_view, 7> kFieldNames = {
    "product", "brand_name", "stavrik_path", "logo_path", "identity_origins", "demo", "minimum_app_version",
};

constexpr std::size_t kMaxBrandNameBytes = 160;
// Deeper values inside unknown members are refused; no Stavrik sends them, and this bounds the work.
constexpr std::size_t kMaxSkippedDepth = 512;

Field field_named(std::string_view name) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    if (kFieldNames[i] == name) return static_cast<Field>(i);
  }
  return Field::None;
}

// Follows the SAX events of one JSON text and fills the record; any event out of shape stops the parse.
class DesktopInfoReader final : public json::json_sax_t {
 public:
  DesktopInfo& record() { return record_; }
  bool has_required_fields() const {
    return seen(Field::Product) && seen(Field::BrandName) && seen(Field::StavrikPath) &&
           seen(Field::MinimumAppVersion);
  }

  // null is accepted only as the value of logo_path, which leaves logo_path unset but marks it
  // seen.
  bool null() override {
    if (skipped_scalar()) return true;
    if (state_ == State::FieldValue && field_ == Field::LogoPath) return field_done();
    return false;
  }
  bool boolean(bool value) override {
    if (skipped_scalar()) return true;
    if (state_ == State::FieldValue && field_ == Field::Demo) {
      record_.demo = value;
      return field_done();
    }
    return false;
  }
  // No known member is numeric, so numbers are accepted only inside skipped values.
  bool number_integer(number_integer_t) override { return skipped_scalar(); }
  bool number_unsigned(number_unsigned_t) override { return skipped_scalar(); }
  bool number_float(number_float_t, const string_t&) override { return skipped_scalar(); }
  bool binary(binary_t&) override { return false; }

  bool string(string_t& value) override {
    if (skipped_scalar()) return true;
    // Inside identity_origins each string is appended. A number, boolean, null, object or nested
    // array there is refused.
    if (state_ == State::Origins) {
      record_.identity_origins.push_back(std::move(value));
      return true;
    }
    if (state_ != State::FieldValue) return false;
    switch (field_) {
      case Field::Product:
        record_.product = std::move(value);
        break;
      case Field::BrandName:
        record_.brand_name = std::move(value);
        break;
      case Field::StavrikPath:
        record_.stavrik_path = std::move(value);
        break;
      case Field::LogoPath:
        record_.logo_path = std::move(value);
        break;
      case Field::MinimumAppVersion:
        record_.minimum_app_version = std::move(value);
        break;
      default:
        return false;
    }
    return field_done();
  }

  // The first object becomes the member list; any later object is allowed only inside a skipped
  // value.
  bool start_object(std::size_t) override {
    if (state_ == State::Top) {
      state_ = State::Members;
      return true;
    }
    return enter_skipped();
  }
  bool key(string_t& name) override {
    if (state_ == State::Skipping) return true;  // keys inside a skipped value
    if (state_ != State::Members) return false;
    field_ = field_named(name);
    // An unknown key starts skipping at depth 0. The next scalar, or the end of the value's
    // outermost container, returns to Members.
    if (field_ == Field::None) {
      state_ = State::Skipping;
      skipped_depth_ = 0;
      return true;
    }
    // A repeated known key, such as two "product" members, refuses the whole record.
    if (seen(field_)) return false;
    seen_.set(static_cast<std::size_t>(field_));
    state_ = State::FieldValue;
    return true;
  }
  bool end_object() override {
    // Closing the member list ends the record; a strict parse refuses anything after it.
    if (state_ == State::Members) {
      state_ = State::Done;
      return true;
    }
    return leave_skipped();
  }

  bool start_array(std::size_t) override {
    if (state_ == State::FieldValue && field_ == Field::IdentityOrigins) {
      state_ = State::Origins;
      return true;
    }
    return enter_skipped();
  }
  bool end_array() override {
    if (state_ == State::Origins) return field_done();
    return leave_skipped();
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class State { Top, Members, FieldValue, Origins, Skipping, Done };

  bool seen(Field field) const { return seen_.test(static_cast<std::size_t>(field)); }

  bool field_done() {
    state_ = State::Members;
    return true;
  }
  // A scalar is accepted only as (part of) the value of an unknown member.
  bool skipped_scalar() {
    // Depth 0 means the scalar is the whole unknown value, as in "extra": 5. Deeper, it sits
    // inside a container and skipping continues.
    if (state_ != State::Skipping) return false;
    if (skipped_depth_ == 0) state_ = State::Members;
    return true;
  }
  bool enter_skipped() {
    // For "x": {"a": [1]} the depth goes 1, 2, stays 2 for the 1, then drops to 1 and 0, back in
    // Members. Nesting past kMaxSkippedDepth stops the parse.
    if (state_ != State::Skipping || skipped_depth_ >= kMaxSkippedDepth) return false;
    ++skipped_depth_;
    return true;
  }
  bool leave_skipped() {
    if (state_ != State::Skipping || skipped_depth_ == 0) return false;
    if (--skipped_depth_ == 0) state_ = State::Members;
    return true;
  }

  DesktopInfo record_;
  State state_ = State::Top;
  Field field_ = Field::None;
  // Bit i is set once the member kFieldNames[i] has been read; it drives both the duplicate check
  // and the required-field check.
  std::bitset<kFieldNames.size()> seen_;
  std::size_t skipped_depth_ = 0;
};

bool is_exact_https_origin(const std::string& entry) {
  const std::optional<url::Url> parsed = url::parse(entry);
  if (!parsed) return false;
  const std::optional<std::string> origin = https_origin(*parsed);
  return origin && *origin == entry;
}

bool follows_rules(const DesktopInfo& info) {
  if (info.product != "lurdek-ai") return false;
  // The name must hold more than white space, and its limit of 160 bytes counts the untrimmed
  // text.
  if (trim(info.brand_name).empty() || info.brand_name.size() > kMaxBrandNameBytes) return false;
  if (!is_safe_path(info.stavrik_path)) return false;
  if (info.logo_path && !is_safe_path(*info.logo_path)) return false;
  for (const std::string& entry : info.identity_origins) {
    if (!is_exact_https_origin(entry)) return false;
  }
  return true;
}

}  // namespace

std::optional<DesktopInfo> read_desktop_info(std::string_view body) {
  // The reader skips a byte-order mark and takes a NUL byte for the end of input; JSON allows neither
  // outside a string, and inside one a raw NUL is refused anyway.
  if (body.empty() || body.starts_with("\xEF\xBB\xBF") || body.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  try {
    DesktopInfoReader reader;
    const bool parsed =
        json::sax_parse(body.data(), body.data() + body.size(), &reader, json::input_format_t::json,
                        /*strict=*/true, /*ignore_comments=*/false);
    // The record is returned only when the SAX parse succeeded, all four required members were
    // seen, and every value follows the rules.
    if (!parsed || !reader.has_required_fields() || !follows_rules(reader.record())) return std::nullopt;
    return std::move(reader.record());
  } catch (...) {
    // Only allocation failures can get here; a record that cannot be read is no record.
    return std::nullopt;
  }
}

}  // namespace lurdek::core
