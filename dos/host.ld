/* VCHOST.EXE: the code segment at load-module offset 0, the data segment on the next
   paragraph, each linked at address 0 as it is addressed from its own segment register (CS;
   DS = ES = SS). The uninitialised data and the stack follow the data segment in memory but
   not in the file: DOS gives the program that many paragraphs beyond its load module. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(vchostStart)

VCHOST_STACK_BYTES = 0x3000;

SECTIONS
{
    .text 0 : AT(0)
    {
        KEEP(*(.text.vchost_start))
        *(.text .text.*)
    }
    vchostCodeBytes = SIZEOF(.text);

    .data 0 : AT(ALIGN(LOADADDR(.text) + SIZEOF(.text), 16))
    {
        /* Nothing of the program's own lies at offset 0, the null pointer. */
        KEEP(*(.data.vchost_head))
        *(.data .data.*)
        *(.rodata .rodata.*)
        . = ALIGN(16);
    }
    vchostDataParagraph = LOADADDR(.data) / 16;

    .bss SIZEOF(.data) (NOLOAD) :
    {
        vchostBssStart = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(16);
        vchostBssEnd = .;
        . += VCHOST_STACK_BYTES;
        vchostStackTop = .;
    }
    vchostDataBytes = vchostStackTop;
    vchostExtraParagraphs = (vchostStackTop - SIZEOF(.data)) / 16;

    .init_array 0 (INFO) : { KEEP(*(.init_array .init_array.* .ctors .ctors.*)) }

    /* What the MZ header needs: entry point, stack, memory beyond the load module. */
    .vchost_start 0 (INFO) :
    {
        SHORT(vchostStart)
        SHORT(0)
        SHORT(vchostStackTop)
        SHORT(vchostDataParagraph)
        SHORT(vchostExtraParagraphs)
    }

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*) }
}

ASSERT(vchostCodeBytes <= 0x10000, "the code segment exceeds 64 KB")
ASSERT(vchostDataBytes <= 0x10000, "data, uninitialised data and stack exceed 64 KB")
ASSERT(SIZEOF(.init_array) == 0, "static constructors: the program's globals must be constinit")
