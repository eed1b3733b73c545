/*
 * Converts configuration images to JSON documents and back, with the text and binary steps at
 * either end. Building runs from text through json::parse and imageFromJson to serializeImage;
 * dumping runs from parseImage through imageToJson to json::write. Each chunk body goes to the
 * codec for its tag, and a body that the typed form cannot give back exactly is kept as hex. A
 * conversion stops at its first failure, returns false and leaves the reason in error.
 */
#include "tools/config/config_json.h"

#include "config/config.h"
#include "tools/config/config_chunk_codecs.h"
#include "tools/config/config_fields.h"

namespace tools {

namespace {

using json::Value;

// A tag that no codec claims becomes a number in hex, so a chunk of an unknown kind still survives
// a dump and is read back by chunkFromJson.
Value tagValue(uint16_t tag) {
    const ChunkCodec* codec = codecForTag(tag);
    return codec != nullptr ? Value::makeString(codec->name) : hexNumber(tag, 4);
}

// The tag picks the codec, then the body comes either from hex or from the codec's own fields.
// chunkToJson also calls this to test its own output, so a field added on one side must be added
// on the other.
bool chunkFromJson(const std::string& file, const Value& object, BuilderChunk& chunk,
                   std::string& error) {
    FieldReader fields(file, object, error);
    const Value* tag = fields.member("tag", true);
    if (tag == nullptr) return false;
    // A text that names no codec is not refused yet: codec stays null and numberOf below decides
    // whether the tag can be read as a number.
    const ChunkCodec* codec = tag->kind == json::Kind::STRING ? codecForName(tag->text) : nullptr;
    int64_t number = 0;
    if (codec != nullptr) {
        chunk.tag = codec->tag;
    } else if (numberOf(*tag, number) && number >= 0 && number <= 0xFFFF && number != TAG_END) {
        // The range test makes this cast lossless. A known tag given as a number still finds its
        // codec here, so its typed fields work as if the name had been given.
        chunk.tag = uint16_t(number);
        codec = codecForTag(chunk.tag);
    } else {
        return fields.fail(*tag, "tag",
                           "expected a chunk name (info, modeMain, modeAlt, font, "
                           "foreground, background, palette, device, patterns, "
                           "deviceBytes, deviceEntries, auxPairs, auxTable) or a "
                           "tag number other than 0x02FF");
    }
    const std::string what =
        codec != nullptr ? std::string("a \"") + codec->name + "\" chunk" : "a chunk";
    // hex wins over the typed fields when it is present, and it is the only way to give the body
    // of a chunk without a codec.
    if (object.find("hex") != nullptr || codec == nullptr) {
        if (!fields.hex("hex", chunk.data)) return false;
        return fields.finish(what + " given as hex");
    }
    // These bytes lie past the part the codec describes, so they are appended after encoding, at
    // the place where chunkToJson cut them off.
    Bytes extra;
    if (!codec->encode(fields, chunk.data) || !fields.optionalHex("extra", extra)) return false;
    chunk.data.insert(chunk.data.end(), extra.begin(), extra.end());
    return fields.finish(what);
}

// The typed form when it gives back exactly these bytes, else the bytes as hex.
Value chunkToJson(const BuilderChunk& chunk) {
    Value object = Value::makeObject();
    object.add("tag", tagValue(chunk.tag));
    if (const ChunkCodec* codec = codecForTag(chunk.tag)) {
        // The codec writes into a copy, so when decoding or the check below fails, object still
        // holds just the tag and can take the hex.
        Value typed = object;
        // The result is the number of leading bytes described, or negative when the body has no
        // typed form. If 64 of 70 bytes are described, the last 6 go into extra.
        const long described = codec->decode(chunk.data, typed);
        if (described >= 0) {
            if (size_t(described) < chunk.data.size())
                typed.add("extra", hexValue(chunk.data, size_t(described), chunk.data.size()));
            // Reading the typed form back and comparing bytes catches what the codec could not
            // express. A failure here only selects hex, so the error text is dropped.
            BuilderChunk again;
            std::string error;
            if (chunkFromJson("", typed, again, error) && again.data == chunk.data) return typed;
        }
    }
    object.add("hex", hexValue(chunk.data, 0, chunk.data.size()));
    return object;
}

// The zeros stand for fields that are left out, matching imageToJson, which omits these words when
// they are 0. The ranges keep the later casts to 16 bits lossless.
bool headerFromJson(FieldReader& fields, ConfigImage& image) {
    int64_t version = 0;
    int64_t reserved2 = 0;
    int64_t reserved6 = 0;
    int64_t endLength = 0;
    if (!fields.number("version", 0, 0xFFFF, version) ||
        !fields.optionalNumber("reserved2", 0, 0xFFFF, reserved2) ||
        !fields.optionalNumber("reserved6", 0, 0xFFFF, reserved6) ||
        !fields.optionalNumber("endLength", 0, 0xFFFF, endLength))
        return false;
    image.version = uint16_t(version);
    image.reserved2 = uint16_t(reserved2);
    image.reserved6 = uint16_t(reserved6);
    image.endLength = uint16_t(endLength);
    // An absent size word leaves image.sizeWord unset, which differs from a given 0: imageToJson
    // writes the field whenever it is set.
    if (fields.member("sizeWord", false) != nullptr) {
        int64_t sizeWord = 0;
        if (!fields.number("sizeWord", 0, 0xFFFF, sizeWord)) return false;
        image.sizeWord = uint16_t(sizeWord);
    }
    if (const Value* end = fields.member("end", false)) {
        if (end->kind != json::Kind::BOOLEAN)
            return fields.fail(*end, "end", "expected true or false");
        image.end = end->boolean;
    }
    return fields.optionalHex("trailing", image.trailing);
}

}  // namespace

// Each condition for leaving a field out has to agree with what headerFromJson assumes for a
// missing one, or a dump would no longer build the same image.
Value imageToJson(const ConfigImage& image) {
    Value document = Value::makeObject();
    document.add("version", hexNumber(image.version, 4));
    if (image.sizeWord) document.add("sizeWord", Value::makeNumber(*image.sizeWord));
    if (image.reserved2 != 0) document.add("reserved2", Value::makeNumber(image.reserved2));
    if (image.reserved6 != 0) document.add("reserved6", Value::makeNumber(image.reserved6));
    Value& chunks = document.add("chunks", Value::makeArray());
    for (const BuilderChunk& chunk : image.chunks) chunks.items.push_back(chunkToJson(chunk));
    if (!image.end) document.add("end", Value::makeBoolean(false));
    if (image.endLength != 0) document.add("endLength", Value::makeNumber(image.endLength));
    if (!image.trailing.empty())
        document.add("trailing", hexValue(image.trailing, 0, image.trailing.size()));
    return document;
}

bool imageFromJson(const std::string& file, const Value& document, ConfigImage& image,
                   std::string& error) {
    // Clears whatever the caller's image held; after a failure it may be left partly filled.
    image = ConfigImage{};
    FieldReader fields(file, document, error);
    if (document.kind != json::Kind::OBJECT)
        return fields.failHere("expected an object holding \"version\" and \"chunks\"");
    if (!headerFromJson(fields, image)) return false;
    const Value* chunks = fields.member("chunks", true);
    if (chunks == nullptr) return false;
    if (chunks->kind != json::Kind::ARRAY)
        return fields.fail(*chunks, "chunks", "expected an array");
    for (const Value& object : chunks->items) {
        if (object.kind != json::Kind::OBJECT)
            return fields.fail(object, "chunks", "expected a chunk object");
        BuilderChunk chunk;
        if (!chunkFromJson(file, object, chunk, error)) return false;
        image.chunks.push_back(std::move(chunk));
    }
    return fields.finish("a configuration");
}

bool buildConfigJson(const std::string& file, const std::string& text, Bytes& resource,
                     std::string& error) {
    Value document;
    // A byte-order mark is how some editors start UTF-8; it carries nothing.
    const bool marked = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (!json::parse(marked ? text.substr(3) : text, document, error)) {
        // The parser's message names the line itself, so the file and a bare colon in front give
        // the file:line form.
        error = file + ":" + error;
        return false;
    }
    ConfigImage image;
    // This error already names the file, unlike the one from serializeImage below, so no prefix is
    // added.
    if (!imageFromJson(file, document, image, error)) return false;
    if (!serializeImage(image, resource, error)) {
        error = file + ": " + error;
        return false;
    }
    return true;
}

bool dumpConfigJson(const Bytes& resource, std::string& text, std::string& error) {
    ConfigImage image;
    if (!parseImage(resource, image, error)) return false;
    text = json::write(imageToJson(image));
    return true;
}

}  // namespace tools
