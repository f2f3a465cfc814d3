// A scratch directory for one test, removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Owns one new folder under the system's temporary directory: the constructor makes it or aborts,
// file() names paths inside it, and the destructor deletes the tree. The two free functions move
// whole files as raw bytes; a file that cannot be opened reads as empty.
class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, taken only when the folder is new.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
      std::error_code ec;
      path_ = std::filesystem::temp_directory_path(ec) / ("rvx-test-" + std::to_string(random()));
      // create_directory returns false when the folder already exists, so a taken name leads to
      // another draw.
      if (!ec && std::filesystem::create_directory(path_, ec)) break;
      if (attempt == 100) std::abort();
    }
#else
    std::string tmpl = (std::filesystem::temp_directory_path() / "rvx-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's in place, so tmpl holds the real path
    // afterwards.
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
#endif
  }
  ~TempDir() {
    std::error_code ec;
    // A test may have taken the owner's rights from the folder, which would keep remove_all from
    // emptying it.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::vector<unsigned char> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
