// The two crossings between the host and the driver's C++ code in the 16-bit image.
//
// vgacellEnter: reached from a procedure's stub (thunks.cpp) on the host's stack, laid out
// as [stub return][handler][argument word count][far return][argument words...]. It saves
// the host's registers on the host's stack, loads DS from the data-segment word at CS:0x68,
// moves to the driver's stack inside the data segment (DS = ES = SS, as the compiled code
// assumes, with the high word of ESP cleared and DF cleared), copies the argument words
// there and calls the handler with their address. The result comes back in DX:AX.
// Both stacks keep their 32-bit slots 4-aligned whatever the host's SP and the word count:
// on a 386 a dword that straddles a dword boundary costs a second bus cycle. On the host's
// stack a pad word goes below the segment registers when SP needs it (its size kept in the
// ESP slot of the saved registers, which popal skips); the argument words on the driver's
// stack start at a multiple of 4.
//
// vgacellCallOut: the far call from the driver to a host routine, on the host's own stack
// below where it stood at the innermost entry. vgacellStackTop moves down to the caller's
// frame for the duration, so an entry nested inside the host routine (a primitive called by
// the renderer during DrvDrawGraphic) builds its frame below and leaves this one intact.

#include "image/far_frame.inc"

#define DATA_SEGMENT_WORD 0x68
#define DRIVER_STACK_BYTES 0x1000

    .code16
    .section .text.vgacell_enter, "ax", @progbits
    .globl vgacellEnter
vgacellEnter:
    FAR_FRAME_SAVE_PADDED
    movw %cs:DATA_SEGMENT_WORD, %ax
    movw %ax, %ds
    movw %ss, %bx
    movl %esp, %ecx
    movw %ax, %ss
    movzwl vgacellStackTop, %esp
    movw %ax, %es
    // The innermost entry's host stack, for call-outs; the enclosing one's is kept here.
    pushl vgacellHostSp
    pushw vgacellHostSs
    movl %ecx, vgacellHostSp
    movw %bx, vgacellHostSs
    // Copy the argument words with 16-bit addressing: the host's SP wraps as SP does.
    movw %bx, %fs
    movw %cx, %si
    addw %dx, %si
    movzwl %fs:HANDLER(%si), %edx
    movw %fs:WORD_COUNT(%si), %cx
    addw $ARGUMENTS, %si
    subw %cx, %sp
    subw %cx, %sp
    andw $-4, %sp
    movw %sp, %di
    rep movsw %fs:(%si), %es:(%di)
    movzwl %sp, %eax
    pushl %eax
    calll *%edx
    // Back to the host's stack, the enclosing entry's host stack restored.
    movzwl vgacellStackTop, %esp
    subl $6, %esp
    movl vgacellHostSp, %ecx
    movw vgacellHostSs, %bx
    popw vgacellHostSs
    popl vgacellHostSp
    movw %bx, %ss
    movl %ecx, %esp
    FAR_FRAME_RETURN_PADDED

// uint32_t vgacellCallOut(uint32_t procedure, const uint16_t* words, uint32_t count):
// called from compiled code (32-bit cdecl frame on the driver's stack).
    .section .text.vgacell_call_out, "ax", @progbits
    .globl vgacellCallOut
vgacellCallOut:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %es
    pushw %fs
    pushw %gs
    pushw vgacellStackTop
    movl 8(%ebp), %ebx
    movl %ebx, vgacellCallTarget
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movw %sp, vgacellStackTop
    movw vgacellHostSs, %ax
    movl vgacellHostSp, %edx
    movw %ax, %ss
    movl %edx, %esp
    FAR_CALL_WORDS vgacellCallTarget
    // The host's routine has removed its words; nothing of ours is trusted to survive it.
    cld
    movw %cs:DATA_SEGMENT_WORD, %bx
    movw %bx, %ds
    movw %bx, %ss
    movzwl vgacellStackTop, %esp
    popw vgacellStackTop
    popw %gs
    popw %fs
    popw %es
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    shll $16, %edx
    movzwl %ax, %eax
    orl %edx, %eax
    retl

    .section .data.vgacell_stack_state, "aw", @progbits
    .globl vgacellStackTop
vgacellStackTop:
    .word vgacellStackEnd
vgacellHostSs:
    .word 0
vgacellHostSp:
    .long 0
vgacellCallTarget:
    .long 0

    .section .bss.vgacell_stack, "aw", @nobits
    .balign 16
vgacellStack:
    .skip DRIVER_STACK_BYTES
    .globl vgacellStackEnd
vgacellStackEnd:
    .section .note.GNU-stack, "", @progbits
