#pragma once

// A small tmpfs mounted for a test (a full or a read-only file system).

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/mount.h>

namespace korvane::test::kills {

namespace fs = std::filesystem;

// A tmpfs of `bytes` at a folder of its own; mounting needs the right to
// (root, in CI). Unmounted when destroyed.
class small_file_system {
  public:
    small_file_system(const fs::path& at, std::size_t bytes) : at_(at) {
        fs::create_directories(at_);
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_not_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    small_file_system(const small_file_system&) = delete;
    small_file_system& operator=(const small_file_system&) = delete;
    ~small_file_system() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }

    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }
    // Remounts it with other options ("ro", "size=...").
    bool remount(const std::string& options) {
        return ::mount("tmpfs", at_.c_str(), "tmpfs",
                       MS_REMOUNT | (options == "ro" ? MS_RDONLY : 0),
                       options == "ro" ? nullptr : options.c_str()) == 0;
    }

  private:
    fs::path at_;
    bool mounted_ = false;
    std::string why_not_;
};

}  // namespace korvane::test::kills
