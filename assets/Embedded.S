/* The embedded files, each between a start and an end symbol. */
    .section .rodata
    .balign 16
    .global zarvento_metronome_bmp, zarvento_metronome_bmp_end
zarvento_metronome_bmp:
    .incbin "metronome.bmp"
zarvento_metronome_bmp_end:

    .balign 16
    .global zarvento_icon_ico, zarvento_icon_ico_end
zarvento_icon_ico:
    .incbin "zarvento.ico"
zarvento_icon_ico_end:

    .section .note.GNU-stack,"",@progbits
