/* HELLO.EXE: the smallest host of the vgacell driver. It loads VGACELL.DRV, gives it the
   host services with plain DOS calls, opens it on a configuration (V350C.RES unless the
   command line names another), writes a line of text, has a rectangle drawn, waits for a key
   and closes the driver.

       HELLO [/NOWAIT] [CONFIG.RES]

   /NOWAIT skips the wait for a key (for unattended runs); the program then reports the
   colour it reads back from the middle of the rectangle. Exit code 0: all went well.

   Built with GCC's 16-bit mode (examples/dos/CMakeLists.txt), which has no far calls:
   start.S holds them and the service stubs, where a DOS compiler would use far pascal
   functions that load their own data segment. */
#include "vgacell.h"

extern vc_u32 helloFarCall(vc_u32 procedure, const vc_u16 *words, vc_u32 count);
extern const vc_u16 helloServiceStubs[];

/* ---- DOS and far memory ---------------------------------------------------------------- */

static vc_u16 dataSegment(void) {
    vc_u16 segment;
    __asm__("movw %%ds, %0" : "=r"(segment));
    return segment;
}

static VC_FARPTR nearToFar(const void *p) { return VC_MK_FP(dataSegment(), (vc_u16)(vc_u32)p); }

static vc_u8 peekb(VC_FARPTR p) {
    vc_u8 value;
    __asm__ volatile("movw %w1, %%fs\n\tmovb %%fs:(%w2), %0"
                     : "=q"(value)
                     : "r"(VC_FP_SEG(p)), "b"(VC_FP_OFF(p))
                     : "memory");
    return value;
}

static void pokeb(VC_FARPTR p, vc_u8 value) {
    __asm__ volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%w1)"
                     :
                     : "r"(VC_FP_SEG(p)), "b"(VC_FP_OFF(p)), "q"(value)
                     : "memory");
}

static vc_u16 peekw(VC_FARPTR p) {
    return (vc_u16)(peekb(p) | peekb(VC_MK_FP(VC_FP_SEG(p), VC_FP_OFF(p) + 1)) << 8);
}

static void pokew(VC_FARPTR p, vc_u16 value) {
    pokeb(p, (vc_u8)value);
    pokeb(VC_MK_FP(VC_FP_SEG(p), VC_FP_OFF(p) + 1), (vc_u8)(value >> 8));
}

/* INT 21h with DS:DX a far buffer; the carry flag clear: AX, set: -1. */
static long dosCall(vc_u16 ax, vc_u16 bx, vc_u16 cx, VC_FARPTR buffer) {
    vc_u16 dx = VC_FP_OFF(buffer);
    int failed;
    __asm__ volatile("pushw %%ds\n\tmovw %w[segment], %%ds\n\tint $0x21\n\tpopw %%ds"
                     : "+a"(ax), "+d"(dx), "+c"(cx), "=@ccc"(failed)
                     : "b"(bx), [segment] "S"(VC_FP_SEG(buffer))
                     : "memory");
    return failed ? -1L : (long)ax;
}

static vc_u16 allocParagraphs(vc_u32 bytes) {
    vc_u16 ax = 0x4800, bx = (vc_u16)(bytes == 0 ? 1 : (bytes + 15) / 16);
    int failed;
    __asm__ volatile("int $0x21" : "+a"(ax), "+b"(bx), "=@ccc"(failed) : : "memory");
    return failed ? 0 : ax;
}

static void freeParagraphs(vc_u16 segment) {
    vc_u16 ax = 0x4900;
    __asm__ volatile("pushw %%es\n\tmovw %w1, %%es\n\tint $0x21\n\tpopw %%es"
                     : "+a"(ax)
                     : "r"(segment)
                     : "memory", "cc");
}

static void say(const char *text) {
    vc_u16 n = 0;
    while (text[n] != 0) ++n;
    dosCall(0x4000, 1, n, nearToFar(text));
}

