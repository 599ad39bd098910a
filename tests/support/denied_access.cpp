/*
 * Makes mode 0 files and runs code where permission bits are enforced: a superuser process
 * switches its effective user id to 65534 for the call through effective_user, whose destructor
 * sets it back to 0 even when the call throws.
 */
#include "tests/support/denied_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace korvane::test {

namespace {

constexpr uid_t unprivileged_user = 65534;

// Back to the superuser when the scope ends.
class effective_user {
  public:
    explicit effective_user(uid_t user) {
        if (::seteuid(user) != 0) throw std::runtime_error("seteuid failed");
    }
    ~effective_user() { (void)::seteuid(0); }
    effective_user(const effective_user&) = delete;
    effective_user& operator=(const effective_user&) = delete;
};

}  // namespace

void write_unreadable_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    if (::chmod(path.c_str(), 0) != 0) throw std::runtime_error("chmod failed");
}

void with_permissions_enforced(const std::function<void()>& f) {
    if (::geteuid() != 0) {
        f();
        return;
    }
    effective_user nobody(unprivileged_user);
    f();
}

}  // namespace korvane::test
