/* The key network's trained values: the bytes of KeyNetWeights.bin as the read-only symbol
   quendrix_keynet_weights, 64-byte aligned and hidden from other modules. The build passes the
   file's path as QUENDRIX_KEYNET_WEIGHTS_FILE. */

#if defined(__APPLE__)
/* Mach-O: C names carry a leading underscore; read-only data goes to __TEXT,__const. Each slice of
   a universal build assembles this file for its own architecture. */
        .section __TEXT,__const
        .p2align 6
        .globl _quendrix_keynet_weights
        .private_extern _quendrix_keynet_weights
_quendrix_keynet_weights:
        .incbin QUENDRIX_KEYNET_WEIGHTS_FILE

#elif defined(__ELF__)
        .section .rodata.quendrix_keynet_weights, "a"
        .p2align 6
        .globl quendrix_keynet_weights
        .hidden quendrix_keynet_weights
        .type quendrix_keynet_weights, %object
quendrix_keynet_weights:
        .incbin QUENDRIX_KEYNET_WEIGHTS_FILE
        .size quendrix_keynet_weights, . - quendrix_keynet_weights
/* No executable stack. */
        .section .note.GNU-stack, "", %progbits

#else
#error "KeyNetWeights.S knows Mach-O and ELF only"
#endif
