// The loader: boots from the image, offers a program the DOS calls that VCHOST makes, and runs
// the image's command lines one after another. Files come from the image's table (read only)
// and go to the data disk; the console goes to port 0xE9, the data disk and, for a person, the
// screen.
#pragma once
#include <cstddef>
#include <cstdint>

#include "boot/image_format.h"
#include "hw/far_ptr.h"

namespace boot {

// The caller's registers at an interrupt (boot/loader/entry.S reads and writes them).
struct Registers {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint16_t ds, es;
    uint16_t carry;  // 0 or 1 on return; CARRY_KEEP leaves the caller's
};
constexpr uint16_t CARRY_KEEP = 2;

// ---- disk.cpp: the BIOS's disks, a sector at a time through one cache.
constexpr uint8_t NO_DRIVE = 0;
bool readSector(uint8_t drive, uint32_t lba, void* buffer);
bool writeSector(uint8_t drive, uint32_t lba, const void* buffer);
// The cached sector of drive at lba, read unless fresh (then zero-filled); nullptr on a
// failed read. markDirty before changing it; flushCache writes it back.
uint8_t* cachedSector(uint8_t drive, uint32_t lba, bool fresh = false);
void markDirty();
bool flushCache();

// ---- files.cpp: names, the two tables, handles.
constexpr uint16_t DOS_FILE_NOT_FOUND = 2;
constexpr uint16_t DOS_PATH_NOT_FOUND = 3;
constexpr uint16_t DOS_TOO_MANY_FILES = 4;
constexpr uint16_t DOS_ACCESS_DENIED = 5;
constexpr uint16_t DOS_BAD_HANDLE = 6;
constexpr uint16_t DOS_NO_MEMORY = 8;
constexpr uint16_t DOS_BAD_BLOCK = 9;
constexpr uint16_t DOS_BAD_FUNCTION = 1;

// Reads the image's header and file table, and the data disk's header when there is one.
bool mountDisks(uint8_t bootDrive);
const ImageHeader& imageHeader();
const Run& imageRun(uint16_t index);
bool hasDataDisk();
// A name in canonical form (see image_format.h) from a DOS path; false for a path on another
// drive or too long.
bool canonicalName(const char* path, char* name);
// The entries of a name: a file on the image, an output, a folder.
const Entry* findInput(const char* name);
bool isDirectory(const char* name);
// Results are handles (>= 0) or -DOS error.
int32_t openFile(const char* name, uint8_t access);
int32_t createFile(const char* name);
int32_t makeDirectory(const char* name);
int32_t readFile(uint16_t handle, FarPtr buffer, uint16_t count);
int32_t writeFile(uint16_t handle, FarPtr buffer, uint16_t count);
int32_t closeFile(uint16_t handle);
// 0 with position set, or the DOS error.
uint16_t seekFile(uint16_t handle, uint8_t whence, int32_t offset, uint32_t& position);
void closeAllFiles();
// The console of run (from 1): an output of its own on the data disk.
void beginRunOutputs(uint16_t run);
void consoleWrite(FarPtr bytes, uint16_t count);
void consoleText(const char* text);
// Records the exit code of a run in the data header.
void recordExit(uint16_t run, uint8_t code);
// The name of the file the last closeFile closed, when it was an output (else empty).
const char* lastClosedOutput();

// ---- memory.cpp: DOS memory blocks (arena chains) between the loader and the top of memory.
void resetMemory();
uint16_t memoryTop();
// Each gives the block's segment (>= 1), or 0 with largest set to what could be had.
uint16_t allocateBlock(uint16_t paragraphs, uint16_t owner, uint16_t& largest);
bool freeBlock(uint16_t segment);
// 0 on success, else the DOS error; largest is what the block could grow to.
uint16_t resizeBlock(uint16_t segment, uint16_t paragraphs, uint16_t& largest);
void setOwner(uint16_t segment, uint16_t owner);

// ---- far memory.
// The far address of the loader's own data.
FarPtr nearToFar(const void* p);
void copyFromFar(void* to, FarPtr from, uint16_t count);
void copyToFar(FarPtr to, const void* from, uint16_t count);
void fillFar(FarPtr to, uint8_t value, uint16_t count);
FarPtr normalised(uint32_t linear);
// A NUL-terminated string from far memory, cut at bytes - 1; false when it did not fit.
bool stringFromFar(char* to, FarPtr from, uint16_t bytes);

// ---- loader.cpp
void outb(uint16_t port, uint8_t value);
void debugText(const char* text);
void announce(const char* what, const char* detail = nullptr);
// A wait as at a key, announced when the run asks for it: the key (AX).
uint16_t waitAsForKey(const char* what, const char* detail);
// Ends the running program with code (INT 21h 4Ch).
[[noreturn]] void endProgram(uint8_t code);
uint16_t runningPsp();
uint32_t currentRunFlags();

size_t lengthOf(const char* s);
bool equal(const char* a, const char* b);
// Appends text to a NUL-terminated buffer of bytes; false when it was cut.
bool append(char* buffer, size_t bytes, const char* text);
void appendNumber(char* buffer, size_t bytes, uint32_t value);

}  // namespace boot

extern "C" {
extern boot::Registers loaderRegs;
void loaderEnterProgram(uint32_t entry, uint32_t stack, uint32_t psp);
[[noreturn]] void loaderLeaveProgram();
uint16_t loaderCallBiosKey(uint32_t ax);
extern uint32_t loaderBiosInt16;
void loaderInt20();
void loaderInt21();
void loaderInt16();
void loaderDosCall();
void loaderKeyCall();
extern char loaderMainStackTop[];
}
