/*
 * Splits a binary configuration resource into header words, chunks, end marker and trailing bytes,
 * and joins such parts into a resource again. parseImage checks the size limits and reads the
 * header, then parseChunks walks the list. Whatever deviates from the regular form is stored in
 * the ConfigImage, so that serializeImage can write it back unchanged.
 */
#include "tools/config/config_image.h"

#include "config/config.h"

namespace tools {

namespace {

// The walk as the driver makes it, stopping where a chunk header or its data would pass
// the end; from there on the bytes are kept as they are.
void parseChunks(const Bytes& resource, ConfigImage& image) {
    // parseImage has already made sure that the header is there, so this start never lies past the
    // end.
    size_t at = CONFIG_HEADER_BYTES;
    image.end = false;
    while (at + CHUNK_HEADER_BYTES <= resource.size()) {
        const uint16_t tag = getWord(resource, at);
        const uint16_t length = getWord(resource, at + 2);
        if (tag == TAG_END) {
            image.end = true;
            image.endLength = length;
            at += CHUNK_HEADER_BYTES;
            break;
        }
        // Leaves at on the chunk's own header, so that header goes into trailing too. In a
        // resource of 20 bytes, a chunk at 8 with length 10 would end at 22, so all 12 bytes from
        // 8 on are kept raw.
        if (at + CHUNK_HEADER_BYTES + length > resource.size()) break;
        const auto data = resource.begin() + long(at + CHUNK_HEADER_BYTES);
        image.chunks.push_back({tag, Bytes(data, data + length)});
        at += CHUNK_HEADER_BYTES + length;
    }
    image.trailing.assign(resource.begin() + long(at), resource.end());
}

}  // namespace

bool parseImage(const Bytes& resource, ConfigImage& image, std::string& error) {
    image = ConfigImage{};
    if (resource.size() < CONFIG_HEADER_BYTES) {
        error = "too short for the 8-byte header (" + std::to_string(resource.size()) + " bytes)";
        return false;
    }
    if (resource.size() > MAX_RESOURCE_BYTES) {
        error = "larger than 65535 bytes (" + std::to_string(resource.size()) + ")";
        return false;
    }
    const uint16_t sizeWord = getWord(resource, 0);
    // Only a size word that differs from the real size is stored; otherwise it is computed anew on
    // writing, and stays right when chunks change.
    if (sizeWord != resource.size()) image.sizeWord = sizeWord;
    image.reserved2 = getWord(resource, 2);
    image.version = getWord(resource, 4);
    image.reserved6 = getWord(resource, 6);
    parseChunks(resource, image);
    return true;
}

bool serializeImage(const ConfigImage& image, Bytes& resource, std::string& error) {
    resource.clear();
    // Holds the place of the size word, which is known only after everything else has been
    // appended.
    putWord(resource, 0);
    putWord(resource, image.reserved2);
    putWord(resource, image.version);
    putWord(resource, image.reserved6);
    for (const BuilderChunk& chunk : image.chunks) {
        // Tested before the length is cast to 16 bits, which would otherwise cut it silently.
        if (chunk.data.size() > MAX_RESOURCE_BYTES) {
            error = "a chunk of " + std::to_string(chunk.data.size()) + " bytes does not fit";
            return false;
        }
        putWord(resource, chunk.tag);
        putWord(resource, uint16_t(chunk.data.size()));
        resource.insert(resource.end(), chunk.data.begin(), chunk.data.end());
    }
    // Without an end chunk in the image none is added, so a list that was cut off stays that way.
    if (image.end) {
        putWord(resource, TAG_END);
        putWord(resource, image.endLength);
    }
    resource.insert(resource.end(), image.trailing.begin(), image.trailing.end());
    if (resource.size() > MAX_RESOURCE_BYTES) {
        error = "the resource would be " + std::to_string(resource.size()) +
                " bytes; chunk offsets are 16 bits, so at most 65535";
        return false;
    }
    // The size check above guarantees that the real size fits this word. A stored size word takes
    // precedence, even if it is wrong.
    setWord(resource, 0, image.sizeWord.value_or(uint16_t(resource.size())));
    return true;
}

}  // namespace tools
