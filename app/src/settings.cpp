#include "settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <system_error>

#include "lurdek/shell/common/paths.hpp"

namespace lurdek::app {
namespace {

Status save_failure() { return unexpected(std::string(settings_save_error)); }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded (a late write error shows up here).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Makes the rename itself durable; a failure here leaves a correct file and is not an error.
void sync_folder(const std::filesystem::path& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t minimum = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xE0) == 0xC0) {
      length = 2, code_point = byte & 0x1F, minimum = 0x80;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3, code_point = byte & 0x0F, minimum = 0x800;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4, code_point = byte & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// Accepts one object whose "stavrik" member, when present, is a string or null and occurs once.
class StoredReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  const std::optional<std::string>& address() const { return address_; }

  bool null() override { return value(std::nullopt, true); }
  bool boolean(bool) override { return value(std::nullopt, false); }
  bool number_integer(number_integer_t) override { return value(std::nullopt, false); }
  bool number_unsigned(number_unsigned_t) override { return value(std::nullopt, false); }
  bool number_float(number_float_t, const string_t&) override { return value(std::nullopt, false); }
  bool string(string_t& text) override { return value(text, true); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return depth_ > 0 && open(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (depth_ != 1 || name != "stavrik") return true;
    if (seen_) return false;
    seen_ = true;
    expecting_address_ = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // A scalar: at the top level never allowed; as the "stavrik" value only a string or null.
  bool value(const std::optional<std::string>& text, bool allowed_for_address) {
    if (depth_ == 0) return false;
    if (!expecting_address_) return true;
    expecting_address_ = false;
    if (!allowed_for_address) return false;
    address_ = text;
    return true;
  }
  bool open() {
    if (expecting_address_) return false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool seen_ = false;
  bool expecting_address_ = false;
  std::optional<std::string> address_;
};

}  // namespace

std::optional<std::filesystem::path> settings_path(shell::AppHandle& app) {
  auto folder = app.app_config_dir();
  if (!folder) return std::nullopt;
  return *folder / settings_file_name;
}

std::optional<std::string> settings_text(const std::optional<std::string>& stavrik) {
  std::string value = "null";
  if (stavrik) {
    try {
      // Escapes only quotation mark, backslash and U+0000 to U+001F; refuses text that is not UTF-8.
      value = nlohmann::json(*stavrik).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
      return std::nullopt;
    }
  }
  return "{\n  \"stavrik\": " + value + "\n}";
}

Status save_settings_at(const std::filesystem::path& file, const std::optional<std::string>& stavrik) {
  const auto text = settings_text(stavrik);
  if (!text) return save_failure();
  const std::filesystem::path folder = file.parent_path();
  if (!shell::common::create_private_folders(folder)) return save_failure();

  std::filesystem::path temp = file;
  temp.replace_filename(settings_temp_file_name);
  {
    FileDescriptor out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.get() < 0) return save_failure();
    // On disk before the rename, so a crash leaves the old or the new record, never a torn one.
    if (!write_all(out.get(), *text) || ::fsync(out.get()) != 0 || !out.close()) return save_failure();
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) return save_failure();
  sync_folder(folder);
  return {};
}

Status save_settings(shell::AppHandle& app, std::optional<std::string> stavrik) {
  const auto file = settings_path(app);
  if (!file) return save_failure();
  return save_settings_at(*file, stavrik);
}

std::optional<std::string> read_stored_address(std::string_view content) {
  if (!is_valid_utf8(content)) return std::nullopt;
  // The JSON reader skips a byte order mark and stops at a NUL byte; neither may pass here.
  if (content.starts_with("\xEF\xBB\xBF") || content.find('\0') != std::string_view::npos)
    return std::nullopt;
  StoredReader reader;
  try {
    if (!nlohmann::json::sax_parse(content, &reader, nlohmann::json::input_format_t::json, true, false)) {
      return std::nullopt;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return reader.address();
}

std::optional<std::string> load_settings_at(const std::filesystem::path& file) {
  // Without blocking: a FIFO or a device in the file's place must not hold the reader.
  FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (in.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string content;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    // The record is one address; anything longer is no record of ours.
    if (content.size() > settings_read_limit) return std::nullopt;
  }
  return read_stored_address(content);
}

std::optional<std::string> load_settings(shell::AppHandle& app) {
  const auto file = settings_path(app);
  if (!file) return std::nullopt;
  return load_settings_at(*file);
}

}  // namespace lurdek::app
