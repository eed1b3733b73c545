// The loader's main: mounts the disks, installs the handlers, runs the image's command lines
// one after another and reports the highest exit code to the emulator (or to a person).
#include "boot/loader/loader.h"

// The calling program's registers: the DOS and key handlers take their arguments from here and put
// their results back.
boot::Registers loaderRegs{};
// The BIOS's own keyboard vector, kept because installHandlers replaces it.
uint32_t loaderBiosInt16 = 0;

namespace boot {

namespace {

constexpr uint16_t PSP_PARAGRAPHS = 0x10;
constexpr uint16_t ENVIRONMENT_PARAGRAPHS = 16;
// Below 64 KB so that a count fits 16 bits, and a multiple of 16 so that each chunk starts on a
// paragraph.
constexpr uint16_t CHUNK_BYTES = 0x8000;

// The start of an MZ file, read straight into this structure, so order and sizes must match the
// file format.
struct MzHeader {
    uint16_t magic;
    uint16_t lastPageBytes;
    uint16_t pages;
    uint16_t relocations;
    uint16_t headerParagraphs;
    uint16_t minimumExtra;
    uint16_t maximumExtra;
    uint16_t ss;
    uint16_t sp;
    uint16_t checksum;
    uint16_t ip;
    uint16_t cs;
    uint16_t relocationTable;
    uint16_t overlay;
};

// Segment of the running program's PSP; 0 between runs.
constinit uint16_t psp = 0;
constinit uint32_t runFlags = 0;
constinit uint8_t exitCode = 0;
// True when the last byte sent to the console port ended a line; announce relies on it.
constinit bool lineStart = true;

// Interrupts are off during the copy so that none can use a half-written vector. Vector 21h lies
// at 0:0084h.
void setVector(uint8_t number, FarPtr handler) {
    asm volatile("cli" ::: "memory");
    copyToFar(FarPtr{uint16_t(number * 4), 0}, &handler, sizeof handler);
    asm volatile("sti" ::: "memory");
}

// Ctrl-C and critical errors have no DOS behind them here; a program's handlers are only kept.
const uint8_t IGNORE_BREAK[] = {0xCF};               // iret
const uint8_t FAIL_CRITICAL[] = {0xB0, 0x03, 0xCF};  // mov al,3; iret

// A short read and a negative error both differ from count, so either one counts as failure.
bool readExactly(uint16_t handle, FarPtr to, uint16_t count) {
    return readFile(handle, to, count) == int32_t(count);
}

// Loads the program of run into a fresh memory arena: its environment, PSP and image. False
// with a message when it cannot be.
bool loadProgram(const Run& run, uint32_t& entry, uint32_t& stack) {
    char name[NAME_BYTES];
    if (!canonicalName(run.program, name) || findInput(name) == nullptr) {
        consoleText("vgacell boot: no program ");
        consoleText(run.program);
        consoleText(" on the image\r\n");
        return false;
    }
    const int32_t handle = openFile(name, 0);
    if (handle < 0) return false;
    MzHeader mz;
    bool good = readExactly(uint16_t(handle), nearToFar(&mz), sizeof mz) && mz.magic == 0x5A4D;
    // The size counts 512-byte pages, the last perhaps partly used: 3 pages with 100 bytes in the
    // last make 1536 - 412 = 1124 bytes. With a 32-paragraph header, 612 bytes of module remain,
    // which round up to 39 paragraphs.
    uint32_t fileBytes = mz.pages * 512u;
    if (mz.lastPageBytes != 0) fileBytes -= 512u - mz.lastPageBytes;
    const uint32_t moduleBytes = fileBytes - mz.headerParagraphs * 16u;
    const uint32_t moduleParagraphs = (moduleBytes + 15) / 16;
    // Rejects a header at least as large as the file, for which the subtraction above would have
    // wrapped or left nothing to load.
    good = good && fileBytes > mz.headerParagraphs * 16u;

    uint16_t largest = 0;
    const uint16_t environment = allocateBlock(ENVIRONMENT_PARAGRAPHS, 0xFFFF, largest);
    // Asks for more than real mode can hold just to learn the largest free block. It comes after
    // the environment's allocation, so largest is what truly remains for the program.
    allocateBlock(0xFFFF, 0xFFFF, largest);
    const uint32_t needed = PSP_PARAGRAPHS + moduleParagraphs + mz.minimumExtra;
    if (!good || environment == 0 || largest < needed) {
        consoleText("vgacell boot: ");
        consoleText(run.program);
        consoleText(good ? " does not fit in memory\r\n" : " is not an MZ program\r\n");
        closeFile(uint16_t(handle));
        return false;
    }
    psp = allocateBlock(largest, 0xFFFF, largest);
    setOwner(environment, psp);
    setOwner(psp, psp);

    // The environment: one string, then the count 1 and the program's full name.
    char text[24 + NAME_BYTES] = "PATH=C:\\";
    // "PATH=C:\" has 8 characters, so bytes 8 and 9 are the zeros ending the string and the list,
    // 10 and 11 hold the count 1, and the program's name starts at 12.
    size_t at = lengthOf(text) + 2;
    text[at - 1] = 0;
    text[at++] = 1;
    text[at++] = 0;
    text[at] = 0;
    append(text + at, sizeof text - at, "C:\\");
    append(text + at, sizeof text - at, name);
    fillFar(FarPtr{0, environment}, 0, ENVIRONMENT_PARAGRAPHS * 16);
    copyToFar(FarPtr{0, environment}, text, uint16_t(at + lengthOf(text + at) + 1));

    uint8_t prefix[256] = {};
    prefix[0] = 0xCD;  // int 20h
    prefix[1] = 0x20;
    // The first segment past the program's block; programs read it at PSP offset 2 to see how much
    // memory they have.
    const uint16_t end = uint16_t(psp + largest);
    prefix[2] = uint8_t(end);
    prefix[3] = uint8_t(end >> 8);
    prefix[0x2C] = uint8_t(environment);
    prefix[0x2D] = uint8_t(environment >> 8);
    prefix[0x50] = 0xCD;  // int 21h; retf
    prefix[0x51] = 0x21;
    prefix[0x52] = 0xCB;
    const size_t tail = lengthOf(run.tail);
    // As COMMAND.COM gives it: a space, the arguments, a carriage return.
    prefix[0x80] = uint8_t(tail + 1);
    prefix[0x81] = ' ';
    for (size_t i = 0; i < tail && i < 125; ++i) prefix[0x82 + i] = uint8_t(run.tail[i]);
    // At most 125 characters fit, since 82h + 125 is FFh, the PSP's last byte, which the return
    // then takes.
    prefix[0x82 + (tail < 125 ? tail : 125)] = 0x0D;
    copyToFar(FarPtr{0, psp}, prefix, sizeof prefix);

    // The module follows the 256 bytes of the PSP directly.
    const uint16_t load = uint16_t(psp + PSP_PARAGRAPHS);
    uint32_t position;
    good = seekFile(uint16_t(handle), 0, int32_t(mz.headerParagraphs * 16u), position) == 0;
    // A module may exceed 64 KB, so each chunk gets its own normalised address. 70000 bytes are
    // read as 32768, 32768 and 4464.
    for (uint32_t done = 0; good && done < moduleBytes; done += CHUNK_BYTES) {
        const uint32_t left = moduleBytes - done;
        good = readExactly(uint16_t(handle), normalised(load * 16u + done),
                           uint16_t(left < CHUNK_BYTES ? left : CHUNK_BYTES));
    }
    good = good && seekFile(uint16_t(handle), 0, mz.relocationTable, position) == 0;
    // Each item names a word in the module that holds a segment relative to its start. Adding load
    // makes it real: with load 2000h, 0123h becomes 2123h. The module must be in memory before
    // this.
    for (uint16_t i = 0; good && i < mz.relocations; ++i) {
        FarPtr item;
        good = readExactly(uint16_t(handle), nearToFar(&item), sizeof item);
        const FarPtr at{item.offset, uint16_t(load + item.segment)};
        uint16_t word;
        copyFromFar(&word, at, 2);
        word = uint16_t(word + load);
        copyToFar(at, &word, 2);
    }
    closeFile(uint16_t(handle));
    if (!good) {
        consoleText("vgacell boot: ");
        consoleText(run.program);
        consoleText(" could not be read\r\n");
        return false;
    }
    // The header's CS and SS are relative to load, and the sum wraps at 16 bits, so FFF0h reaches
    // back to the PSP. The segment is in the upper half and the offset in the lower.
    entry = uint32_t(uint16_t(load + mz.cs)) << 16 | mz.ip;
    stack = uint32_t(uint16_t(load + mz.ss)) << 16 | mz.sp;
    return true;
}

// index counts from 0, while announcements and the data disk number runs from 1. run refers to
// imageRun's shared buffer, which must not be refilled before the program is loaded.
uint8_t runOne(uint16_t index) {
    const Run& run = imageRun(index);
    char number[8] = "";
    appendNumber(number, sizeof number, index + 1u);
    runFlags = run.flags;
    resetMemory();
    // Comes before loading, so that messages from loadProgram are recorded in this run's console
    // record.
    beginRunOutputs(uint16_t(index + 1));
    // Set again for each run, because the previous program may have put its own handlers there.
    setVector(0x22, FarPtr{0, 0});
    setVector(0x23, nearToFar(IGNORE_BREAK));
    setVector(0x24, nearToFar(FAIL_CRITICAL));
    announce("run", number);
    uint32_t entry = 0;
    uint32_t stack = 0;
    if (!loadProgram(run, entry, stack)) {
        exitCode = EXIT_LOADER_FAILED;
    } else {
        // Cleared so that an earlier run's code cannot be taken for this one's; endProgram stores
        // the real one.
        exitCode = 0;
        loaderEnterProgram(entry, stack, psp);
    }
    // Closing comes before recordExit, so outputs the program left open are saved before the run
    // is marked done.
    closeAllFiles();
    psp = 0;
    recordExit(uint16_t(index + 1), exitCode);
    char detail[16] = "";
    append(detail, sizeof detail, number);
    append(detail, sizeof detail, " ");
    appendNumber(detail, sizeof detail, exitCode);
    // Sent only after recordExit, so whoever waits for this line can already read the run's
    // results on the data disk. Run 2 ending with 0 is announced with "2 0".
    announce("exit", detail);
    return exitCode;
}

// The handlers live in the loader's one segment: CS is DS.
void installHandlers() {
    setVector(0x20, nearToFar(reinterpret_cast<const void*>(loaderInt20)));
    setVector(0x21, nearToFar(reinterpret_cast<const void*>(loaderInt21)));
    setVector(0x16, nearToFar(reinterpret_cast<const void*>(loaderInt16)));
}

// Tries each way of stopping in turn: the emulator's exit port, then the breakpoint, and on a
// machine that has neither, a halt with interrupts off.
[[noreturn]] void finish(uint8_t code) {
    char detail[8] = "";
    appendNumber(detail, sizeof detail, code);
    announce("done", detail);
    if ((imageHeader().flags & IMAGE_CONSOLE_ON_SCREEN) != 0) {
        consoleText("\r\nvgacell boot: finished with exit code ");
        consoleText(detail);
        consoleText("; the machine can be switched off.\r\n");
    }
    outb(QEMU_EXIT_PORT, code);
    asm volatile("xchgw %%bx, %%bx" ::: "memory");  // Bochs's magic breakpoint
    for (;;) asm volatile("cli\n\thlt");
}

}  // namespace

size_t lengthOf(const char* s) {
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

bool equal(const char* a, const char* b) {
    size_t i = 0;
    for (; a[i] != 0; ++i)
        if (a[i] != b[i]) return false;
    // Without this test a string would equal any longer one that starts with it.
    return b[i] == 0;
}

// buffer must already hold a terminated string, and bytes is its whole size, terminator included.
// False means the text did not fit.
bool append(char* buffer, size_t bytes, const char* text) {
    size_t at = lengthOf(buffer);
    for (; *text != 0; ++text) {
        if (at + 1 >= bytes) return false;
        buffer[at++] = *text;
    }
    buffer[at] = 0;
    return true;
}

void appendNumber(char* buffer, size_t bytes, uint32_t value) {
    char digits[12];
    size_t n = 0;
    // Digits come out lowest first and are reversed below. The loop runs at least once, so 0 gives
    // "0"; the largest 32-bit value has 10 digits and fits.
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[12];
    for (size_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = 0;
    append(buffer, bytes, text);
}

void outb(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
    // Tracking here catches all console output, from programs and loader alike.
    if (port == CONSOLE_PORT) lineStart = value == '\n';
}

void debugText(const char* text) {
    for (; *text != 0; ++text) outb(CONSOLE_PORT, uint8_t(*text));
}

// Starts on a new line even if a program stopped in the middle of one, so the prefix is always
// first on its line. Goes to the port alone, not to the screen or the console record.
void announce(const char* what, const char* detail) {
    if (!lineStart) outb(CONSOLE_PORT, '\n');
    debugText(ANNOUNCE_PREFIX);
    debugText(what);
    if (detail != nullptr) {
        outb(CONSOLE_PORT, ' ');
        debugText(detail);
    }
    outb(CONSOLE_PORT, '\n');
}

// Announcing has priority: with that flag set, a real key is awaited even if RUN_KEY_AT_ONCE is
// set too. Without either flag it waits silently for the BIOS's key.
uint16_t waitAsForKey(const char* what, const char* detail) {
    if ((runFlags & RUN_ANNOUNCE_WAITS) != 0) {
        announce(what, detail);
    } else if ((runFlags & RUN_KEY_AT_ONCE) != 0) {
        return 0x1C0D;  // Enter
    }
    return loaderCallBiosKey(0);
}

[[noreturn]] void endProgram(uint8_t code) {
    // Stored first because the next call abandons the program, and runOne goes on after
    // loaderEnterProgram and reads the code there.
    exitCode = code;
    loaderLeaveProgram();
}

uint16_t runningPsp() { return psp; }
uint32_t currentRunFlags() { return runFlags; }

}  // namespace boot

// Returns the key in AX and keeps EAX's upper half.
extern "C" void loaderKeyCall() {
    const uint16_t key = boot::waitAsForKey("wait", "key");
    loaderRegs.eax = (loaderRegs.eax & 0xFFFF0000u) | key;
}

extern "C" [[noreturn]] void loaderMain(uint32_t drive) {
    using namespace boot;
    if (!mountDisks(uint8_t(drive))) {
        // No header says where the console goes: a person at the machine must see this too.
        const char* text = "vgacell boot: this disk holds no image header and file table\r\n";
        // Avoids consoleText, whose screen output depends on a flag in the header that could not
        // be read.
        debugText(text);
        for (; *text != 0; ++text) {
            uint16_t ax = uint16_t(0x0E00 | uint8_t(*text));
            asm volatile("int $0x10" : "+a"(ax) : "b"(uint16_t(7)) : "memory", "cc");
        }
        finish(EXIT_LOADER_FAILED);
    }
    FarPtr bios16;
    // Must be read before installHandlers, or it would be the loader's own handler.
    copyFromFar(&bios16, FarPtr{0x16 * 4, 0}, sizeof bios16);
    loaderBiosInt16 = farPtrToU32(bios16);
    installHandlers();
    uint8_t highest = 0;
    const uint32_t runs = imageHeader().runCount;
    if (runs == 0) debugText("vgacell boot: the image has no command line to run\n");
    // A failed run does not stop the later ones; its code only takes part in the maximum. An image
    // with no runs ends as a loader failure.
    for (uint16_t i = 0; i < runs; ++i) {
        const uint8_t code = runOne(i);
        if (code > highest) highest = code;
    }
    finish(runs == 0 ? EXIT_LOADER_FAILED : highest);
}
