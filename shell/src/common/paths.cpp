/*
 * Finds the program's folders and files from XDG base-directory variables with home-folder
 * fallbacks, and creates folders and writes files through POSIX calls. Lookups return Expected
 * paths, carrying an error text when no home folder is found. runtime_dir goes through
 * private_folder, which accepts a folder only if it is a real directory owned by the effective
 * user, made mode 0700. write_file_atomically writes a temporary file beside the target and
 * renames it over, so readers see either the old or the new contents.
 */
#include "lurdek/shell/common/paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace lurdek::shell::common {
namespace fs = std::filesystem;

namespace {

// The XDG rules ignore relative values, as they do empty ones.
std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value also fails the '/' test.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

std::string system_error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

Expected<fs::path> base_or_home(const char* variable, const char* below_home) {
  // With XDG_CONFIG_HOME unset and HOME=/home/u, xdg_config_home gives /home/u/.config; a home
  // lookup error is passed on.
  if (auto dir = absolute_env(variable)) return *dir;
  auto home = home_dir();
  if (!home) return home;
  return *home / below_home;
}

// Makes `dir` (one level) with mode 0700, or accepts it when it already is a private folder of ours.
Status private_folder(const fs::path& dir) {
  // EEXIST is accepted here; the lstat below decides whether the existing entry may be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return unexpected("cannot create " + dir.string() + ": " + system_error_text(errno));
  }
  struct stat info {};
  // lstat does not follow links, so a symbolic link at dir is not a directory and is refused.
  if (::lstat(dir.c_str(), &info) != 0) {
    return unexpected("cannot inspect " + dir.string() + ": " + system_error_text(errno));
  }
  // In a shared folder such as /tmp another user could have placed it first, or a link in its place.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return unexpected(dir.string() + " is not a folder of this user");
  }
  // chmod runs only when the mode bits differ from 0700.
  if ((info.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    return unexpected("cannot make " + dir.string() + " private: " + system_error_text(errno));
  }
  return {};
}

}  // namespace

Expected<fs::path> program_binary() {
  // An absolute front_binary_variable wins over the process's own executable.
  if (auto front = absolute_env(front_binary_variable)) return *front;
  std::error_code ec;
  fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return unexpected("cannot find the program's own file: " + ec.message());
  return executable;
}

Expected<fs::path> home_dir() {
  if (auto home = absolute_env("HOME")) return *home;
  // sysconf may return -1; the buffer then starts at 16384 bytes and doubles on ERANGE up to 1
  // MiB.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  int rc = 0;
  while ((rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (rc != 0) return unexpected("cannot read the user database: " + system_error_text(rc));
  // getpwuid_r returns 0 with found null when the user has no entry.
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return unexpected(std::string("the user has no home folder"));
  }
  return fs::path(found->pw_dir);
}

Expected<fs::path> xdg_config_home() { return base_or_home("XDG_CONFIG_HOME", ".config"); }
Expected<fs::path> xdg_state_home() { return base_or_home("XDG_STATE_HOME", ".local/state"); }

Expected<fs::path> app_config_dir(std::string_view bundle_identifier) {
  auto base = xdg_config_home();
  if (!base) return base;
  return *base / bundle_identifier;
}

Expected<fs::path> app_log_dir(std::string_view bundle_identifier) {
  auto base = xdg_state_home();
  if (!base) return base;
  return *base / bundle_identifier;
}

Expected<fs::path> fallback_download_dir() {
  auto home = home_dir();
  if (!home) return home;
  return *home / "Downloads";
}

Expected<fs::path> runtime_dir(std::string_view bundle_identifier) {
  fs::path dir;
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) {
    dir = *runtime / bundle_identifier;
  } else {
    // Without XDG_RUNTIME_DIR the folder is /tmp/<bundle identifier>-<euid>, which private_folder
    // refuses if another user made it.
    dir = fs::path("/tmp") / (std::string(bundle_identifier) + "-" + std::to_string(::geteuid()));
  }
  if (auto status = private_folder(dir); !status) return unexpected(status.error());
  return dir;
}

Status create_private_folders(const fs::path& dir) {
  fs::path prefix;
  // For /a/b the prefixes are /, /a and /a/b; missing ones are made with mode 0700, existing ones
  // are left as they are.
  for (const fs::path& part : dir) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return unexpected("cannot create " + prefix.string() + ": " + system_error_text(errno));
    }
  }
  struct stat info {};
  // stat follows links, so unlike private_folder a link to a directory is accepted here.
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return unexpected("cannot create " + dir.string() + ": not a folder");
  }
  return {};
}

Status write_file_atomically(const fs::path& target, std::string_view contents) {
  const fs::path folder = target.parent_path();
  if (!folder.empty()) {
    if (auto created = create_private_folders(folder); !created) return created;
  }
  // The hidden temporary sits in the target's folder so rename stays on one filesystem; mkstemp
  // replaces XXXXXX and creates the file with mode 0600.
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return unexpected("cannot write " + target.string() + ": " + system_error_text(errno));
  const fs::path temp(pattern);
  auto fail = [&](int error) -> Status {
    ::close(fd);
    ::unlink(temp.c_str());
    return unexpected("cannot write " + target.string() + ": " + system_error_text(error));
  };
  std::size_t written = 0;
  // write may write only part of the buffer or be interrupted; the loop continues from where it
  // stopped.
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  // fchmod makes the file readable as 0644 instead of mkstemp's 0600, and fsync puts the data on
  // disk before the name points to it.
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) return fail(errno);
  // fail is not used here because it would close fd a second time.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return unexpected("cannot write " + target.string() + ": " + system_error_text(error));
  }
  // rename replaces the target in one step; on failure the temporary is removed and the target is
  // unchanged.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return unexpected("cannot write " + target.string() + ": " + system_error_text(error));
  }
  return {};
}

}  // namespace lurdek::shell::common
