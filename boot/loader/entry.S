// The loader's crossings: its start from the boot sector, the interrupt handlers it installs
// (INT 20h, INT 21h, INT 16h), and the jump into a program and back.
//
// The loader is one segment (CS = DS = ES = SS) linked at 0. An interrupt handler saves the
// caller's registers in loaderRegs, moves to the loader's interrupt stack, calls its C++ half
// (which reads and changes loaderRegs), then loads the caller's registers from loaderRegs and
// returns with the carry flag loaderRegs.carry gave (CARRY_KEEP: as the caller had it).

// Offsets in loaderRegs (boot/loader/loader.h).
#define R_EAX 0
#define R_EBX 4
#define R_ECX 8
#define R_EDX 12
#define R_ESI 16
#define R_EDI 20
#define R_EBP 24
#define R_DS 28
#define R_ES 30
#define R_CARRY 32
#define CARRY_KEEP 2

    .code16
    .section .text.loader_start, "ax", @progbits
    .globl loaderStart
loaderStart:
    cli
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $loaderMainStackTop, %esp
    sti
    cld
    movzbl %dl, %edx
    movw $loaderBssStart, %di
    movw $loaderBssEnd, %cx
    subw %di, %cx
    xorw %ax, %ax
    rep stosb
    pushl %edx
    calll loaderMain
1:  cli
    hlt
    jmp 1b

    .macro HANDLER name, function
    .globl \name
\name:
    movl %eax, %cs:loaderRegs + R_EAX
    movl %ebx, %cs:loaderRegs + R_EBX
    movl %ecx, %cs:loaderRegs + R_ECX
    movl %edx, %cs:loaderRegs + R_EDX
    movl %esi, %cs:loaderRegs + R_ESI
    movl %edi, %cs:loaderRegs + R_EDI
    movl %ebp, %cs:loaderRegs + R_EBP
    movw %ds, %cs:loaderRegs + R_DS
    movw %es, %cs:loaderRegs + R_ES
    movw $CARRY_KEEP, %cs:loaderRegs + R_CARRY
    movw %ss, %cs:loaderCallerSs
    movl %esp, %cs:loaderCallerEsp
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $loaderInterruptStackTop, %esp
    sti
    cld
    calll \function
    jmp loaderReturnToCaller
    .endm

    .section .text.loader_handlers, "ax", @progbits
    HANDLER loaderInt21, loaderDosCall

// INT 16h: a wait for a key is the loader's (RUN_KEY_* in boot/image_format.h); the rest go
// to the BIOS as they came.
    .globl loaderInt16
loaderInt16:
    cmpb $0x00, %ah
    je loaderInt16Wait
    cmpb $0x10, %ah
    je loaderInt16Wait
    ljmpw *%cs:loaderBiosInt16
    HANDLER loaderInt16Wait, loaderKeyCall

    .globl loaderInt20
loaderInt20:
    movw $0x4C00, %ax
    jmp loaderInt21

loaderReturnToCaller:
    cli
    movw loaderCallerSs, %ss
    movl loaderCallerEsp, %esp
    movw %sp, %bx
    movw loaderRegs + R_CARRY, %ax
    cmpw $CARRY_KEEP, %ax
    je 2f
    andb $0xFE, %ss:4(%bx)
    orb %al, %ss:4(%bx)
2:  movl loaderRegs + R_EAX, %eax
    movl loaderRegs + R_EBX, %ebx
    movl loaderRegs + R_ECX, %ecx
    movl loaderRegs + R_EDX, %edx
    movl loaderRegs + R_ESI, %esi
    movl loaderRegs + R_EDI, %edi
    movl loaderRegs + R_EBP, %ebp
    movw loaderRegs + R_ES, %es
    movw %cs:loaderRegs + R_DS, %ds
    iretw

// void loaderEnterProgram(uint32_t entry, uint32_t stack, uint32_t psp): CS:IP = entry and
// SS:SP = stack (segment in the high word), DS = ES = psp. It returns when the program ends
// (loaderLeaveProgram).
    .section .text.loader_enter, "ax", @progbits
    .globl loaderEnterProgram
loaderEnterProgram:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, loaderReturnEsp
    movl 20(%esp), %eax
    movl %eax, loaderProgramEntry
    movl 24(%esp), %ebx
    movl 28(%esp), %edx
    movl %ebx, %ecx
    shrl $16, %ecx
    cli
    movw %cx, %ss
    movzwl %bx, %esp
    sti
    movw %dx, %es
    movw %dx, %ds
    xorl %eax, %eax
    xorl %ebx, %ebx
    xorl %ecx, %ecx
    xorl %esi, %esi
    xorl %edi, %edi
    xorl %ebp, %ebp
    ljmpw *%cs:loaderProgramEntry

// [[noreturn]] void loaderLeaveProgram(): back in loaderEnterProgram's caller, on the main
// stack, from a handler on the interrupt stack.
    .globl loaderLeaveProgram
loaderLeaveProgram:
    cli
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl loaderReturnEsp, %esp
    sti
    cld
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

// uint16_t loaderCallBiosKey(uint16_t ax): INT 16h as the BIOS had it, for a key wait.
    .globl loaderCallBiosKey
loaderCallBiosKey:
    movl 4(%esp), %eax
    pushl %ebx
    pushfw
    lcallw *loaderBiosInt16
    popl %ebx
    movzwl %ax, %eax
    retl

    .section .data.loader_enter, "aw", @progbits
loaderReturnEsp:
    .long 0
loaderProgramEntry:
    .long 0
loaderCallerEsp:
    .long 0
loaderCallerSs:
    .word 0

    .section .note.GNU-stack, "", @progbits
