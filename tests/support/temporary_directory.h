#pragma once

#include <filesystem>
#include <string>

namespace korvane::test {

// A fresh, uniquely named directory under the system's temporary folder,
// removed with everything in it when the object goes. Not copyable.
class temporary_directory {
  public:
    temporary_directory();
    temporary_directory(const temporary_directory&) = delete;
    temporary_directory& operator=(const temporary_directory&) = delete;
    ~temporary_directory();

    const std::filesystem::path& path() const { return path_; }
    // path() / name.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

}  // namespace korvane::test
