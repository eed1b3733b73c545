// vgacell_boot_disk: writes the boot image from a boot sector, the loader and a manifest of
// files and command lines; writes an empty data disk; and extracts what the loader left on a
// data disk.
//
//   vgacell_boot_disk image OUT.IMG MBR.BIN LOADER.BIN MANIFEST
//   vgacell_boot_disk data OUT.IMG SLOTS SLOT_KB
//   vgacell_boot_disk extract DATA.IMG DIR
//
// The manifest holds one directive a line ('#' starts a comment):
//   file NAME HOST_PATH     a file of the image under its DOS name (e.g. SESS\TEXT.TXT)
//   folder NAME             an empty folder
//   run FLAGS PROGRAM [ARGUMENTS...]
//                           a command line; FLAGS is '-' or a comma list of key-at-once,
//                           announce-waits, pause-after-outputs (boot/image_format.h)
//   screen                  the console goes to the screen too
//
// Disks are padded to whole cylinders of 16 heads and 63 sectors, which is the geometry an
// emulator guesses for a flat image of that size. Extract writes DIR/C/... (the files and
// folders the runs made), DIR/console-N.txt (what run N wrote to the console) and
// DIR/exit-codes.txt ("N CODE" per run; CODE 254 where the loader could not start it).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "boot/image_format.h"

namespace fs = std::filesystem;

namespace {

// Disk sizes are rounded up to this many sectors, 1008, and chsOf divides by it to find a
// cylinder, so the padding and the partition's geometry have to agree on it.
constexpr uint32_t CYLINDER_SECTORS = 16 * 63;

// Carries a complete message for the user: main prints it and returns 1, so code below throws
// rather than cleaning up or returning error codes.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Binary mode keeps every byte as stored. An empty file gives an empty vector, not a failure, so
// callers that need content check for it.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path + ": " + std::strerror(errno));
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the path held. The stream is closed before it is tested, because buffered
// bytes may reach the disk only then and a full disk would otherwise go unnoticed.
void writeAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw Failure("cannot write " + path.string() + ": " + std::strerror(errno));
}

// Rounds up: 513 bytes take 2 sectors, 512 take 1, and 0 take none.
uint32_t sectorsFor(size_t bytes) {
    return uint32_t((bytes + boot::SECTOR_BYTES - 1) / boot::SECTOR_BYTES);
}

// Grows the disk with zero bytes to the next multiple of a cylinder; a size that is already a
// multiple stays as it is.
void padToCylinders(std::vector<uint8_t>& disk) {
    const size_t cylinder = size_t(CYLINDER_SECTORS) * boot::SECTOR_BYTES;
    disk.resize((disk.size() + cylinder - 1) / cylinder * cylinder);
}

// A DOS name in the loader's form: upper case, '\' between parts, no drive or leading '\'.
std::string dosName(const std::string& given, const std::string& where) {
    std::string name;
    for (char c : given) {
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        // The cast keeps bytes above 7Fh from counting as negative and so as control characters. A
        // NUL is caught by the first test, before strchr could match it against the string's own
        // terminator.
        if (static_cast<unsigned char>(c) <= ' ' || std::strchr("*?\"<>|:", c) != nullptr)
            throw Failure(where + ": '" + given + "' is not a DOS file name");
        name += c;
    }
    while (!name.empty() && name.front() == '\\') name.erase(0, 1);
    // Leading separators are gone by now, so a name made only of them is empty here. What remains
    // to refuse is an empty part in the middle or a separator at the end; "/sess/text.txt" passes
    // as SESS\TEXT.TXT.
    if (name.empty() || name.find("\\\\") != std::string::npos || name.back() == '\\')
        throw Failure(where + ": '" + given + "' is not a DOS file name");
    // Strictly shorter than the field, so that the terminating NUL fits when the name is copied
    // into an entry.
    if (name.size() >= boot::NAME_BYTES)
        throw Failure(where + ": '" + given + "' is longer than " +
                      std::to_string(boot::NAME_BYTES - 1) + " characters");
    return name;
}

// Copies the object's bytes as they lie in memory, at any alignment. The type of value decides how
// many bytes are written, hence the explicit casts at the calls, and the vector must already reach
// past at + sizeof value.
template <typename T>
void put(std::vector<uint8_t>& disk, size_t at, const T& value) {
    std::memcpy(disk.data() + at, &value, sizeof value);
}

