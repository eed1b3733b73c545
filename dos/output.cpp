#include "dos/output.h"

#include "dos/dos.h"

namespace dos {

namespace {

uint16_t lengthOf(const char* s) {
    uint16_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

}  // namespace

bool FileWriter::create(const char* path) {
    handle_ = createFile(path);
    owned_ = handle_ >= 0;
    failed_ = false;
    used_ = 0;
    return handle_ >= 0;
}

void FileWriter::attach(uint16_t handle) {
    handle_ = handle;
    owned_ = false;
    failed_ = false;
    used_ = 0;
}

void FileWriter::flush() {
    if (handle_ < 0 || used_ == 0) return;
    if (writeFile(uint16_t(handle_), nearToFar(buffer_), used_) != used_) failed_ = true;
    used_ = 0;
}

void FileWriter::write(const char* bytes, uint16_t length) {
    if (handle_ < 0) return;
    for (uint16_t i = 0; i < length; ++i) {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = bytes[i];
    }
}

void FileWriter::text(const char* s) { write(s, lengthOf(s)); }

void FileWriter::writeFar(FarPtr bytes, uint32_t length) {
    if (handle_ < 0) return;
    flush();
    if (!dos::writeFar(uint16_t(handle_), bytes, length)) failed_ = true;
}

bool FileWriter::close() {
    if (handle_ < 0) return !failed_;
    flush();
    if (owned_) closeFile(uint16_t(handle_));
    handle_ = -1;
    return !failed_;
}

void say(const char* text) {
    writeFile(STDOUT_HANDLE, nearToFar(text), lengthOf(text));
    writeFile(STDOUT_HANDLE, nearToFar("\r\n"), 2);
}

}  // namespace dos
