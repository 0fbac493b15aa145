#pragma once

namespace k4748dsp::halfband
{

// Every kernel reads x[i - j] for 0 <= j < phase length, so x points just past the
// history in its line. Up: out[2i] = sum he[j] x[i - j], out[2i + 1] = sum ho[j] x[i - j].
// Down: out[m] = sum he[j] a[m - j] + sum ho[j] b[m - j] (a: odd-indexed inputs, b: even).
struct Phases
{
    const double* even;
    int evenLength;
    const double* odd;
    int oddLength; // evenLength or evenLength - 1
};

#if defined(__x86_64__) && defined(__GNUC__)
/** AVX-512F forms of the AVX2 kernels: each output takes the same multiply-adds in the same
    order, eight outputs to a register. They return how many outputs they wrote (a multiple
    of 16, as the AVX2 kernels do); the caller sums the rest. Only for CPUs with AVX-512F. */
int interpolateAvx512 (const double* x, int n, const Phases& p, double* out) noexcept;
int decimateAvx512 (const double* a, const double* b, int n, const Phases& p, double* out) noexcept;

/** b[m] = in[2m], a[m] = in[2m + 1] for m < n, with AVX-512F. */
void deinterleaveAvx512 (const double* in, int n, double* a, double* b) noexcept;
#endif

} // namespace k4748dsp::halfband
