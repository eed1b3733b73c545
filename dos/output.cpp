#include "dos/output.h"

#include "dos/dos.h"
#include "formats/text_builder.h"

namespace dos {

using formats::TextBuilder;

namespace {

uint16_t lengthOf(const char* s) {
    uint16_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

}  // namespace

bool FileWriter::create(const char* path) {
    const int32_t handle = createFile(path);
    open_ = owned_ = handle >= 0;
    handle_ = uint16_t(handle);
    failed_ = false;
    used_ = 0;
    return open_;
}

void FileWriter::attach(uint16_t handle) {
    handle_ = handle;
    open_ = true;
    owned_ = false;
    failed_ = false;
    used_ = 0;
}

// After a short write (a full disk) nothing more is written: the file is lost either way, and
// close() says so.
void FileWriter::flush() {
    if (!open_ || used_ == 0) return;
    if (!failed_ && writeFile(handle_, nearToFar(buffer_), used_) != used_) failed_ = true;
    used_ = 0;
}

void FileWriter::write(const char* bytes, uint16_t length) {
    if (!open_) return;
    for (uint16_t i = 0; i < length; ++i) {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = bytes[i];
    }
}

void FileWriter::text(const char* s) { write(s, lengthOf(s)); }

void FileWriter::writeFar(FarPtr bytes, uint32_t length) {
    if (!open_) return;
    flush();
    if (!failed_ && !dos::writeFar(handle_, bytes, length)) failed_ = true;
}

bool FileWriter::close() {
    if (!open_) return !failed_;
    flush();
    if (owned_ && !closeFile(handle_)) failed_ = true;
    open_ = false;
    return !failed_;
}

void say(const char* text) {
    writeFile(STDOUT_HANDLE, nearToFar(text), lengthOf(text));
    writeFile(STDOUT_HANDLE, nearToFar("\r\n"), 2);
}

void sayLineError(const char* file, uint32_t number, const char* what) {
    char line[280];  // room for a DOS path and a reader's message of up to 200 bytes
    TextBuilder out(line, sizeof line);
    say(out.text("VCHOST: ")
            .text(file)
            .character(':')
            .unsignedDecimal(number)
            .text(": ")
            .text(what)
            .str());
}

}  // namespace dos
