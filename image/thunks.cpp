// The image's far procedures, generated from the one list in frame/entries.h: the entry
// table at image offset 0, one stub per routine, and the C++ handler each stub reaches
// through vgacellEnter (entry.S). A stub pushes its argument word count and its handler,
// calls the common entry, and returns with retf removing the caller's words. A routine that
// the list names in two slots (DrvSetPosition, slots 5 and 19) is one stub: both slots hold
// the one far pointer, as they do natively.
#include "frame/entries.h"
#include "image/arguments.h"

#define VGACELL_STRING(x) #x
#define VGACELL_EXPAND_STRING(x) VGACELL_STRING(x)

// ---- Handlers: argument words to a C++ call ---------------------------------------------

#define VGACELL_HANDLER(kind, slot, name, words)                                            \
    static_assert(image::totalWords(&name) == words, #name ": argument words of the list"); \
    extern "C" uint32_t vgacellHandle##kind##slot(const uint16_t* argumentWords) {          \
        return image::callWithWords(&name, argumentWords);                                  \
    }
#define VGACELL_ENTRY_HANDLER(slot, name, words) VGACELL_HANDLER(Entry, slot, name, words)
#define VGACELL_PRIMITIVE_HANDLER(slot, name, words) VGACELL_HANDLER(Primitive, slot, name, words)
VGACELL_DRIVER_ENTRIES(VGACELL_ENTRY_HANDLER)
VGACELL_PRIMITIVES(VGACELL_PRIMITIVE_HANDLER)

// ---- Stubs ------------------------------------------------------------------------------

// Named by the routine and assembled only for its first slot (.ifndef): a later slot of the
// same routine refers to that stub, and its own handler, unreferenced, is dropped at link.
#define VGACELL_STUB(kind, slot, name, words)                  \
    asm(".pushsection .text.vgacell_thunks,\"ax\",@progbits\n" \
        ".code16\n"                                            \
        ".ifndef vgacellThunk_" #name                          \
        "\n"                                                   \
        "vgacellThunk_" #name                                  \
        ":\n"                                                  \
        "\tpushw $" #words                                     \
        "\n"                                                   \
        "\tpushw $vgacellHandle" #kind #slot                   \
        "\n"                                                   \
        "\tcallw vgacellEnter\n"                               \
        "\tlretw $2*" #words                                   \
        "\n"                                                   \
        ".endif\n"                                             \
        ".code16gcc\n"                                         \
        ".popsection\n");
#define VGACELL_ENTRY_STUB(slot, name, words) VGACELL_STUB(Entry, slot, name, words)
#define VGACELL_PRIMITIVE_STUB(slot, name, words) VGACELL_STUB(Primitive, slot, name, words)
VGACELL_DRIVER_ENTRIES(VGACELL_ENTRY_STUB)
VGACELL_PRIMITIVES(VGACELL_PRIMITIVE_STUB)

// ---- The entry table and the procedure offsets -------------------------------------------

// Slot k: the stub's offset and a segment word relative to the image start (the code
// segment starts there), which the host relocates. Each segment word is listed in
// .vgacell_relocs, which the MZ writer turns into the relocation table.
#define VGACELL_TABLE_SLOT(slot, name, words)                 \
    asm(".pushsection .vgacell_entry_table,\"a\",@progbits\n" \
        "\t.word vgacellThunk_" #name                         \
        "\n"                                                  \
        "0:\t.word 0\n"                                       \
        "\t.pushsection .vgacell_relocs\n"                    \
        "\t.word 0b\n"                                        \
        "\t.popsection\n"                                     \
        ".popsection\n");
VGACELL_DRIVER_ENTRIES(VGACELL_TABLE_SLOT)

// The data-segment word at 0x68 ends the table; the linker script checks the offset.
asm(".pushsection .vgacell_entry_table,\"a\",@progbits\n"
    ".globl vgacellDataSegmentWord\n"
    "vgacellDataSegmentWord:\n"
    "\t.word vgacellDataParagraph\n"
    "\t.pushsection .vgacell_relocs\n"
    "\t.word vgacellDataSegmentWord\n"
    "\t.popsection\n"
    ".popsection\n");

// Then, at 0x6A, the stubs' offsets by procedure id (entries, then primitives): how the
// driver finds its primitives' far addresses (with CS as the segment), and how a loader
// that runs the image finds every procedure.
#define VGACELL_OFFSET_ENTRY(slot, name, words) "\t.word vgacellThunk_" #name "\n"
#define VGACELL_OFFSET_PRIMITIVE(slot, name, words) "\t.word vgacellThunk_" #name "\n"
asm(".pushsection .vgacell_entry_table,\"a\",@progbits\n"
    ".globl vgacellProcedureOffsets\n"
    "vgacellProcedureOffsets:\n" VGACELL_DRIVER_ENTRIES(VGACELL_OFFSET_ENTRY)
        VGACELL_PRIMITIVES(VGACELL_OFFSET_PRIMITIVE) ".popsection\n");
