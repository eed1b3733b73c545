// HELLO.EXE's crossings with DOS and with the driver.
//
// helloStart: DOS starts the program with DS = ES = the PSP and SS:SP from the MZ header (SS
// the data segment). It sets DS = ES = SS, as the compiled C assumes, clears the
// uninitialised data, gives DOS back the memory past the stack (so that the driver's blocks
// can come from DOS) and calls helloMain (psp); its result is the exit code.
//
// helloFarCall: a far call into the driver with the argument words pushed in order; the
// driver removes them, restores every register but AX and DX and returns DX:AX.
//
// The service stubs, one per service, are what the HostServices table points at. The
// driver calls them on this program's stack with its own DS loaded; each pushes its word
// count and service offset and reaches serviceCommon, which saves the driver's registers,
// loads this program's DS and ES and calls helloService (offset, words, count), words
// pointing at the argument words as the driver pushed them (the last pushed lowest).

#define SAVED_EDX 20
#define SAVED_EAX 28
#define PUSHED_BYTES 42  // flags, 4 segment registers, pushal
#define OFFSET (PUSHED_BYTES + 2)
#define WORD_COUNT (PUSHED_BYTES + 4)
#define ARGUMENTS (PUSHED_BYTES + 10)

    .code16
    .section .text.hello_start, "ax", @progbits
    .globl helloStart
helloStart:
    movw %ds, %bx
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %cs:helloDataSegment
    movzwl %sp, %esp
    cld
    movw $helloBssStart, %di
    movw $helloBssEnd, %cx
    subw %di, %cx
    xorw %ax, %ax
    rep stosb
    // The program's block: from the PSP to the top of the stack.
    pushw %es
    movw %bx, %es
    movw %ss, %ax
    subw %bx, %ax
    addw $helloDataParagraphs, %ax
    pushw %bx
    movw %ax, %bx
    movb $0x4A, %ah
    int $0x21
    popw %bx
    popw %es
    movzwl %bx, %eax
    pushl %eax
    calll helloMain
    movb $0x4C, %ah
    int $0x21

helloDataSegment:
    .word 0

// uint32_t helloFarCall(uint32_t procedure, const uint16_t* words, uint32_t count)
    .section .text.hello_far_call, "ax", @progbits
    .globl helloFarCall
helloFarCall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 8(%ebp), %eax
    movl %eax, helloCallTarget
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    jcxz 2f
1:  pushw (%esi)
    addl $2, %esi
    loop 1b
2:  lcallw *helloCallTarget
    shll $16, %edx
    movzwl %ax, %eax
    orl %edx, %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .section .text.hello_services, "ax", @progbits
serviceCommon:
    pushfw
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    pushal
    cld
    movw %cs:helloDataSegment, %ax
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %ebp
    movzwl WORD_COUNT(%bp), %ecx
    leal ARGUMENTS(%ebp), %eax
    movzwl OFFSET(%bp), %edx
    pushl %ecx
    pushl %eax
    pushl %edx
    calll helloService
    addl $12, %esp
    movw %sp, %bp
    movw %ax, SAVED_EAX(%bp)
    shrl $16, %eax
    movw %ax, SAVED_EDX(%bp)
    popal
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popfw
    retw $4

// SERVICE offset, words: the stub, and its (offset, stub) pair in helloServiceStubs.
    .macro SERVICE offset, words
    .section .text.hello_services, "ax", @progbits
helloStub\offset:
    pushw $\words
    pushw $\offset
    callw serviceCommon
    lretw $2*\words
    .section .data.hello_stubs, "aw", @progbits
    .word \offset, helloStub\offset
    .endm

    .section .data.hello_stubs, "aw", @progbits
    .globl helloServiceStubs
helloServiceStubs:
    SERVICE 0x04, 3
    SERVICE 0x08, 3
    SERVICE 0x0C, 2
    SERVICE 0x10, 4
    SERVICE 0x14, 3
    SERVICE 0x18, 1
    SERVICE 0x24, 4
    SERVICE 0x40, 7
    SERVICE 0x44, 2
    SERVICE 0x50, 4
    SERVICE 0x58, 2
    SERVICE 0x5C, 3
    SERVICE 0x60, 1
    SERVICE 0x64, 3
    SERVICE 0x68, 6
    SERVICE 0x6C, 9
    SERVICE 0xA4, 4
    SERVICE 0xB0, 4
    SERVICE 0xDC, 1
    .section .data.hello_stubs, "aw", @progbits
    .word 0, 0

    .section .data.hello_far_call, "aw", @progbits
helloCallTarget:
    .long 0

    .section .data.hello_head, "aw", @progbits
    .ascii "HELLO\0\0\0\0\0\0\0\0\0\0\0"

    .section .note.GNU-stack, "", @progbits