// A partition table's head, sector and cylinder bytes of a sector, in the disk's geometry;
// past the 1024 cylinders they can hold, the mark for "use the LBA".
void chsOf(uint32_t lba, uint8_t* chs) {
    const uint32_t cylinder = lba / CYLINDER_SECTORS;
    if (cylinder > 1023) {
        chs[0] = 0xFE;
        chs[1] = 0xFF;
        chs[2] = 0xFF;
        return;
    }
    // Sectors count from 1, heads and cylinders from 0. The cylinder's upper two bits share the
    // sector byte: cylinder 300 puts 40h there and 44 in the last byte. LBA 1 gives head 0, sector
    // 2, cylinder 0.
    chs[0] = uint8_t(lba / 63 % 16);
    chs[1] = uint8_t((lba % 63 + 1) | (cylinder >> 8) << 6);
    chs[2] = uint8_t(cylinder);
}

// One file or folder line of the manifest. The name is already in dosName's form, and hostPath is
// empty for a folder.
struct Input {
    std::string name;
    std::string hostPath;
    bool folder;
};

// Builds the whole disk in memory and writes it last, so a bad manifest or an unreadable file
// leaves an existing output untouched. The order on disk is boot sector, loader, header with the
// runs, file table, then the files' contents.
int image(const std::string& out, const std::string& mbrPath, const std::string& loaderPath,
          const std::string& manifest) {
    std::vector<uint8_t> mbr = readAll(mbrPath);
    const std::vector<uint8_t> loader = readAll(loaderPath);
    // The size is tested first, so the signature bytes are read only from a sector that has them.
    if (mbr.size() != boot::SECTOR_BYTES || mbr[510] != 0x55 || mbr[511] != 0xAA)
        throw Failure(mbrPath + ": not a boot sector of 512 bytes ending 55 AA");
    if (loader.empty() || sectorsFor(loader.size()) > boot::LOADER_MAX_SECTORS)
        throw Failure(loaderPath + ": a loader has 1 to " +
                      std::to_string(boot::LOADER_MAX_SECTORS) + " sectors");

    std::ifstream in(manifest);
    if (!in) throw Failure("cannot read " + manifest + ": " + std::strerror(errno));
    boot::ImageHeader header{};
    std::memcpy(header.magic, boot::IMAGE_MAGIC, sizeof header.magic);
    header.version = boot::FORMAT_VERSION;
    std::vector<Input> inputs;
    std::vector<boot::Run> runs;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = manifest + ":" + std::to_string(number);
        // The cut is made wherever '#' stands, so neither a name nor a program's argument can
        // contain one.
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string directive;
        // Blank and comment lines are skipped, yet the loop still counts them, which keeps the
        // line numbers in messages right.
        if (!(words >> directive)) continue;
        if (directive == "file" || directive == "folder") {
            std::string name, host;
            if (!(words >> name)) throw Failure(where + ": expected a DOS name after " + directive);
            // Names and host paths are single words, so a path with a space ends up in the check
            // for extra words below.
            if (directive == "file" && !(words >> host))
                throw Failure(where + ": expected the host file after " + name);
            std::string extra;
            if (words >> extra) throw Failure(where + ": unexpected '" + extra + "'");
            const std::string dos = dosName(name, where);
            // Compared after conversion, so sess/a.txt and SESS\A.TXT are duplicates. Files and
            // folders share one set of names.
            for (const Input& input : inputs)
                if (input.name == dos) throw Failure(where + ": " + dos + " is already listed");
            inputs.push_back(Input{dos, host, directive == "folder"});
        } else if (directive == "run") {
            std::string flags, program;
            if (!(words >> flags >> program))
                throw Failure(where + ": expected FLAGS and PROGRAM after run");
            boot::Run run{};
            // With '-' the flags stay 0. An empty item between two commas is refused as an unknown
            // flag.
            if (flags != "-") {
                std::istringstream list(flags);
                std::string flag;
                while (std::getline(list, flag, ',')) {
                    if (flag == "key-at-once")
                        run.flags |= boot::RUN_KEY_AT_ONCE;
                    else if (flag == "announce-waits")
                        run.flags |= boot::RUN_ANNOUNCE_WAITS;
                    else if (flag == "pause-after-outputs")
                        run.flags |= boot::RUN_PAUSE_AFTER_OUTPUTS;
                    else
                        throw Failure(where + ": unknown flag '" + flag +
                                      "' (key-at-once, announce-waits, pause-after-outputs)");
                }
            }
            const std::string dosProgram = dosName(program, where);
            if (dosProgram.size() >= boot::PROGRAM_BYTES)
                throw Failure(where + ": the program's name is too long");
            // Arguments are joined by single spaces, whatever spacing the manifest had; their case
            // is kept, unlike the program's name.
            std::string tail, word;
            while (words >> word) tail += (tail.empty() ? "" : " ") + word;
            if (tail.size() > 125)
                throw Failure(where + ": a command line has at most 125 characters");
            // Both copies include the NUL, which the length checks above have left room for.
            std::memcpy(run.program, dosProgram.c_str(), dosProgram.size() + 1);
            std::memcpy(run.tail, tail.c_str(), tail.size() + 1);
            if (runs.size() >= boot::MAX_RUNS)
                throw Failure(where + ": at most " + std::to_string(boot::MAX_RUNS) + " runs");
            runs.push_back(run);
        } else if (directive == "screen") {
            header.flags |= boot::IMAGE_CONSOLE_ON_SCREEN;
        } else {
            throw Failure(where + ": expected file, folder, run or screen, found '" + directive +
                          "'");
        }
    }
    // Checked once the whole manifest is read, so the message names no line.
    if (inputs.size() > boot::MAX_INPUTS)
        throw Failure(manifest + ": at most " + std::to_string(boot::MAX_INPUTS) + " files");
    if (runs.empty()) throw Failure(manifest + ": no run line");

    // Each area starts where the one before it ends. A loader of 10000 bytes takes 20 sectors,
    // from LBA 1 to 20, and the header then lies at LBA 21.
    const uint32_t loaderSectors = sectorsFor(loader.size());
    const uint32_t headerLba = 1 + loaderSectors;
    const uint32_t tableLba = headerLba + boot::IMAGE_HEADER_SECTORS;
    const uint32_t tableSectors = sectorsFor(inputs.size() * sizeof(boot::Entry));
    header.runCount = uint32_t(runs.size());
    header.fileCount = uint32_t(inputs.size());
    header.fileTableLba = tableLba;

    // Starts zeroed and just long enough for everything up to the file table's end; the loop below
    // appends the contents after it.
    std::vector<uint8_t> disk(size_t(tableLba + tableSectors) * boot::SECTOR_BYTES);
    std::vector<boot::Entry> entries;
    for (const Input& input : inputs) {
        boot::Entry entry{};
        std::memcpy(entry.name, input.name.c_str(), input.name.size() + 1);
        // A folder has no contents: its lba and bytes stay 0.
        if (input.folder) {
            entry.flags = boot::ENTRY_DIRECTORY;
        } else {
            const std::vector<uint8_t> bytes = readAll(input.hostPath);
            // Exact, because the disk's length is a whole number of sectors at the start of each
            // pass. The resize below restores that: a file of 700 bytes takes two sectors, while
            // entry.bytes keeps the true length.
            entry.lba = uint32_t(disk.size() / boot::SECTOR_BYTES);
            entry.bytes = uint32_t(bytes.size());
            disk.insert(disk.end(), bytes.begin(), bytes.end());
            disk.resize(size_t(sectorsFor(disk.size())) * boot::SECTOR_BYTES);
        }
        entries.push_back(entry);
    }
    // Must come before the sectors are counted, since the partition's end and length are taken
    // from the padded size.
    padToCylinders(disk);
    const uint32_t totalSectors = uint32_t(disk.size() / boot::SECTOR_BYTES);

    // The boot sector is patched in its own buffer, so all changes to it have to precede its copy
    // into the disk.
    put(mbr, boot::MBR_LOADER_SECTORS, uint16_t(loaderSectors));
    // One active partition over the rest of the disk, of a type no system claims, so that a
    // BIOS that looks for a partition table before booting a USB stick finds one.
    uint8_t partition[16] = {0x80};
    chsOf(1, partition + 1);
    partition[4] = 0xDA;
    // The last sector, not the count. On a disk of one cylinder that is LBA 1007: head 15, sector
    // 63, cylinder 0.
    chsOf(totalSectors - 1, partition + 5);
    // The first LBA and the length are still zero in this copy. They are filled in after it, or
    // the copy would erase them.
    std::memcpy(mbr.data() + boot::MBR_PARTITION_TABLE, partition, sizeof partition);
    put(mbr, boot::MBR_PARTITION_TABLE + 8, uint32_t(1));
    // One less than the disk, because the boot sector lies outside the partition.
    put(mbr, boot::MBR_PARTITION_TABLE + 12, totalSectors - 1);
    std::memcpy(disk.data(), mbr.data(), mbr.size());
    std::memcpy(disk.data() + boot::SECTOR_BYTES, loader.data(), loader.size());
    put(disk, size_t(headerLba) * boot::SECTOR_BYTES, header);
    // The header takes the place of the first Run-sized record, so the run numbered N from 1 lies
    // N records after the header's start.
    for (size_t i = 0; i < runs.size(); ++i)
        put(disk, size_t(headerLba) * boot::SECTOR_BYTES + (i + 1) * sizeof(boot::Run), runs[i]);
    for (size_t i = 0; i < entries.size(); ++i)
        put(disk, size_t(tableLba) * boot::SECTOR_BYTES + i * sizeof(boot::Entry), entries[i]);
    writeAll(out, disk);
    return 0;
}

