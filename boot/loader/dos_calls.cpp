// INT 21h: the DOS calls a program like VCHOST makes, on the loader's files and memory. A call
// the loader does not offer fails with error 1 and is named on the console.
#include "boot/loader/loader.h"

namespace boot {

namespace {

constexpr uint16_t PATH_BYTES = 128;

uint8_t ah() { return uint8_t(loaderRegs.eax >> 8); }
uint8_t al() { return uint8_t(loaderRegs.eax); }
uint16_t bx() { return uint16_t(loaderRegs.ebx); }
uint16_t cx() { return uint16_t(loaderRegs.ecx); }
uint16_t dx() { return uint16_t(loaderRegs.edx); }

// Changes the low 16 bits only; a program using 32-bit registers keeps its upper half.
void setWord(uint32_t& reg, uint16_t value) { reg = (reg & 0xFFFF0000u) | value; }
void setAx(uint16_t value) { setWord(loaderRegs.eax, value); }

void succeed() { loaderRegs.carry = 0; }
void fail(uint16_t error) {
    setAx(error);
    loaderRegs.carry = 1;
}

// A result that is a value (>= 0) or -error.
void result(int32_t value) {
    if (value < 0) {
        fail(uint16_t(-value));
    } else {
        setAx(uint16_t(value));
        succeed();
    }
}

// The canonical name of the path at DS:offset; false (and the call failed) when it has none.
bool pathArgument(uint16_t offset, char* name) {
    char path[PATH_BYTES];
    if (!stringFromFar(path, FarPtr{offset, loaderRegs.ds}, sizeof path) ||
        !canonicalName(path, name)) {
        fail(DOS_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

// AH must be turned into digits before fail overwrites AX with the error code.
void unsupported() {
    char text[48] = "vgacell boot: no DOS call AH=";
    const char* digits = "0123456789ABCDEF";
    const char hex[4] = {digits[ah() >> 4], digits[ah() & 15], 'h', 0};
    append(text, sizeof text, hex);
    append(text, sizeof text, "\r\n");
    consoleText(text);
    fail(DOS_BAD_FUNCTION);
}

}  // namespace

}  // namespace boot

// Runs one DOS call from the registers in loaderRegs and leaves the answer there. The calls that
// cannot fail, such as 19h, 30h and 35h, leave the stored carry as it was.
extern "C" void loaderDosCall() {
    using namespace boot;
    char name[NAME_BYTES];
    uint16_t largest = 0;
    switch (ah()) {
        case 0x02: {
            const char text[2] = {char(dx()), 0};
            consoleText(text);
            break;
        }
        case 0x19:
            setAx(uint16_t((loaderRegs.eax & 0xFF00) | 2));  // C:
            break;
        case 0x25:
            // Offset and segment are stored by two copies, so interrupts stay off between them;
            // otherwise an interrupt could jump through a half-changed vector. For AL=21h the two
            // words lie at 0:0084h and 0:0086h.
            asm volatile("cli" ::: "memory");
            copyToFar(FarPtr{uint16_t(al() * 4), 0}, &loaderRegs.edx, 2);
            copyToFar(FarPtr{uint16_t(al() * 4 + 2), 0}, &loaderRegs.ds, 2);
            asm volatile("sti" ::: "memory");
            break;
        case 0x30:
            setAx(0x0005);  // 5.0
            setWord(loaderRegs.ebx, 0);
            setWord(loaderRegs.ecx, 0);
            break;
        case 0x35: {
            FarPtr p;
            // A vector table entry is an offset followed by a segment, the same layout as FarPtr,
            // so it can be copied whole.
            copyFromFar(&p, FarPtr{uint16_t(al() * 4), 0}, sizeof p);
            setWord(loaderRegs.ebx, p.offset);
            loaderRegs.es = p.segment;
            break;
        }
        case 0x39:
            if (pathArgument(dx(), name)) result(makeDirectory(name));
            break;
        case 0x3C:
            if (pathArgument(dx(), name)) result(createFile(name));
            break;
        case 0x3D:
            if (pathArgument(dx(), name)) result(openFile(name, al()));
            break;
        case 0x3E:
            result(closeFile(bx()));
            // The name is non-empty only when this close was of a writable output, so closing an
            // input or a device never pauses. The result is already in loaderRegs by then, and the
            // wait's key is dropped.
            if (!loaderRegs.carry && lastClosedOutput()[0] != 0 &&
                (currentRunFlags() & RUN_PAUSE_AFTER_OUTPUTS) != 0) {
                char closed[NAME_BYTES];
                closed[0] = 0;
                append(closed, sizeof closed, lastClosedOutput());
                waitAsForKey("closed", closed);
            }
            break;
        case 0x3F:
            result(readFile(bx(), FarPtr{dx(), loaderRegs.ds}, cx()));
            break;
        case 0x40:
            result(writeFile(bx(), FarPtr{dx(), loaderRegs.ds}, cx()));
            break;
        // The offset arrives as CX:DX and the new position returns as DX:AX. CX=1 with DX=10h
        // means 10010h, and an absolute seek there returns DX=1, AX=10h.
        case 0x42: {
            uint32_t position = 0;
            const uint16_t error =
                seekFile(bx(), al(), int32_t(uint32_t(cx()) << 16 | dx()), position);
            if (error != 0) {
                fail(error);
            } else {
                setAx(uint16_t(position));
                setWord(loaderRegs.edx, uint16_t(position >> 16));
                succeed();
            }
            break;
        }
        case 0x43:
            // Attributes are made up: 10h for a folder and 20h for a file.
            if (!pathArgument(dx(), name)) break;
            if (al() > 1) {
                fail(DOS_BAD_FUNCTION);
            } else if (isDirectory(name)) {
                setWord(loaderRegs.ecx, 0x10);
                succeed();
            } else {
                // Existence is tested by opening the file for reading, and the handle is given
                // back at once. As it is not writable, closing it writes nothing to the data disk.
                const int32_t handle = openFile(name, 0);
                if (handle < 0) {
                    fail(uint16_t(-handle));
                } else {
                    closeFile(uint16_t(handle));
                    if (al() == 0) setWord(loaderRegs.ecx, 0x20);  // setting attributes is ignored
                    succeed();
                }
            }
            break;
        case 0x48: {
            // The block is owned by the running program's PSP. When no block is big enough, BX
            // tells the program the largest size it could ask for instead.
            const uint16_t segment = allocateBlock(bx(), runningPsp(), largest);
            if (segment == 0) {
                fail(DOS_NO_MEMORY);
                setWord(loaderRegs.ebx, largest);
            } else {
                setAx(segment);
                succeed();
            }
            break;
        }
        case 0x49:
            if (freeBlock(loaderRegs.es))
                succeed();
            else
                fail(DOS_BAD_BLOCK);
            break;
        case 0x4A: {
            // The segment to resize is in ES and the new size in paragraphs is in BX. As with 48h,
            // a failure returns the largest possible size in BX.
            const uint16_t error = resizeBlock(loaderRegs.es, bx(), largest);
            if (error != 0) {
                fail(error);
                setWord(loaderRegs.ebx, largest);
            } else {
                succeed();
            }
            break;
        }
        case 0x4C:
            // Does not return, so control cannot run on into the PSP calls below.
            endProgram(al());
        case 0x51:
        case 0x62:
            setWord(loaderRegs.ebx, runningPsp());
            break;
        // Reads the path at DS:SI and writes its full form to ES:DI, terminating zero included.
        // For "data/../a.txt" the canonical name is "A.TXT" and the program receives "C:\A.TXT".
        case 0x60: {
            if (!pathArgument(uint16_t(loaderRegs.esi), name)) break;
            char full[PATH_BYTES] = "C:\\";
            if (!append(full, sizeof full, name)) {
                fail(DOS_PATH_NOT_FOUND);
                break;
            }
            copyToFar(FarPtr{uint16_t(loaderRegs.edi), loaderRegs.es}, full,
                      uint16_t(lengthOf(full) + 1));
            setAx(0);
            succeed();
            break;
        }
        default:
            unsupported();
            break;
    }
}
