// Files rooted at one folder: a name resolves only to a file directly inside it.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/host_model.h"
#include "sim/host_words.h"

namespace sim {

namespace {

bool plainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == ':') return false;
    }
    return name.find("..") == std::string::npos;
}

}  // namespace

void HostModel::setFileRoot(const std::string& folder) { fileRoot_ = folder; }

void HostModel::addFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    if (fileRoot_.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vgacell-host-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        temporaryRoot_ = fileRoot_ = pattern;
    }
    std::ofstream out(std::filesystem::path(fileRoot_) / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

uint32_t HostModel::resolveFile(std::span<const uint16_t> words) {
    const FarPtr buffer = farPtrAt(words, 0);
    const std::string name = readDriverString(farPtrAt(words, 2), 0x100, "HostResolveFile");
    if (fileRoot_.empty() || !plainName(name)) return 1;
    const std::string path = fileRoot_ + "/" + name;
    if (path.size() + 1 > HOST_PATH_BYTES || !std::filesystem::is_regular_file(path)) return 1;
    std::vector<uint8_t> bytes(path.begin(), path.end());
    bytes.push_back(0);
    writeDriverBytes(buffer, bytes, "HostResolveFile");
    return 0;
}

uint32_t HostModel::openFile(std::span<const uint16_t> words) {
    const FarPtr variable = farPtrAt(words, 0);
    const std::string path = readDriverString(farPtrAt(words, 2), HOST_PATH_BYTES, "HostOpenFile");
    const std::string prefix = fileRoot_ + "/";
    if (fileRoot_.empty() || path.compare(0, prefix.size(), prefix) != 0 ||
        !plainName(path.substr(prefix.size())))
        return 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    OpenFile file;
    file.name = path.substr(prefix.size());
    file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const uint32_t id = nextFile_++;
    files_[id] = std::move(file);
    writeDriverBytes(variable,
                     {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)},
                     "HostOpenFile");
    return 1;
}

uint32_t HostModel::readFile(std::span<const uint16_t> words) {
    const uint32_t id = doubleWordAt(words, 0);
    const uint16_t count = words[2];
    const FarPtr buffer = farPtrAt(words, 3);
    const FarPtr countRead = farPtrAt(words, 5);
    const auto found = files_.find(id);
    if (found == files_.end()) {
        problem("HostReadFile of file " + hexText(id) + ", which is not open");
        return 1;
    }
    OpenFile& file = found->second;
    size_t delivered = std::min<size_t>({count, shortReadLimit, file.bytes.size() - file.position});
    const auto from = file.bytes.begin() + std::ptrdiff_t(file.position);
    writeDriverBytes(buffer, std::vector<uint8_t>(from, from + std::ptrdiff_t(delivered)),
                     "HostReadFile");
    file.position += delivered;
    writeDriverWord(countRead, uint16_t(delivered), "HostReadFile");
    return delivered == count || shortReadSucceeds ? 0 : 1;
}

uint32_t HostModel::closeFile(std::span<const uint16_t> words) {
    const FarPtr variable = farPtrAt(words, 0);
    const uint32_t linear = linearAddress(variable);
    const uint32_t id =
        uint32_t(memory_.hostReadWord(linear)) | uint32_t(memory_.hostReadWord(linear + 2)) << 16;
    const auto found = files_.find(id);
    if (found == files_.end()) {
        problem("HostCloseFile of file " + hexText(id) + ", which is not open");
        return 0;
    }
    // The driver reads its font whole in the size its configuration gives; a file of
    // another size is most often a font of another glyph height, whose glyphs it then
    // draws from the wrong lines.
    const OpenFile& file = found->second;
    if (file.position != 0 && file.position < file.bytes.size())
        warnings_.push_back(file.name + " is " + std::to_string(file.bytes.size()) +
                            " bytes, but the driver read " + std::to_string(file.position) +
                            " (the configuration's glyphCount x glyphHeight): a font of another "
                            "glyph height?");
    files_.erase(found);
    return 0;
}

}  // namespace sim
