// Files rooted at one folder: a name resolves only to a file directly inside it. Files the
// bench gives the host itself (addFile) are held in memory under that folder's name, so a run
// needs no temporary folder; others are read from the disk as far as the driver reads them.
#include <algorithm>
#include <filesystem>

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
    if (fileRoot_.empty()) fileRoot_ = HOST_ADDED_FILES_ROOT;
    addedFiles_[name] = bytes;
}

bool HostModel::hasAddedFile(const std::string& path) const {
    const std::string prefix = fileRoot_ + "/";
    return path.compare(0, prefix.size(), prefix) == 0 &&
           addedFiles_.count(path.substr(prefix.size())) != 0;
}

uint32_t HostModel::resolveFile(std::span<const uint16_t> words) {
    const FarPtr buffer = farPtrAt(words, 0);
    const std::string name = readDriverString(farPtrAt(words, 2), 0x100, "HostResolveFile");
    if (fileRoot_.empty() || !plainName(name)) return 1;
    const std::string path = fileRoot_ + "/" + name;
    if (path.size() + 1 > HOST_PATH_BYTES) return 1;
    std::error_code ignored;
    if (addedFiles_.count(name) == 0 && !std::filesystem::is_regular_file(path, ignored)) return 1;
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
    OpenFile file;
    file.name = path.substr(prefix.size());
    const auto added = addedFiles_.find(file.name);
    if (added != addedFiles_.end()) {
        file.bytes = &added->second;
        file.size = added->second.size();
    } else {
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(path, ignored)) return 0;
        file.size = std::filesystem::file_size(path, ignored);
        file.disk.rdbuf()->pubsetbuf(nullptr, 0);  // unbuffered: read what the driver asks
        file.disk.open(path, std::ios::binary);
        if (!file.disk) return 0;
    }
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
    const size_t wanted = std::min<size_t>(count, shortReadLimit);
    std::vector<uint8_t> delivered;
    if (file.bytes != nullptr) {
        const size_t left = file.bytes->size() - std::min(file.position, file.bytes->size());
        const auto from = file.bytes->begin() + std::ptrdiff_t(file.position);
        delivered.assign(from, from + std::ptrdiff_t(std::min(wanted, left)));
    } else {
        delivered.resize(wanted);
        file.disk.read(reinterpret_cast<char*>(delivered.data()), std::streamsize(wanted));
        delivered.resize(size_t(file.disk.gcount()));
        file.disk.clear();  // a read past the end leaves the stream usable for the next
    }
    writeDriverBytes(buffer, delivered, "HostReadFile");
    file.position += delivered.size();
    writeDriverWord(countRead, uint16_t(delivered.size()), "HostReadFile");
    return delivered.size() == count || shortReadSucceeds ? 0 : 1;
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
    if (file.position != 0 && file.position < file.size)
        warnings_.push_back(file.name + " is " + std::to_string(file.size) +
                            " bytes, but the driver read " + std::to_string(file.position) +
                            " (the configuration's glyphCount x glyphHeight): a font of another "
                            "glyph height?");
    files_.erase(found);
    return 0;
}

}  // namespace sim