// Accepts text only when all of it was read as a number: "12x" stops after 2 of 3 characters and
// is refused. Empty text passes the length test with value 0, so it is the lower bound of 1 at
// both calls that refuses it.
uint32_t number(const std::string& text, const char* what, uint32_t low, uint32_t high) {
    size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value < low || value > high)
        throw Failure(std::string("expected ") + what + " from " + std::to_string(low) + " to " +
                      std::to_string(high) + ", found '" + text + "'");
    return uint32_t(value);
}

// Lays out a header sector, a table with room for one entry per slot, then the slots, all of equal
// size.
int data(const std::string& out, const std::string& slotsText, const std::string& kbText) {
    const uint32_t slots = number(slotsText, "SLOTS", 1, boot::MAX_OUTPUTS);
    const uint32_t kilobytes = number(kbText, "SLOT_KB", 1, 64 * 1024);
    boot::DataHeader header{};
    std::memcpy(header.magic, boot::DATA_MAGIC, sizeof header.magic);
    header.version = boot::FORMAT_VERSION;
    // Two sectors of 512 bytes to the kilobyte.
    header.slotSectors = kilobytes * 2;
    header.slotCount = slots;
    // The table is rounded up to whole sectors; the 1 is the header's own sector.
    header.dataStart = 1 + (slots + boot::ENTRIES_PER_SECTOR - 1) / boot::ENTRIES_PER_SECTOR;
    // Widened before multiplying, so that many large slots do not overflow 32 bits.
    const uint64_t sectors = header.dataStart + uint64_t(slots) * header.slotSectors;
    const uint64_t cylinders = (sectors + CYLINDER_SECTORS - 1) / CYLINDER_SECTORS;
    // Written sparse: only the header holds anything yet.
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(&header), sizeof header);
    file.close();
    if (!file) throw Failure("cannot write " + out + ": " + std::strerror(errno));
    // Extending the file fills it with zeros, and it can only be done once the stream has closed.
    fs::resize_file(out, cylinders * CYLINDER_SECTORS * boot::SECTOR_BYTES);
    return 0;
}

