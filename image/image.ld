/* The 16-bit image: the code segment at image offset 0, opening with the entry table; the
   data segment on the next paragraph. Both are linked at address 0, as each is addressed
   from its own segment register (CS and DS = ES = SS). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(vgacellEnter)

SECTIONS
{
    .text 0 : AT(0)
    {
        KEEP(*(.vgacell_entry_table))
        KEEP(*(.text.vgacell_thunks))
        KEEP(*(.text.vgacell_enter))
        *(.text .text.*)
    }
    vgacellCodeBytes = SIZEOF(.text);

    /* DriverState first: the data segment opens with its two leading words. */
    .data 0 : AT(ALIGN(LOADADDR(.text) + SIZEOF(.text), 16))
    {
        KEEP(*(.data.drv))
        KEEP(*(.bss.drv))
        *(.data .data.*)
        *(.rodata .rodata.*)
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(16);
    }
    vgacellDataParagraph = LOADADDR(.data) / 16;
    vgacellDataBytes = SIZEOF(.data);

    /* Static constructors would never run: kept so that the check below sees them. */
    .init_array 0 (INFO) : { KEEP(*(.init_array .init_array.* .ctors .ctors.*)) }

    /* The segment words the host adds its load segment to, as code offsets. */
    .vgacell_relocs 0 (INFO) : { KEEP(*(.vgacell_relocs)) }

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*) }
}

ASSERT(vgacellDataSegmentWord == 0x68, "the entry table must fill image offsets 0 to 0x67")
ASSERT(vgacellProcedureOffsets == 0x6A, "the procedure offsets must follow the data-segment word")
ASSERT(drv == 0, "DriverState must open the data segment")
ASSERT(vgacellCodeBytes <= 0x10000, "the code segment exceeds 64 KB")
ASSERT(vgacellDataBytes <= 0x10000, "the data segment exceeds 64 KB")
ASSERT(SIZEOF(.init_array) == 0, "static constructors: globals of the image must be constinit")
