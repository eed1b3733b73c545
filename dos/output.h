// Text files and messages of the DOS host: a buffered writer over a DOS file handle, and the
// console.
#pragma once
#include <cstdint>

#include "hw/far_ptr.h"

namespace dos {

constexpr uint16_t STDOUT_HANDLE = 1;

class FileWriter {
   public:
    constexpr FileWriter() = default;
    // A new file (truncated when it exists); false when DOS cannot make it.
    bool create(const char* path);
    // Writes to an open handle the writer does not own (the console).
    void attach(uint16_t handle);
    bool isOpen() const { return open_; }
    void write(const char* bytes, uint16_t length);
    void text(const char* s);
    // Bytes from anywhere in memory, written straight through.
    void writeFar(FarPtr bytes, uint32_t length);
    void flush();
    // Flushes and closes; false when any write fell short.
    bool close();
    bool failed() const { return failed_; }

   private:
    // Zero-initialised throughout, so that a global writer takes no room in the program file.
    bool open_ = false;
    uint16_t handle_ = 0;
    bool owned_ = false;
    bool failed_ = false;
    uint16_t used_ = 0;
    char buffer_[512] = {};
};

// A message line to the console, CR LF added.
void say(const char* text);
// "VCHOST: FILE:NUMBER: WHAT" to the console: a fault in a line of a file VCHOST reads.
void sayLineError(const char* file, uint32_t number, const char* what);

}  // namespace dos
