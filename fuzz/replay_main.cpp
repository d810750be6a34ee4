// Stand-alone driver for a fuzz target outside libFuzzer: feeds it the empty
// input, then every file named on the command line (directories are read one
// level deep, in name order; a missing path is skipped). Used to replay kept
// inputs in the ordinary test suite.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool is_directory(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> files_in(const std::string &dir) {
    std::vector<std::string> files;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    return files;
}

std::vector<uint8_t> read_file(const std::string &path) {
    std::vector<uint8_t> bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t got = 0;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
        std::fclose(f);
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv) {
    std::set<std::string> files; // in name order
    for (int a = 1; a < argc; ++a) {
        const std::string p(argv[a]);
        if (is_directory(p)) {
            for (const std::string &f : files_in(p)) files.insert(f);
        } else if (FILE *f = std::fopen(p.c_str(), "rb")) {
            std::fclose(f);
            files.insert(p);
        }
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (const std::string &f : files) {
        const std::vector<uint8_t> bytes = read_file(f);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "replayed %zu inputs\n", files.size() + 1);
    return 0;
}