static void sayNumber(vc_u16 value) {
    char digits[6];
    int at = 5;
    digits[5] = 0;
    do {
        digits[--at] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    say(digits + at);
}

/* ---- Objects, slots and the services ------------------------------------------------------ */

#define MAX_OBJECTS 4
#define HANDLE_BASE 0x00480000UL /* handles: this plus the row, never 0 */

static struct { vc_u16 segment; /* 0: the row is free */ } objects[MAX_OBJECTS];
static VC_HANDLE slots[2];
static VC_HANDLE deviceObject;
static vc_u16 serviceTable[VC_SERVICES_BYTES / 2];

static VC_HANDLE newObject(vc_u32 bytes) {
    int row;
    for (row = 0; row < MAX_OBJECTS; ++row)
        if (objects[row].segment == 0) {
            objects[row].segment = allocParagraphs(bytes);
            return objects[row].segment == 0 ? 0 : HANDLE_BASE + (vc_u32)row + 1;
        }
    return 0;
}

static vc_u16 objectSegment(VC_HANDLE handle) {
    const vc_u32 row = handle - HANDLE_BASE - 1;
    return row < MAX_OBJECTS ? objects[row].segment : 0;
}

static void freeObject(VC_HANDLE handle) {
    const vc_u16 segment = objectSegment(handle);
    if (segment == 0) return;
    freeParagraphs(segment);
    objects[handle - HANDLE_BASE - 1].segment = 0;
}

/* Draws a display list through the device object's primitives; only rectangles here. */
static vc_u16 render(VC_FARPTR params) {
    const VC_FARPTR list = VC_MK_FP(peekw(VC_MK_FP(VC_FP_SEG(params), VC_FP_OFF(params) + 10)),
                                    peekw(VC_MK_FP(VC_FP_SEG(params), VC_FP_OFF(params) + 8)));
    const vc_u16 device = objectSegment(deviceObject);
    const vc_u16 end = (vc_u16)(2 + peekw(list));
    vc_u16 at = 2, words[5];
    int i;
    while (at < end) {
        if (peekb(VC_MK_FP(VC_FP_SEG(list), VC_FP_OFF(list) + at)) != VC_DL_RECT || device == 0)
            return VC_DL_BAD_LIST;
        for (i = 0; i < 5; ++i)
            words[i] = peekw(VC_MK_FP(VC_FP_SEG(list), VC_FP_OFF(list) + at + 1 + 2 * i));
        helloFarCall(peekw(VC_MK_FP(device, 0x10C + 4 * VC_PRIM_FILL_RECT)) |
                         (vc_u32)peekw(VC_MK_FP(device, 0x10C + 4 * VC_PRIM_FILL_RECT + 2)) << 16,
                     words, 5);
        at = (vc_u16)(at + 11);
    }
    return 0;
}

/* One service call: words as the driver pushed them, the last pushed at index 0. */
vc_u32 helloService(vc_u32 offset, const vc_u16 *stack, vc_u32 count) {
#define W(i) stack[count - 1 - (i)] /* argument words in push order */
#define DW(i) ((vc_u32)W(i) << 16 | W((i) + 1))
#define FP(i) VC_MK_FP(W(i), W((i) + 1))
    VC_HANDLE handle;
    vc_u16 i;
    long got;
    switch (offset) {
        case VC_SVC_ALLOC_OBJECT: /* kind, size, slot */
            handle = newObject(W(1));
            if (handle != 0 && W(2) < 2) slots[W(2)] = handle;
            return handle;
        case VC_SVC_FREE_OBJECT: /* handle, size */
            freeObject(DW(0));
            return 0;
        case VC_SVC_ALLOC_MEM: /* size */
            return (vc_u32)allocParagraphs(DW(0)) << 16;
        case VC_SVC_FREE_MEM: /* block, size */
            freeParagraphs(VC_FP_SEG(FP(0)));
            return 0;
        case VC_SVC_BIND_SLOT: /* handle, slot */
            if (W(2) < 2) slots[W(2)] = DW(0);
            return 0;
        case VC_SVC_SLOT_ADDRESS: /* slot */
            return W(0) < 2 ? (vc_u32)objectSegment(slots[W(0)]) << 16 : 0;
        case VC_SVC_RESOLVE_FILE: /* path buffer, name: fonts lie in the current folder */
            for (i = 0; i < 13; ++i) {
                const vc_u8 c = peekb(VC_MK_FP(W(2), W(3) + i));
                pokeb(VC_MK_FP(W(0), W(1) + i), c);
                if (c == 0) return 0;
            }
            return 1;
        case VC_SVC_OPEN_FILE: /* file variable, path */
            got = dosCall(0x3D00, 0, 0, FP(2));
            if (got < 0) return 0;
            pokew(FP(0), (vc_u16)got);
            pokew(VC_MK_FP(W(0), W(1) + 2), 0);
            return 1;
        case VC_SVC_READ_FILE: /* file, count, buffer, count read */
            got = dosCall(0x3F00, (vc_u16)DW(0), W(2), FP(3));
            pokew(FP(5), got < 0 ? 0 : (vc_u16)got);
            return got == (long)W(2) ? 0 : 1;
        case VC_SVC_CLOSE_FILE: /* file variable */
            dosCall(0x3E00, peekw(FP(0)), 0, nearToFar(0));
            return 0;
        case VC_SVC_OPEN_DEVICE: /* device object, a value the driver leaves unset */
            deviceObject = DW(0);
            return 1;
        case VC_SVC_RENDER_GRAPHIC: /* device, parameter record */
            return render(FP(1));
        default: /* begin graphic, close device, the relays, mapping the window at A000h */
            return 0;
    }
#undef W
#undef DW
#undef FP
}

/* ---- The driver --------------------------------------------------------------------------- */

static vc_u16 driverSegment;

static vc_u32 entry(int slot, const vc_u16 *words, vc_u16 count) {
    const VC_FARPTR at = VC_MK_FP(driverSegment, 4 * slot);
    const vc_u32 procedure = peekw(at) | (vc_u32)peekw(VC_MK_FP(driverSegment, 4 * slot + 2)) << 16;
    return helloFarCall(procedure, words, count);
}

/* Moves to position (from the start, how 0, or the end, how 2); the new position or -1. */
static long seek(vc_u16 handle, vc_u16 position, vc_u16 how) {
    return dosCall((vc_u16)(0x4200 | how), handle, 0, VC_MK_FP(dataSegment(), position));
}

static long openRead(const char *name, vc_u16 *handle) {
    const long opened = dosCall(0x3D00, 0, 0, nearToFar(name));
    if (opened < 0) return -1;
    *handle = (vc_u16)opened;
    return seek(*handle, 0, 2); /* the file's size, under 64 KB */
}

/* Reads an MZ image into DOS memory and adds the load segment to each word its relocation
   table lists. */
static int loadDriver(const char *name) {
    vc_u16 file, header[14], relocation[2], i;
    vc_u32 moduleBytes;
    const long size = openRead(name, &file);
    if (size < 0) return 0;
    if (seek(file, 0, 0) < 0 || dosCall(0x3F00, file, 28, nearToFar(header)) != 28 ||
        header[0] != 0x5A4D)
        return 0;
    moduleBytes = (header[2] - (header[1] != 0)) * 512UL + header[1] - header[4] * 16UL;
    if (moduleBytes < VC_IMAGE_HEAD_BYTES || moduleBytes > 0xFFF0) return 0;
    driverSegment = allocParagraphs(moduleBytes + header[5] * 16UL);
    if (driverSegment == 0 || seek(file, (vc_u16)(header[4] * 16), 0) < 0 ||
        dosCall(0x3F00, file, (vc_u16)moduleBytes, VC_MK_FP(driverSegment, 0)) != (long)moduleBytes)
        return 0;
    for (i = 0; i < header[3]; ++i) {
        VC_FARPTR at;
        if (seek(file, (vc_u16)(header[12] + 4 * i), 0) < 0 ||
            dosCall(0x3F00, file, 4, nearToFar(relocation)) != 4)
            return 0;
        at = VC_MK_FP(driverSegment + relocation[1], relocation[0]);
        pokew(at, (vc_u16)(peekw(at) + driverSegment));
    }
    dosCall(0x3E00, file, 0, nearToFar(0));
    return 1;
}

/* The configuration file as a host object, which DrvOpen takes over and frees. */
static VC_HANDLE loadConfiguration(const char *name) {
    vc_u16 file;
    const long size = openRead(name, &file);
    VC_HANDLE handle;
    if (size <= 0 || seek(file, 0, 0) < 0) return 0;
    handle = newObject((vc_u32)size);
    if (handle != 0 &&
        dosCall(0x3F00, file, (vc_u16)size, VC_MK_FP(objectSegment(handle), 0)) != size) {
        freeObject(handle);
        handle = 0;
    }
    dosCall(0x3E00, file, 0, nearToFar(0));
    return handle;
}

/* The colour number of a pixel, read plane by plane (Read Map Select). */
static vc_u16 pixelColour(vc_u16 x, vc_u16 y) {
    const VC_FARPTR at = VC_MK_FP(0xA000, y * 128 + x / 8);
    vc_u16 plane, colour = 0;
    for (plane = 0; plane < 4; ++plane) {
        const vc_u16 select = (vc_u16)(plane << 8 | 4);
        __asm__ volatile("outw %w0, %w1" : : "a"(select), "d"((vc_u16)0x3CE));
        if (peekb(at) & (0x80 >> (x % 8))) colour |= (vc_u16)(1 << plane);
    }
    return colour;
}

static int sameText(const char *a, const char *b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

static const char text[] = "Hello from a host written in C";
static vc_u8 graphic[VC_GRAPHIC_PARAMS_OFFSET + sizeof(VcGraphicParams)];
static vc_u8 rectangle[] = {11, 0, VC_DL_RECT, 44, 1, 100, 0, 200, 0, 80, 0, 4, 0}; /* 300,100 */

int helloMain(vc_u16 psp) {
    char config[80];
    int wait = 1, n = 0;
    vc_u16 i, length = peekb(VC_MK_FP(psp, 0x80)), words[7], colour;
    VcScreenInfo info;
    VC_HANDLE resource, object;
    vc_i16 status;
    for (i = 0; i <= length; ++i) { /* the command line: /NOWAIT and a file name */
        const char c = i < length ? (char)peekb(VC_MK_FP(psp, 0x81 + i)) : ' ';
        if (c != ' ' && c != '\t' && c != '\r' && n < 79) {
            config[n++] = (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        } else if (n > 0) {
            config[n] = 0;
            if (config[0] != '/') break;
            if (!sameText(config, "/NOWAIT"))
                return say("usage: HELLO [/NOWAIT] [CONFIG.RES]\r\n"), 2;
            wait = 0;
            n = 0;
        }
    }
    if (n == 0) {
        const char fallback[] = "V350C.RES";
        for (i = 0; i < sizeof fallback; ++i) config[i] = fallback[i];
    }
    for (i = 0; helloServiceStubs[2 * i] != 0; ++i) {
        serviceTable[helloServiceStubs[2 * i] / 2] = helloServiceStubs[2 * i + 1];
        __asm__("movw %%cs, %0" : "=r"(serviceTable[helloServiceStubs[2 * i] / 2 + 1]));
    }
    if (!loadDriver("VGACELL.DRV")) return say("HELLO: cannot load VGACELL.DRV\r\n"), 1;
    resource = loadConfiguration(config);
    if (resource == 0) return say("HELLO: cannot read the configuration\r\n"), 1;

    words[0] = dataSegment(); /* DrvOpen (services, resource, 0, 0, 0) */
    words[1] = (vc_u16)(vc_u32)serviceTable;
    words[2] = (vc_u16)(resource >> 16);
    words[3] = (vc_u16)resource;
    words[4] = words[5] = words[6] = 0;
    status = (vc_i16)entry(VC_SLOT_OPEN, words, VC_WORDS_OPEN);
    if (status != VC_OK) {
        say("HELLO: the driver did not open, status ");
        sayNumber((vc_u16)status);
        return say("\r\n"), 1;
    }
    words[0] = dataSegment();
    words[1] = (vc_u16)(vc_u32)&info;
    entry(VC_SLOT_GET_INFO, words, VC_WORDS_GET_INFO);

    words[0] = 2, words[1] = 1; /* column, row */
    entry(VC_SLOT_SET_POSITION, words, VC_WORDS_SET_POSITION);
    words[0] = sizeof text - 1, words[1] = dataSegment(), words[2] = (vc_u16)(vc_u32)text;
    words[3] = 3; /* foreground colour index */
    entry(VC_SLOT_WRITE_TEXT, words, VC_WORDS_WRITE_TEXT);

    /* A graphic object whose graphicData points at the display list. */
    pokew(nearToFar(graphic + VC_GRAPHIC_PARAMS_OFFSET + 8), (vc_u16)(vc_u32)rectangle);
    pokew(nearToFar(graphic + VC_GRAPHIC_PARAMS_OFFSET + 10), dataSegment());
    object = newObject(sizeof graphic);
    for (i = 0; object != 0 && i < sizeof graphic; ++i)
        pokeb(VC_MK_FP(objectSegment(object), i), graphic[i]);
    words[0] = (vc_u16)(object >> 16), words[1] = (vc_u16)object;
    status = (vc_i16)entry(VC_SLOT_DRAW_GRAPHIC, words, VC_WORDS_DRAW_GRAPHIC);
    freeObject(object);
    colour = pixelColour(400, 140);

    if (wait) {
        vc_u16 ax = 0;
        __asm__ volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
    }
    entry(VC_SLOT_CLOSE, words, VC_WORDS_CLOSE);
    freeParagraphs(driverSegment);
    say("HELLO: ");
    sayNumber(info.textColumns);
    say(" x ");
    sayNumber((vc_u16)(info.lastTextRow + 1));
    say(" cells; the rectangle drew with result ");
    sayNumber((vc_u16)status);
    say(" and shows colour ");
    sayNumber(colour);
    say("\r\n");
    return status == 0 && colour == 4 ? 0 : 1;
}
