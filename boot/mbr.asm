; The boot sector: loads the loader (the sectors after this one) to 0800:0000 through the BIOS's
; LBA disk calls and starts it with DL = the boot drive. The image tool fills in the loader's
; sector count and the partition table.
        bits 16
        org 0x7C00

LOADER_SEGMENT equ 0x0800
SECTORS_AT     equ 0x1B0       ; the loader's sector count (word), written by the image tool

start:
        cli
        xor ax, ax
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, 0x7C00
        sti
        cld
        jmp 0:here              ; some BIOSes enter at 07C0:0000
here:
        mov [drive], dl
        mov ah, 0x41
        mov bx, 0x55AA
        int 0x13
        jc no_lba
        cmp bx, 0xAA55
        jne no_lba
        mov cx, [0x7C00 + SECTORS_AT]
        jcxz bad_image
.next:
        ; One sector a call: a BIOS may refuse a transfer that crosses a 64 KB boundary.
        mov si, packet
        mov dl, [drive]
        mov ah, 0x42
        int 0x13
        jc read_failed
        add word [packet.segment], 512 / 16
        inc dword [packet.lba]
        loop .next
        mov dl, [drive]
        jmp LOADER_SEGMENT:0

no_lba:
        mov si, no_lba_text
        jmp fail
read_failed:
        mov si, read_failed_text
        jmp fail
bad_image:
        mov si, bad_image_text
fail:
        lodsb
        test al, al
        jz .halt
        mov ah, 0x0E
        mov bx, 7
        int 0x10
        jmp fail
.halt:
        cli
        hlt
        jmp .halt

drive:  db 0
packet:
        db 16, 0
        dw 1                    ; sectors
        dw 0                    ; buffer offset
.segment:
        dw LOADER_SEGMENT
.lba:   dq 1

no_lba_text:      db "vgacell boot: the BIOS cannot read this disk by LBA", 13, 10, 0
read_failed_text: db "vgacell boot: the loader could not be read", 13, 10, 0
bad_image_text:   db "vgacell boot: no loader on this disk", 13, 10, 0

        times SECTORS_AT - ($ - $$) db 0
        dw 0
        times 510 - ($ - $$) db 0
        dw 0xAA55
