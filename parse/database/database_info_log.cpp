#include "parse/database/database_info_log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace korvane::impl {

namespace {

class appending_info_log : public rocksdb::Logger {
  public:
    explicit appending_info_log(std::FILE* file) : file_(file) {}
    appending_info_log(const appending_info_log&) = delete;
    appending_info_log& operator=(const appending_info_log&) = delete;
    ~appending_info_log() override { std::fclose(file_); }

    using rocksdb::Logger::Logv;
    // One line per call; stdio locks the file for each call, so background
    // threads may log at once.
    void Logv(const char* format, va_list arguments) override {
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%Y/%m/%d-%H:%M:%S ", &local);
        ::flockfile(file_);
        std::fputs(stamp, file_);
// RocksDB hands its own format texts through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::vfprintf(file_, format, arguments);
#pragma GCC diagnostic pop
        std::fputc('\n', file_);
        std::fflush(file_);
        // A full disk loses the line, nothing more.
        std::clearerr(file_);
        ::funlockfile(file_);
    }

  private:
    std::FILE* file_;
};

}  // namespace

std::shared_ptr<rocksdb::Logger> make_info_log(const std::string& path) {
    std::FILE* file = std::fopen((path + "/LOG").c_str(), "ae");
    if (file == nullptr) return nullptr;
    return std::make_shared<appending_info_log>(file);
}

}  // namespace korvane::impl
