// Temporary working directories for tests that touch the data directory: each
// test runs inside a fresh directory that is removed when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace morvo::test {

// A fresh empty directory under the system's temporary directory, made the
// current working directory for as long as this object lives.
class TempWorkDir {
public:
    TempWorkDir() {
        // A random name that no one else has taken: create_directory reports
        // whether it made the directory or found it there.
        std::random_device seed;
        std::mt19937_64 names(seed());
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0;; ++attempt) {
            if (attempt == 100) throw std::runtime_error("no fresh temporary directory");
            path_ = base / ("morvo-test-" + std::to_string(names()));
            if (std::filesystem::create_directory(path_)) break;
        }
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;
    ~TempWorkDir() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        // A test may have taken permissions away; give them back so removal works.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }

    // The absolute path of the directory.
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// Writes bytes to a file exactly as given, creating missing parent directories.
inline void write_file(const std::filesystem::path& file, std::string_view bytes) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The whole content of a file; throws if it cannot be opened.
inline std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A test fixture whose tests run in a fresh working directory, where the data
// directory is the relative path "dane" as in the program.
class InTempDir : public ::testing::Test {
protected:
    static std::filesystem::path dane() { return "dane"; }
    const std::filesystem::path& root() const { return dir_.path(); }

private:
    TempWorkDir dir_;
};

}  // namespace morvo::test
