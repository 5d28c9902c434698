// Replays a fuzz target's corpus (and a bounded set of generated inputs) under
// the ordinary compiler, so every reader's fuzz entry point is exercised by
// CTest even where libFuzzer is not available.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Defined by the fuzz target that is linked with this main; C linkage keeps the name the one
// libFuzzer expects.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The result is dropped, so a target reports a failure by crashing or aborting. For empty input
// the pointer may be null with size 0, which the target must accept.
static void RunOne(const std::vector<uint8_t>& bytes) { LLVMFuzzerTestOneInput(bytes.data(), bytes.size()); }

int main(int argc, char** argv)
{
    size_t files = 0;
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        std::vector<std::filesystem::path> paths;
        // A directory is read one level deep, and an argument that is neither a directory nor a
        // regular file is skipped without a message.
        if (std::filesystem::is_directory(p)) {
            for (auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file())
                    paths.push_back(e.path());
        } else if (std::filesystem::is_regular_file(p)) {
            paths.push_back(p);
        }
        for (auto& path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            RunOne(bytes);
            seeds.push_back(std::move(bytes));
            ++files;
        }
    }
    // Mutations of the seeds: truncations and byte flips, deterministic.
    std::mt19937 rng(12345);
    size_t mutations = 0;
    for (const auto& seed : seeds) {
        // The step grows with the seed, which gives at most 64 truncations: 640 bytes are cut
        // every 11 bytes. The first cut is the empty input, and the full length is left out
        // because it has run already.
        for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 64) {
            RunOne(std::vector<uint8_t>(seed.begin(), seed.begin() + cut));
            ++mutations;
        }
        // An empty seed has no byte to change, and the modulo by its size would divide by zero.
        for (int round = 0; round < 200 && !seed.empty(); ++round) {
            auto bytes = seed;
            int flips = 1 + static_cast<int>(rng() % 4);
            for (int k = 0; k < flips; ++k)
                bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
            RunOne(bytes);
            ++mutations;
        }
    }
    // Inputs of 0 to 255 random bytes run even when no corpus was given.
    for (int round = 0; round < 500; ++round) {
        std::vector<uint8_t> bytes(rng() % 256);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(rng());
        RunOne(bytes);
    }
    std::printf("replayed %zu corpus files, %zu mutations, 500 random inputs\n", files, mutations);
    return 0;
}
