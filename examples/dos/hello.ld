/* HELLO.EXE: the code segment at load-module offset 0, the data segment on the next
   paragraph, each linked at address 0 (CS; DS = ES = SS). The uninitialised data and the
   stack follow the data segment in memory but not in the file. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(helloStart)

HELLO_STACK_BYTES = 0x2000;

SECTIONS
{
    .text 0 : AT(0)
    {
        KEEP(*(.text.hello_start))
        *(.text .text.*)
    }
    helloCodeBytes = SIZEOF(.text);

    .data 0 : AT(ALIGN(LOADADDR(.text) + SIZEOF(.text), 16))
    {
        /* Nothing of the program's own at offset 0, the null pointer. */
        KEEP(*(.data.hello_head))
        *(.data .data.*)
        *(.rodata .rodata.*)
        . = ALIGN(16);
    }
    helloDataParagraph = LOADADDR(.data) / 16;

    .bss SIZEOF(.data) (NOLOAD) :
    {
        helloBssStart = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(16);
        helloBssEnd = .;
        . += HELLO_STACK_BYTES;
        helloStackTop = .;
    }
    helloExtraParagraphs = (helloStackTop - SIZEOF(.data)) / 16;
    helloDataParagraphs = helloStackTop / 16;

    /* Entry point, stack and memory beyond the load module, for the MZ header. */
    .hello_start 0 (INFO) :
    {
        SHORT(helloStart)
        SHORT(0)
        SHORT(helloStackTop)
        SHORT(helloDataParagraph)
        SHORT(helloExtraParagraphs)
    }

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(helloCodeBytes <= 0x10000, "the code segment exceeds 64 KB")
ASSERT(helloStackTop < 0x10000, "data, uninitialised data and stack exceed 64 KB")
