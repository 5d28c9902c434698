#pragma once
// Temporary folders for the registry, the named objects and the message
// endpoints, so the tests never touch the user's own settings.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

class CTemporarySession {
public:
  CTemporarySession() {
    // Short: the endpoints' socket paths must fit a Unix socket address.
    char pattern[] = "/tmp/tvt.XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("KAVRO_REGISTRY_DIR", (root_ / "reg").c_str(), 1);
    ::setenv("KAVRO_OBJECT_DIR", (root_ / "obj").c_str(), 1);
    ::setenv("KAVRO_PIPE_DIR", (root_ / "pipe").c_str(), 1);
  }
  ~CTemporarySession() {
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }
  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path UserHive() const { return root_ / "reg" / "user.hive"; }

private:
  std::filesystem::path root_;
};
