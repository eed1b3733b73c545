// The DOS host's crossings with DOS and with the driver.
//
// vchostStart: DOS starts the program here with CS:IP and SS:SP from the MZ header (SS the
// data segment, SP the top of the stack) and DS = ES = the PSP. It sets DS = ES = SS, as the
// compiled code assumes, clears the uninitialised data and calls vchostMain (psp), whose
// result is the exit code.
//
// vchostFarCall: a far call into the driver (an entry or a primitive) with the argument
// words pushed in order; the driver removes them, restores every register it was given and
// returns DX:AX.
//
// The service stubs: what the HostServices table points at. The driver calls out on this
// program's stack (the one it was entered on) with its own DS; each stub pushes its word
// count and handler and reaches vchostServiceCommon, which saves the driver's registers,
// loads this program's DS and ES, calls handler (words, count), where words points at the
// argument words as the driver pushed them (the last pushed lowest), and returns DX:AX.

#include "image/far_frame.inc"

    .code16
    .section .text.vchost_start, "ax", @progbits
    .globl vchostStart
vchostStart:
    movw %ds, %bx
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %cs:vchostDataSegment
    movzwl %sp, %esp
    cld
    movw $vchostBssStart, %di
    movw $vchostBssEnd, %cx
    subw %di, %cx
    xorw %ax, %ax
    rep stosb
    // Ctrl-C and Ctrl-Break do not end the program with the driver open and the mode
    // changed: the handler ignores them (DOS sets the caller's handlers again at exit).
    pushw %ds
    pushw %cs
    popw %ds
    movw $vchostIgnoreBreak, %dx
    movw $0x2523, %ax
    int $0x21
    // A critical error (a disk that is not ready) fails the DOS call that met it instead of
    // asking Abort, Retry, Fail over the driver's screen.
    movw $vchostFailCriticalError, %dx
    movw $0x2524, %ax
    int $0x21
    popw %ds
    movzwl %bx, %eax
    pushl %eax
    calll vchostMain
    movb $0x4C, %ah
    int $0x21

vchostIgnoreBreak:
    iret
vchostFailCriticalError:
    movb $3, %al
    iret

// This program's data segment, where a service stub finds it with the driver's DS loaded.
    .globl vchostDataSegment
vchostDataSegment:
    .word 0

// uint32_t vchostFarCall(uint32_t procedure, const uint16_t* words, uint32_t count)
    .section .text.vchost_far_call, "ax", @progbits
    .globl vchostFarCall
vchostFarCall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 8(%ebp), %eax
    movl %eax, vchostCallTarget
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    FAR_CALL_WORDS vchostCallTarget
    cld
    shll $16, %edx
    movzwl %ax, %eax
    orl %edx, %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .section .text.vchost_services, "ax", @progbits
vchostServiceCommon:
    FAR_FRAME_SAVE
    movw %cs:vchostDataSegment, %ax
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %ebp
    movzwl HANDLER(%bp), %edx
    movzwl WORD_COUNT(%bp), %ecx
    leal ARGUMENTS(%ebp), %eax
    // The handler's 32-bit stack slots 4-aligned, whatever the driver's words left SP at.
    andw $-4, %sp
    pushl %ecx
    pushl %eax
    calll *%edx
    movw %bp, %sp
    FAR_FRAME_RETURN

// One stub per service: SERVICE offset, argument words. Its handler is vchostService<offset>
// (dos/services.cpp); the table vchostServiceStubs lists (offset, stub) pairs, ending with 0.
    .macro SERVICE offset, words
    .section .text.vchost_services, "ax", @progbits
vchostStub\offset:
    pushw $\words
    pushw $vchostService\offset
    callw vchostServiceCommon
    lretw $2*\words
    .section .data.vchost_stubs, "aw", @progbits
    .word \offset, vchostStub\offset
    .endm

    .section .data.vchost_stubs, "aw", @progbits
    .globl vchostServiceStubs
vchostServiceStubs:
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
    .section .data.vchost_stubs, "aw", @progbits
    .word 0, 0

    .section .data.vchost_far_call, "aw", @progbits
vchostCallTarget:
    .long 0

    .section .data.vchost_head, "aw", @progbits
    .ascii "VCHOST\0\0\0\0\0\0\0\0\0\0"

    .section .note.GNU-stack, "", @progbits
