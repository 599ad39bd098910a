#pragma once

#include <functional>
#include <string>

namespace korvane::test {

// Makes a file at `path` holding `text` that nobody may read (mode 0).
void write_unreadable_file(const std::string& path, const std::string& text);

// Runs `f` where the file system refuses what permission bits refuse. The
// superuser reads anything, so as the superuser `f` runs under the user id
// 65534 and the effective id is restored afterwards, also when `f` throws;
// any other user runs `f` as is. Only for a test process with no other
// thread at work: the user id is the whole process's.
void with_permissions_enforced(const std::function<void()>& f);

}  // namespace korvane::test
