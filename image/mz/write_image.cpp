// vgacell-mz: the last step of the image build. Reads the linked image's bytes and its
// list of segment-word offsets (both dumped from the ELF by objcopy) and writes the MZ file.
// With --program it writes a program DOS starts instead (the DOS host): the entry point,
// stack and extra memory come from five words the linker script puts in a section of their
// own, and there is nothing to relocate.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/mz/mz_file.h"

namespace {

constexpr const char* USAGE =
    "usage: vgacell-mz IMAGE.bin RELOCS.bin OUTPUT.drv\n"
    "       vgacell-mz --program START.bin IMAGE.bin OUTPUT.exe\n"
    "  IMAGE.bin   the load module: code segment at offset 0, then the data segment\n"
    "  RELOCS.bin  16-bit little-endian offsets of the segment words to relocate\n"
    "  START.bin   five 16-bit words: entry offset, entry segment, stack pointer, stack\n"
    "              segment, paragraphs needed beyond the load module\n"
    "  OUTPUT      the MZ file to write\n";

bool readFile(const char* path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "vgacell-mz: %s\n", message.c_str());
    return 1;
}

bool writeFile(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

int writeProgram(char** argv) {
    std::vector<uint8_t> start;
    std::vector<uint8_t> module;
    if (!readFile(argv[2], start)) return fail(std::string(argv[2]) + ": cannot read");
    if (!readFile(argv[3], module)) return fail(std::string(argv[3]) + ": cannot read");
    if (start.size() != 10)
        return fail(std::string(argv[2]) + ": " + std::to_string(start.size()) +
                    " bytes; expected five 16-bit words");
    const auto word = [&](size_t i) { return uint16_t(start[2 * i] | start[2 * i + 1] << 8); };
    const image::MzProgramFields program{word(0), word(1), word(2), word(3), word(4)};
    if (!writeFile(argv[4], image::writeMzProgram(module, program)))
        return fail(std::string(argv[4]) + ": cannot write");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "--program") == 0) return writeProgram(argv);
    if (argc != 4) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::vector<uint8_t> module;
    std::vector<uint8_t> offsets;
    if (!readFile(argv[1], module)) return fail(std::string(argv[1]) + ": cannot read");
    if (!readFile(argv[2], offsets)) return fail(std::string(argv[2]) + ": cannot read");
    if (offsets.size() % 2 != 0)
        return fail(std::string(argv[2]) + ": " + std::to_string(offsets.size()) +
                    " bytes; expected whole 16-bit offsets");
    std::vector<image::MzRelocation> relocations;
    for (size_t i = 0; i < offsets.size(); i += 2) {
        const uint16_t offset = uint16_t(offsets[i] | offsets[i + 1] << 8);
        if (size_t(offset) + 2 > module.size())
            return fail(std::string(argv[2]) + ": entry " + std::to_string(i / 2) + " (offset " +
                        std::to_string(offset) + ") lies past the image's " +
                        std::to_string(module.size()) + " bytes");
        relocations.push_back({offset, 0});
    }
    if (!writeFile(argv[3], image::writeMz(module, relocations)))
        return fail(std::string(argv[3]) + ": cannot write");
    return 0;
}
