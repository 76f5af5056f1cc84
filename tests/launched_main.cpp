// The main of a test binary built with a launcher: the binary first runs
// itself again under the launcher, so that listing and running its cases get
// the launcher's environment however CMake registers them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// Names the launcher in the environment of the run under it.
constexpr const char* launchedMark = "MASKWELL_TEST_LAUNCHER";

int runUnderLauncher(int argc, char** argv) {
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error || setenv(launchedMark, MASKWELL_TEST_LAUNCHER, 1) != 0) {
        std::fprintf(stderr, "%s: cannot find this binary to run it under %s\n", argv[0], MASKWELL_TEST_LAUNCHER);
        return 1;
    }
    std::vector<char*> arguments{const_cast<char*>(MASKWELL_TEST_LAUNCHER), const_cast<char*>(self.c_str())};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    arguments.push_back(nullptr);
    execv(MASKWELL_TEST_LAUNCHER, arguments.data());
    std::perror(MASKWELL_TEST_LAUNCHER);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* launcher = std::getenv(launchedMark);
    if (!launcher || std::string_view(launcher) != MASKWELL_TEST_LAUNCHER) return runUnderLauncher(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
