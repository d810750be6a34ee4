// This test program's scratch folder under the system's temporary folder,
// one per process, removed with everything in it when the program exits.
#pragma once
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

inline const std::filesystem::path& scratch_dir() {
    struct Owned {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("vantrel_test_" + std::to_string(::getpid()));
        Owned() { std::filesystem::create_directories(path); }
        ~Owned() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Owned dir;
    return dir.path;
}

// A path inside the scratch folder.
inline std::string scratch_file(const std::string& name) { return (scratch_dir() / name).string(); }
