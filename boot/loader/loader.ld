/* The loader: one segment linked at 0 (CS = DS = ES = SS = 0800h). Code and data are what the
   boot sector loads; the uninitialised data and the two stacks follow in memory only. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(loaderStart)

SECTIONS
{
    .text 0 : AT(0)
    {
        KEEP(*(.text.loader_start))
        *(.text .text.*)
    }
    .data ALIGN(16) :
    {
        *(.data .data.*)
        *(.rodata .rodata.*)
        . = ALIGN(16);
    }
    loaderFileBytes = .;

    .bss (NOLOAD) :
    {
        loaderBssStart = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(16);
        loaderBssEnd = .;
        . += 0x1000;
        loaderInterruptStackTop = .;
        . += 0x1000;
        loaderMainStackTop = .;
    }

    .init_array 0 (INFO) : { KEEP(*(.init_array .init_array.* .ctors .ctors.*)) }
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*) }
}

ASSERT(loaderFileBytes <= 96 * 512, "the loader exceeds the sectors the image gives it")
ASSERT(loaderMainStackTop <= 0x10000, "the loader exceeds its 64 KB segment")
ASSERT(SIZEOF(.init_array) == 0, "static constructors: the loader's globals must be constinit")