// Checks the header before relying on its counts, then writes one host file or folder per entry.
// It stops at the first bad entry, and what was written before that stays.
int extract(const std::string& diskPath, const std::string& dir) {
    std::ifstream in(diskPath, std::ios::binary);
    if (!in) throw Failure("cannot read " + diskPath + ": " + std::strerror(errno));
    // A short read sets the stream's failure state, so a cut-off disk throws here and no caller
    // goes on with a half-filled buffer.
    auto readAt = [&](uint64_t offset, void* to, size_t bytes) {
        in.clear();
        in.seekg(std::streamoff(offset));
        in.read(static_cast<char*>(to), std::streamsize(bytes));
        if (!in) throw Failure(diskPath + ": ends before byte " + std::to_string(offset + bytes));
    };
    boot::DataHeader header;
    // Tested separately so that a tiny file is reported as not being a data disk, rather than as
    // ending too early.
    if (fs::file_size(diskPath) < sizeof header)
        throw Failure(diskPath + ": not a data disk (shorter than a sector)");
    readAt(0, &header, sizeof header);
    if (std::memcmp(header.magic, boot::DATA_MAGIC, sizeof header.magic) != 0 ||
        header.version != boot::FORMAT_VERSION)
        throw Failure(diskPath + ": not a data disk (no data header)");
    // These counts bound the loops below: runsDone indexes exitCodes, and outputCount says how
    // many table entries are read.
    if (header.outputCount > header.slotCount || header.slotCount > boot::MAX_OUTPUTS ||
        header.runsDone > sizeof header.exitCodes)
        throw Failure(diskPath + ": a data header with impossible counts");
    const fs::path root(dir);
    fs::create_directories(root / "C");
    for (uint32_t i = 0; i < header.outputCount; ++i) {
        boot::Entry entry;
        readAt(uint64_t(boot::SECTOR_BYTES) + i * sizeof entry, &entry, sizeof entry);
        // Ends the name within its field before it is used as a C string, even if the disk holds
        // no NUL there.
        entry.name[boot::NAME_BYTES - 1] = 0;
        // Tested before the buffer is allocated, so a damaged length cannot ask for more than one
        // slot.
        if (entry.bytes > uint64_t(header.slotSectors) * boot::SECTOR_BYTES)
            throw Failure(diskPath + ": output " + entry.name + " is larger than its slot");
        std::vector<uint8_t> bytes(entry.bytes);
        // An empty output needs no read, and its lba is not looked at.
        if (!bytes.empty())
            readAt(uint64_t(entry.lba) * boot::SECTOR_BYTES, bytes.data(), bytes.size());
        std::string name = entry.name;
        // Any two adjacent dots are refused, even inside a longer part, and console entries must
        // pass this too although their names are not used for the path.
        if (name.find("..") != std::string::npos || name.empty())
            throw Failure(diskPath + ": an output named '" + name + "'");
        for (char& c : name)
            if (c == '\\') c = '/';
        // Tested first, because console text goes beside the C folder under its run's number, not
        // into it under the entry's name.
        if ((entry.flags & boot::ENTRY_CONSOLE) != 0) {
            writeAll(root / ("console-" + std::to_string(entry.run) + ".txt"), bytes);
        } else if ((entry.flags & boot::ENTRY_DIRECTORY) != 0) {
            fs::create_directories(root / "C" / name);
        } else {
            // Makes the parent folders itself, so a file does not depend on a folder entry having
            // come earlier.
            fs::create_directories((root / "C" / name).parent_path());
            writeAll(root / "C" / name, bytes);
        }
    }
    // Run N's code is at index N - 1. With no runs done the file is still written, empty.
    std::string codes;
    for (uint32_t run = 1; run <= header.runsDone; ++run)
        codes += std::to_string(run) + " " + std::to_string(header.exitCodes[run - 1]) + "\n";
    writeAll(root / "exit-codes.txt", std::vector<uint8_t>(codes.begin(), codes.end()));
    return 0;
}

}  // namespace

// Returns 0 on success, 1 when a command failed and 2 for wrong usage. An unknown command or a
// wrong number of arguments matches none of the tests and falls through to the usage text.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 5 && args[0] == "image")
            return image(args[1], args[2], args[3], args[4]);
        if (args.size() == 4 && args[0] == "data") return data(args[1], args[2], args[3]);
        if (args.size() == 3 && args[0] == "extract") return extract(args[1], args[2]);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "vgacell_boot_disk: %s\n", failure.what());
        // The std::filesystem calls in data and extract throw their own type, which is not a
        // Failure, so it has a handler of its own below.
        return 1;
    } catch (const fs::filesystem_error& failure) {
        std::fprintf(stderr, "vgacell_boot_disk: %s\n", failure.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: vgacell_boot_disk image OUT.IMG MBR.BIN LOADER.BIN MANIFEST\n"
                 "       vgacell_boot_disk data OUT.IMG SLOTS SLOT_KB\n"
                 "       vgacell_boot_disk extract DATA.IMG DIR\n");
    return 2;
}
