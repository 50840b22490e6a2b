/* The way from a lazily loaded library's stub into zvb_lazy_bind (lazy_libraries.cpp).
 *
 * A stub that has not been bound yet arrives here with the function's number in r11 and
 * the caller's arguments still in their registers, the return address on top of the
 * stack. The argument registers (and rax, which holds the number of vector registers
 * of a variadic call) are kept across the bind; then the jump goes to the function as
 * if the caller had called it directly, so no frame of ours stays on the stack. */
	.section .note.GNU-stack,"",@progbits
	.text
	.globl zvb_lazy_enter
	.hidden zvb_lazy_enter
	.type zvb_lazy_enter, @function
zvb_lazy_enter:
	.cfi_startproc
	pushq %rbp
	.cfi_def_cfa_offset 16
	.cfi_offset %rbp, -16
	movq %rsp, %rbp
	.cfi_def_cfa_register %rbp
	pushq %rdi
	pushq %rsi
	pushq %rdx
	pushq %rcx
	pushq %r8
	pushq %r9
	pushq %rax
	pushq %r10
	subq $128, %rsp
	movdqa %xmm0, 0(%rsp)
	movdqa %xmm1, 16(%rsp)
	movdqa %xmm2, 32(%rsp)
	movdqa %xmm3, 48(%rsp)
	movdqa %xmm4, 64(%rsp)
	movdqa %xmm5, 80(%rsp)
	movdqa %xmm6, 96(%rsp)
	movdqa %xmm7, 112(%rsp)
	movl %r11d, %edi
	call zvb_lazy_bind
	movq %rax, %r11
	movdqa 0(%rsp), %xmm0
	movdqa 16(%rsp), %xmm1
	movdqa 32(%rsp), %xmm2
	movdqa 48(%rsp), %xmm3
	movdqa 64(%rsp), %xmm4
	movdqa 80(%rsp), %xmm5
	movdqa 96(%rsp), %xmm6
	movdqa 112(%rsp), %xmm7
	addq $128, %rsp
	popq %r10
	popq %rax
	popq %r9
	popq %r8
	popq %rcx
	popq %rdx
	popq %rsi
	popq %rdi
	popq %rbp
	.cfi_def_cfa %rsp, 8
	jmp *%r11
	.cfi_endproc
	.size zvb_lazy_enter, .-zvb_lazy_enter
