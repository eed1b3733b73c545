// The DOS and BIOS calls of the DOS host: memory blocks, files, the video mode, the keyboard.
// Paths are near (in the program's data segment); buffers may be anywhere.
#pragma once
#include <cstdint>

#include "hw/far_ptr.h"

namespace dos {

constexpr int32_t DOS_FAILED = -1;

uint16_t dataSegment();
// The far address of the program's own data.
FarPtr nearToFar(const void* p);

// INT 21h 48h/49h/4Ah. allocate gives the block's segment, 0 when DOS has no such block.
uint16_t allocateParagraphs(uint16_t paragraphs);
void freeSegment(uint16_t segment);
bool resizeSegment(uint16_t segment, uint16_t paragraphs);
uint16_t largestFreeParagraphs();

// INT 21h 3Dh/3Ch/3Fh/40h/3Eh/4300h. Handles or byte counts, DOS_FAILED on failure.
int32_t openFile(const char* path);
int32_t createFile(const char* path);
int32_t readFile(uint16_t handle, FarPtr buffer, uint16_t count);
int32_t writeFile(uint16_t handle, FarPtr buffer, uint16_t count);
// False when DOS could not close it (a file whose last sectors did not reach the disk).
bool closeFile(uint16_t handle);
// INT 21h 42h from the start (or, with fromEnd, the end): the new position or DOS_FAILED.
int32_t seekFile(uint16_t handle, uint32_t offset, bool fromEnd = false);
bool isFile(const char* path);
bool isDirectory(const char* path);
// INT 21h 60h: the full name DOS gives a path (drive, folders, upper case) in 128 bytes.
bool trueName(const char* path, char* name);
// INT 21h 39h; false when DOS made none (it may exist already).
bool makeDirectory(const char* path);  // exists and is neither a directory nor a volume label

// Reads up to bytes into a block of memory, 32 KB at a time; the bytes read or DOS_FAILED.
int32_t readFar(uint16_t handle, uint16_t segment, uint32_t bytes);
// Writes bytes from a far buffer, a chunk at a time; false when DOS wrote fewer.
bool writeFar(uint16_t handle, FarPtr buffer, uint32_t bytes);

// INT 10h 00h / 0Fh and INT 16h 00h.
void setVideoMode(uint8_t mode);
uint8_t videoMode();
void waitForKey();

}  // namespace dos
