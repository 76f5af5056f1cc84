// maskwell-soak-services KIND...: one scripted service per kind of answer, in
// a process of its own. Prints their ports on one line, in order, and serves
// until its standard input closes.

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "soak_answers.h"

int main(int argc, char** argv) {
    std::vector<std::unique_ptr<support::ScriptedService>> services;
    for (int i = 1; i < argc; ++i) {
        auto reply = soak::replyFor(argv[i]);
        if (!reply) {
            std::fprintf(stderr, "maskwell-soak-services: no service answers '%s'\n", argv[i]);
            return 2;
        }
        services.push_back(std::make_unique<support::ScriptedService>());
        services.back()->scriptDefault(std::move(*reply));
    }
    for (const auto& service : services) std::printf("%u ", static_cast<unsigned>(service->port()));
    std::printf("\n");
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
